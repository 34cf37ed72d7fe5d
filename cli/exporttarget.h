#pragma once
// Where export writes: a folder, or standard output, which takes exactly
// one file.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace tn {
class TSaveFolder;
class TFolderNames;
} // namespace tn

namespace tn::cli {

// Into a folder the files go as save-icons saves them: names cleaned and
// kept apart alike, nothing written through a link, the folder flushed at
// the end. A name that comes again (two images of one size and depth) gets
// a file of its own too: every file of the run stays. The folder is made
// when the first file goes into it.
class ExportTarget final {
public:
  // dir "-" is standard output; ext is the extension every name gets.
  ExportTarget(std::string dir, std::string ext);
  ~ExportTarget();
  ExportTarget(const ExportTarget &) = delete;
  ExportTarget &operator=(const ExportTarget &) = delete;

  bool Stdout() const { return dir_ == "-"; }
  // The file a wanted name becomes, and the path it is shown by.
  std::string Take(const std::string &wanted);
  std::string Shown(const std::string &name) const;
  void Put(const std::string &name, std::span<const std::uint8_t> bytes);
  // Flushes the folder; standard output is written once the run shows that
  // one file results.
  void Finish();

private:
  void open();

  std::string dir_;
  std::string ext_;
  std::unique_ptr<TSaveFolder> folder_;
  std::unique_ptr<TFolderNames> names_;
  std::size_t count_ = 0;
  std::vector<std::uint8_t> first_;
};

} // namespace tn::cli
