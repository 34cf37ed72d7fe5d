#pragma once
// Where export writes: a folder, or standard output, which takes exactly
// one file.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tn {
class TSaveFolder;
class TFolderNames;
class TOrderedWrites;
} // namespace tn

namespace tn::cli {

// Into a folder the files go as save-icons saves them: names cleaned and
// kept apart alike, nothing written through a link, the folders flushed at
// the end. A name that comes again (two images of one size and depth) gets
// a file of its own too: every file of the run stays. A wanted name may
// hold '/': the parts before the last make folders inside the output
// folder, each cleaned as a name is, made when missing and never reached
// through a link, so no name leaves the folder. The output folder is made
// when the first file goes into it. Files are written on helper threads in
// the order given; what is told about them, and every message given to
// Tell, comes in that order too, as with one thread.
class ExportTarget final {
public:
  // dir "-" is standard output; ext is the extension every name gets.
  ExportTarget(std::string dir, std::string ext);
  ~ExportTarget();
  ExportTarget(const ExportTarget &) = delete;
  ExportTarget &operator=(const ExportTarget &) = delete;

  // A file given out: its folder and its name there.
  struct Place {
    std::size_t Folder = 0;
    std::string Name;
  };

  bool Stdout() const { return dir_ == "-"; }
  // The file a wanted name becomes, and the path it is shown by.
  Place Take(const std::string &wanted);
  std::string Shown(const Place &place) const;
  // Writes the file; done runs once it is in place. Raises the failure of
  // a file given before.
  void Put(const Place &place, std::vector<std::uint8_t> bytes, std::function<void()> done);
  // Runs tell in its turn among the files given.
  void Tell(std::function<void()> tell);
  // Waits for every file given and what was to be told with them; raises
  // the first failure.
  void Flush();
  // Flushes the folders; standard output is written once the run shows
  // that one file results.
  void Finish();

private:
  struct Folder;
  std::size_t folder(const std::string &path); // path: cleaned parts, each ending in '/'

  std::string dir_;
  std::string ext_;
  std::vector<std::unique_ptr<Folder>> folders_; // [0] the output folder, once made
  std::map<std::string, std::size_t> byPath_;    // folded path -> index in folders_
  std::unique_ptr<TOrderedWrites> writes_;       // once a folder is made; ends before them
  std::size_t count_ = 0;
  std::vector<std::uint8_t> first_;
};

} // namespace tn::cli
