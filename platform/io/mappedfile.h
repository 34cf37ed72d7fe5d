#pragma once
// A whole file held read-only in memory, mapped where the system allows it,
// so modules are read once and never copied.
//
// A mapped file that shrinks while it is held (truncated by someone else)
// would kill the process with SIGBUS on the next read of a lost page. Every
// mapping is registered with one SIGBUS handler instead: it maps zero pages
// over the lost range and marks the file damaged, so the read goes on and
// returns zeros. The bytes of a page the cut falls inside read as zeros
// with no fault at all, and a file written over reads its new bytes: the
// kernel tells of such changes (inotify), and they mark the file damaged
// too. Whoever hands out what was read from a mapping checks the marks
// first (CheckIntact, CheckMappedFilesIntact) and reports "Stream read
// error" rather than damaged results.
#include <time.h>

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

  std::span<const std::uint8_t> Bytes() const { return {FData, FSize}; }
  const std::string &FileName() const { return FFileName; }

  // Bytes were lost or changed while the file was mapped. Whole pages lost
  // are marked as they are read, changes as the kernel tells them; the
  // file's size and time of change are looked at again.
  bool Damaged() const;
  // Whether the file under the name is the one mapped, and is shorter or
  // was written since it was mapped.
  bool Changed() const;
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
  std::string FFileName;
  const std::uint8_t *FData = nullptr;
  std::size_t FSize = 0;
  void *FMap = nullptr;
  int FSlot = -1;                        // in the handler's table, while mapped
  std::uint64_t FDevice = 0, FInode = 0; // the file mapped, to tell its size later
  timespec FModified{};                  // its time of change when mapped
  std::vector<std::uint8_t> FFallback;
  TSharedBytes FHeld; // bytes given, not read
};

// ELoadError ("X: Stream read error") naming the first file still held that
// lost pages or changed while mapped. Run before results read from
// mappings leave the process: each piece of output written. The marks and
// what the kernel told are looked at (and the status of files it tells
// nothing of), so it stays cheap however many files are held.
void CheckMappedFilesIntact();
// The same, looking at the status of every file held as well: a change
// under way as the check runs shows in the size before the kernel tells of
// it. Run once before the end of a run is reported: a file saved, the last
// file of a folder, a listing printed.
void CheckMappedFilesUnchanged();

// Removes the kernel's watches on the files held, which then tells of no
// more changes: for a process that ends without dropping its files once
// its last check is done. Ended with its watches still set, a process waits
// far longer for the kernel to take them down.
void StopWatchingMappedFiles();

// ELoadError ("X: Stream read error") when address lies in the mapping of
// file X: a write that could not read its bytes from there found them lost.
void CheckMappedBytes(const void *address);

} // namespace tn
