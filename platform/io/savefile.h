#pragma once
// Saving files so that a target appears whole or not at all. A new file is
// written unnamed (O_TMPFILE) and linked into place, so nothing is left
// behind whatever kills the process; an existing file is replaced through a
// temporary beside it, flushed to disk first, whose name exists only for the
// link and the rename and is removed on SIGINT, SIGTERM and SIGHUP. Where no
// temporary can be made beside a file the user may write, it is written in
// place. Devices and pipes are written through.
#include <sys/uio.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

struct stat;

namespace tn {

// Where bytes go, in order. Write queues its bytes without copying them:
// they must stay valid until the next Flush.
class TByteSink {
public:
  virtual ~TByteSink() = default;
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
  // Bytes about to vanish cannot wait for the Flush.
  void Write(std::vector<std::uint8_t> &&bytes) = delete;
  virtual void WriteZeros(std::uint64_t count) = 0;
  virtual void Flush() {}
};

// Bytes gathered in memory.
class TMemorySink final : public TByteSink {
public:
  using TByteSink::Write;
  void Write(std::span<const std::uint8_t> bytes) override;
  void WriteZeros(std::uint64_t count) override;
  void Reserve(std::size_t n) { FBytes.reserve(n); }
  const std::vector<std::uint8_t> &Bytes() const { return FBytes; }
  std::vector<std::uint8_t> TakeBytes() { return std::move(FBytes); }

private:
  std::vector<std::uint8_t> FBytes;
};

class TSaveFile;

// A folder that many files are saved into. Names inside it never follow a
// link: whatever sits under an output name (a link, a pipe, a device) is
// replaced by the new file.
class TSaveFolder final {
public:
  // A folder that cannot be opened fails at the first file saved into it,
  // with that file's name.
  explicit TSaveFolder(const std::string &path);
  // The folder name inside parent, made when missing (name holds no '/').
  // It is never reached through a link: one under that name fails the
  // files saved into it, as a folder that cannot be opened does.
  TSaveFolder(const TSaveFolder &parent, const std::string &name);
  // Files still waiting are dropped: the files they replace stay.
  ~TSaveFolder();
  TSaveFolder(const TSaveFolder &) = delete;
  TSaveFolder &operator=(const TSaveFolder &) = delete;

  // The path as given, ending in '/'.
  const std::string &Path() const { return FPath; }
  // The longest file name the folder's file system takes, in bytes.
  std::size_t NameMax() const { return FNameMax; }
  // Puts a file saved into the folder in place. One that replaces a file
  // waits for its flush to disk with up to kBatch others, which costs the
  // disk far less than one flush after another.
  void Commit(std::unique_ptr<TSaveFile> file);
  // Puts the waiting files in place and flushes the folder's entries, so
  // the files made in it survive a power loss. "Cannot create file" naming
  // the first file, or the folder, that failed; the others are in place.
  void Sync();

  static constexpr std::size_t kBatch = 64;

private:
  friend class TSaveFile;
  void completeWaiting();

  std::string FPath;
  int FFd = -1;
  int FError = 0;
  std::size_t FNameMax = 255;
  std::vector<std::unique_ptr<TSaveFile>> FWaiting;
};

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
  void openInPlace();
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

// Off, saves take the named temporaries of file systems without unnamed
// files wherever they are (a seam for tests).
void SetUnnamedFilesAllowed(bool allowed);

// Writes bytes to fileName as TSaveFile does.
void WriteFileAtomic(const std::string &fileName, std::span<const std::uint8_t> bytes);

} // namespace tn
