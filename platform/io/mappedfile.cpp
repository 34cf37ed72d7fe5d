#include "io/mappedfile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "io/exceptions.h"
#include "io/streams.h"

namespace tn {

TMappedFile::TMappedFile(const std::string &fileName) {
  int fd = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    throw EFOpenError(fileName);
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw EFOpenError(fileName);
  }
  if (S_ISREG(st.st_mode) && st.st_size > 0) {
    void *p = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    if (p != MAP_FAILED) {
      map_ = p;
      data_ = static_cast<const std::uint8_t *>(p);
      size_ = static_cast<std::size_t>(st.st_size);
      ::close(fd);
      return;
    }
  }
  ::close(fd);
  // Pipes, special files and mapping failures fall back to reading.
  fallback_ = ReadWholeFile(fileName);
  data_ = fallback_.data();
  size_ = fallback_.size();
}

TMappedFile::~TMappedFile() {
  if (map_)
    ::munmap(map_, size_);
}

} // namespace tn
