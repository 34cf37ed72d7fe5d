/* The strict floor of a save: the same output files written from bytes
 * already in memory with the system calls a save makes for a new file
 * (open O_TMPFILE, one write, linkat, close) and one fsync of the folder at
 * the end, in one process on one thread. Nothing is parsed or named.
 *
 *   floor_save pack PACK FILE...   gathers the files' bytes and names into PACK
 *   floor_save write PACK DIR      writes every file of PACK into DIR
 *
 * PACK: per file its name's length and its size (two 32-bit words), the
 * name, the bytes. It is mapped and read whole before the first file is
 * made, so its pages are in memory as the module's are for a save. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

static void die(const char *what) {
  perror(what);
  exit(1);
}

static void put(FILE *out, const void *p, size_t n) {
  if (fwrite(p, 1, n, out) != n)
    die("pack");
}

static int pack(const char *path, int count, char **files) {
  FILE *out = fopen(path, "wb");
  if (!out)
    die(path);
  for (int i = 0; i < count; ++i) {
    int fd = open(files[i], O_RDONLY);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) != 0)
      die(files[i]);
    char *bytes = malloc((size_t)st.st_size + 1);
    if (!bytes || read(fd, bytes, (size_t)st.st_size) != st.st_size)
      die(files[i]);
    close(fd);
    const char *name = strrchr(files[i], '/') ? strrchr(files[i], '/') + 1 : files[i];
    uint32_t head[2] = {(uint32_t)strlen(name), (uint32_t)st.st_size};
    put(out, head, sizeof head);
    put(out, name, head[0]);
    put(out, bytes, head[1]);
    free(bytes);
  }
  if (fclose(out) != 0)
    die(path);
  return 0;
}

static int writeAll(const char *path, const char *dir) {
  int fd = open(path, O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0)
    die(path);
  const size_t size = (size_t)st.st_size;
  const uint8_t *data = size ? mmap(NULL, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0) : NULL;
  if (data == MAP_FAILED)
    die(path);
  close(fd);
  int dirFd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0)
    die(dir);
  char name[4096];
  for (size_t at = 0; at + 8 <= size;) {
    uint32_t head[2];
    memcpy(head, data + at, sizeof head);
    at += sizeof head;
    if (head[0] >= sizeof name || head[0] > size - at || head[1] > size - at - head[0]) {
      fprintf(stderr, "%s: damaged\n", path);
      return 1;
    }
    memcpy(name, data + at, head[0]);
    name[head[0]] = '\0';
    at += head[0];
    int out = openat(dirFd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
    if (out < 0)
      die("O_TMPFILE");
    if (write(out, data + at, head[1]) != (ssize_t)head[1])
      die(name);
    if (linkat(out, "", dirFd, name, AT_EMPTY_PATH) != 0) {
      /* Without the capability for an empty path: through /proc, as a save
       * does. */
      char proc[64];
      snprintf(proc, sizeof proc, "/proc/self/fd/%d", out);
      if (linkat(AT_FDCWD, proc, dirFd, name, AT_SYMLINK_FOLLOW) != 0)
        die(name);
    }
    if (close(out) != 0)
      die(name);
    at += head[1];
  }
  if (fsync(dirFd) != 0)
    die(dir);
  return 0;
}

int main(int argc, char **argv) {
  if (argc >= 3 && strcmp(argv[1], "pack") == 0)
    return pack(argv[2], argc - 3, argv + 3);
  if (argc == 4 && strcmp(argv[1], "write") == 0)
    return writeAll(argv[2], argv[3]);
  fprintf(stderr, "usage: floor_save pack PACK FILE... | floor_save write PACK DIR\n");
  return 2;
}
