#pragma once
// Saving files so that a target appears whole or not at all. A new file is
// written unnamed (O_TMPFILE) and linked into place, so nothing is left
// behind whatever kills the process; an existing file is replaced through a
// temporary beside it, flushed to disk first, whose name exists only for the
// link and the rename and is removed on SIGINT, SIGTERM and SIGHUP. Where
// the file system has no unnamed files, the temporary is named from the
// start, one at a time. What a KILL leaves is removed by the next save into
// the folder (tempnames.h). A file that cannot be replaced so (no temporary
// can be made beside it, or a new file cannot keep its owner) is refused and
// stays as it was, unless the user lets it be written in place
// (SetInPlaceWrites). Devices and pipes are written through.
#include <sys/uio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "io/bytesink.h"
#include "io/savefolder.h"

struct stat;

namespace tn {

class TSaveFile final : public TByteSink {
public:
  // A file the user named: a link under that name is written through to
  // the file it names, which keeps its permissions and, where the process
  // may set them, its owner and group. A file this process may not write is
  // refused.
  explicit TSaveFile(const std::string &fileName);
  // One file of a folder, under a name without '/'.
  TSaveFile(const TSaveFolder &folder, const std::string &name);
  // Without Commit nothing appears and an existing file stays as it was
  // (but for one written in place, which holds what was written).
  ~TSaveFile() override;
  TSaveFile(const TSaveFile &) = delete;
  TSaveFile &operator=(const TSaveFile &) = delete;

  using TByteSink::Write;
  void Write(std::span<const std::uint8_t> bytes) override;
  // A long run of zeros in a new regular file is left as a hole.
  void WriteZeros(std::uint64_t count) override;
  void Flush() override;
  // Puts the file in place. Every failure, here and before, raises
  // "Cannot create file X: <reason>".
  void Commit();
  // Commit in two steps: Place puts a new file in place and answers true;
  // for one that replaces a file it starts writing it out and answers
  // false, and Finish flushes it and puts it in place.
  bool Place(bool startWriteback);
  void Finish();
  // The file under the name itself is written, not a temporary: none can be
  // made beside it, or the owner of the file replaced could not be kept.
  bool WritesInPlace() const { return FKind == Kind::InPlace; }

  // Whether the folder dirFd takes unnamed files (and saves may make them).
  static bool TakesUnnamedFiles(int dirFd);

  // A seam for tests: runs once a file to be saved is open, before anything
  // is written to it (a test changes an input there). An empty function
  // removes it.
  static void SetOpenedHook(std::function<void(const std::string &fileName)> hook);

private:
  enum class Kind {
    Unnamed, // O_TMPFILE, linked into place
    Named,   // a named temporary, renamed into place
    InPlace, // the existing file itself: no temporary can be made beside it
    Through, // a device or pipe
  };

  void openFollowing(const std::string &fileName);
  void openInFolder(const TSaveFolder &folder);
  int openTemp(unsigned mode); // 0 or the reason none can be made
  // make(name) makes the file under a fresh temporary name: 0 or the reason
  // none can be made.
  template <typename Make> int makeNamed(Make make);
  // The temporary's name is gone (renamed or removed): its slot and its
  // turn are given back.
  void forgetName() noexcept;
  void openInPlace();
  // Writes in place where the user lets it; EFUnsafeReplaceError else.
  void inPlaceOrFail(const std::string &reason);
  std::size_t nameMax();
  bool prepareReplace(); // false when owner and group cannot be kept
  void noteExisting();
  // The regular file st under the name is the one replaced.
  void takeOver(const struct stat &st, int accessFlags);
  void copyInPlace();
  void linkOver();
  void renameOver();
  void release() noexcept;
  void closeCommitted();
  int openTarget() const; // the file under the name itself, for writing
  [[noreturn]] void fail(int error) const;

  std::string FDisplay; // the name the user gave, for messages
  std::string FName;    // the name inside the folder
  int FDirFd = -1;
  bool FOwnDir = false;
  bool FFollow = true;
  std::size_t FNameMax = 0; // 0 until asked
  int FFd = -1;
  Kind FKind = Kind::Unnamed;
  std::string FTempName;
  bool FTempExists = false; // FTempName names a file of ours
  int FTempSlot = -1;       // its entry for the signal cleanup
  bool FHoldsTurn = false;  // the process's one turn to hold a temporary's name
  bool FReplacing = false;
  bool FPrepared = false; // mode and owner taken over from the file replaced
  unsigned FMode = 0;
  unsigned FUid = 0, FGid = 0;
  std::uint64_t FPosition = 0;      // logical end, queued bytes and holes included
  std::uint64_t FOffset = 0;        // where the queued bytes go
  std::uint64_t FWritten = 0;       // end of what was written
  std::array<iovec, 1024> FPending; // filled before it is read
  std::size_t FPendingCount = 0;
};

// Who decides whether a file that cannot be replaced safely is written in
// place: allow(fileName, reason) answers (the window asks the user; the
// command line's --in-place says yes). Without one, such a file is refused
// with EFUnsafeReplaceError and left as it was.
void SetInPlaceWrites(
    std::function<bool(const std::string &fileName, const std::string &reason)> allow);
// What the saves ask before they write fileName in place, for reason.
bool MayWriteInPlace(const std::string &fileName, const std::string &reason);

// Off, saves take the named temporaries of file systems without unnamed
// files wherever they are (a seam for tests).
void SetUnnamedFilesAllowed(bool allowed);

// Writes bytes to fileName as TSaveFile does.
void WriteFileAtomic(const std::string &fileName, std::span<const std::uint8_t> bytes);

} // namespace tn
