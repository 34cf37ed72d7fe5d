#pragma once
// A whole file held read-only in memory, mapped where the system allows it,
// so modules are read once and never copied.
//
// A mapped file that shrinks while it is held (truncated by someone else)
// would kill the process with SIGBUS on the next read of a lost page. Every
// mapping is registered with one SIGBUS handler instead: it maps zero pages
// over the lost range and marks the file damaged, so the read goes on and
// returns zeros. Whoever hands out what was read from a mapping checks the
// mark first (CheckIntact, CheckMappedFilesIntact) and reports
// "Stream read error" rather than damaged results.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "io/sharedbytes.h"

namespace tn {

class TMappedFile final {
public:
  // Raises "Cannot open file %s" when the file cannot be read.
  explicit TMappedFile(const std::string &fileName);
  // Bytes already in memory (standard input, read whole) held as the file
  // of that name, which messages give: nothing is opened, and nothing can
  // be lost while they are held.
  TMappedFile(std::string fileName, TSharedBytes bytes);
  ~TMappedFile();
  TMappedFile(const TMappedFile &) = delete;
  TMappedFile &operator=(const TMappedFile &) = delete;

  // Shared, for images that keep views of the bytes.
  static std::shared_ptr<const TMappedFile> Open(const std::string &fileName);
  static std::shared_ptr<const TMappedFile> FromBytes(std::string fileName, TSharedBytes bytes);

  std::span<const std::uint8_t> Bytes() const { return {data_, size_}; }
  const std::string &FileName() const { return fileName_; }

  // Bytes were lost while the file was mapped; they read as zeros. Whole
  // pages lost are marked as they are read; a file cut inside its last page
  // is found by its size, which Damaged looks at again.
  bool Damaged() const;
  // EReadError when damaged.
  void CheckIntact() const;
  // Drops the pages of the mapping that lie wholly inside bytes from memory
  // (read again, they come back from the file): for bytes copied out and
  // not needed again. Nothing for a file read into memory.
  void ForgetPages(std::span<const std::uint8_t> bytes) const;

  // A seam for tests: runs after a file is mapped, before anything reads it
  // (a test truncates the file there). An empty function removes it.
  static void SetMappedHook(std::function<void(const std::string &fileName)> hook);

private:
  std::string fileName_;
  const std::uint8_t *data_ = nullptr;
  std::size_t size_ = 0;
  void *map_ = nullptr;
  int slot_ = -1;                        // in the handler's table, while mapped
  std::uint64_t device_ = 0, inode_ = 0; // the file mapped, to tell its size later
  std::vector<std::uint8_t> fallback_;
  TSharedBytes held_; // bytes given, not read
};

// ELoadError ("X: Stream read error") naming the first file still held that
// lost pages while mapped. Run before results read from mappings leave the
// process: output written, a listing printed. Only the marks are looked at,
// so it stays cheap however many files are held.
void CheckMappedFilesIntact();

// ELoadError ("X: Stream read error") when address lies in the mapping of
// file X: a write that could not read its bytes from there found them lost.
void CheckMappedBytes(const void *address);

} // namespace tn
