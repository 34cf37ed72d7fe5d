#pragma once
// The folder that many files are saved into (Save all icons, save-icons,
// export): opened once, its names never followed, the flushes of files that
// replace others gathered into batches.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace tn {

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
  // Whether files saved here are written under a temporary's name, the
  // file system having no unnamed files: one at a time in the process.
  bool NamedTemporaries() const;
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
  // Takes the folder open as fd, or the reason (errno) when fd is -1.
  void opened(int fd);
  void completeWaiting();

  std::string FPath;
  int FFd = -1;
  int FError = 0;
  std::size_t FNameMax = 255;
  mutable int FNamed = -1; // NamedTemporaries, -1 until asked
  std::vector<std::unique_ptr<TSaveFile>> FWaiting;
};

} // namespace tn
