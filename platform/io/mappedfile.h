#pragma once
// A whole file held read-only in memory, mapped where the system allows it,
// so modules are read once and never copied.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tn {

class TMappedFile final {
public:
  // Raises "Cannot open file %s" when the file cannot be read.
  explicit TMappedFile(const std::string &fileName);
  ~TMappedFile();
  TMappedFile(const TMappedFile &) = delete;
  TMappedFile &operator=(const TMappedFile &) = delete;

  std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }

private:
  const std::uint8_t *data_ = nullptr;
  std::size_t size_ = 0;
  void *map_ = nullptr;
  std::vector<std::uint8_t> fallback_;
};

} // namespace tn
