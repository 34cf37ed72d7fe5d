/* The same-algorithm floor of a thumbnail: the PNG image the thumbnail is
 * drawn from, already taken out of its file, decoded with libpng, resized
 * with stb_image_resize as the scaler resizes (Mitchell when shrinking,
 * Catmull-Rom when growing, sRGB, alpha weighted, edges clamped; no resize
 * at the same size), encoded with libpng at zlib's fastest level
 * (run-length matches, the Paeth filter alone) and written to a new file,
 * without a flush. The program itself reads common PNGs and writes
 * thumbnails with libdeflate; the floor keeps libpng's algorithms.
 *
 *   floor_thumbnail IMAGE.png SIZE OUT.png */
#include <fcntl.h>
#include <png.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <stb_image_resize.h>

typedef struct {
  unsigned char *data;
  size_t size, room;
} Bytes;

static void die(const char *what) {
  fprintf(stderr, "floor_thumbnail: %s\n", what);
  exit(1);
}

static void append(png_structp png, png_bytep data, png_size_t n) {
  Bytes *b = png_get_io_ptr(png);
  if (b->size + n > b->room) {
    b->room = 2 * (b->size + n);
    b->data = realloc(b->data, b->room);
    if (!b->data)
      die("out of memory");
  }
  memcpy(b->data + b->size, data, n);
  b->size += n;
}

static void flushNothing(png_structp png) { (void)png; }

int main(int argc, char **argv) {
  if (argc != 4)
    die("usage: floor_thumbnail IMAGE.png SIZE OUT.png");
  const int side = atoi(argv[2]);
  int fd = open(argv[1], O_RDONLY);
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0)
    die("cannot open the image");
  unsigned char *file = malloc((size_t)st.st_size);
  if (!file || read(fd, file, (size_t)st.st_size) != st.st_size)
    die("cannot read the image");
  close(fd);

  png_image image;
  memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, file, (size_t)st.st_size))
    die("not a PNG");
  image.format = PNG_FORMAT_RGBA;
  unsigned char *pixels = malloc(PNG_IMAGE_SIZE(image));
  if (!pixels || !png_image_finish_read(&image, NULL, pixels, 0, NULL))
    die("cannot decode");
  const int w = (int)image.width, h = (int)image.height;

  int ow = side, oh = side;
  if (w > h)
    oh = (int)(((long)h * side + w / 2) / w);
  else if (h > w)
    ow = (int)(((long)w * side + h / 2) / h);
  if (ow < 1)
    ow = 1;
  if (oh < 1)
    oh = 1;
  unsigned char *out = pixels;
  if (ow != w || oh != h) {
    out = malloc((size_t)ow * (size_t)oh * 4);
    if (!out || !stbir_resize_uint8_generic(pixels, w, h, w * 4, out, ow, oh, ow * 4, 4, 3, 0,
                                            STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT,
                                            STBIR_COLORSPACE_SRGB, NULL))
      die("cannot resize");
  }

  Bytes png = {0};
  png_structp enc = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
  png_infop info = png_create_info_struct(enc);
  if (!enc || !info || setjmp(png_jmpbuf(enc)))
    die("cannot encode");
  png_set_write_fn(enc, &png, append, flushNothing);
  png_set_compression_level(enc, Z_BEST_SPEED);
  png_set_compression_strategy(enc, Z_RLE);
  png_set_filter(enc, PNG_FILTER_TYPE_BASE, PNG_FILTER_PAETH);
  png_set_IHDR(enc, info, (png_uint_32)ow, (png_uint_32)oh, 8, PNG_COLOR_TYPE_RGBA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(enc, info);
  for (int y = 0; y < oh; ++y)
    png_write_row(enc, out + (size_t)y * (size_t)ow * 4);
  png_write_end(enc, NULL);
  png_destroy_write_struct(&enc, &info);

  fd = open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, png.data, png.size) != (ssize_t)png.size || close(fd) != 0)
    die("cannot write the thumbnail");
  return 0;
}
