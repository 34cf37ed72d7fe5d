#include "cli/exporttarget.h"

#include <algorithm>

#include "cli/cli.h"
#include "io/orderedwrites.h"
#include "io/savefile.h"
#include "io/text.h"
#include "library/filenames.h"

namespace tn::cli {

struct ExportTarget::Folder {
  std::unique_ptr<TSaveFolder> Save;
  std::unique_ptr<TFolderNames> Names;
  std::size_t Depth = 0;
};

ExportTarget::ExportTarget(std::string dir, std::string ext)
    : dir_(std::move(dir)), ext_(std::move(ext)) {}

ExportTarget::~ExportTarget() = default;

ExportTarget::Place ExportTarget::Take(const std::string &wanted) {
  if (Stdout())
    return {0, "-"};
  // Folders from the parts before the last '/'; empty parts and "." name
  // the folder they are in.
  std::string path;
  std::size_t start = 0;
  for (std::size_t slash = wanted.find('/'); slash != std::string::npos;
       start = slash + 1, slash = wanted.find('/', start)) {
    const std::string part = wanted.substr(start, slash - start);
    if (part.empty() || part == ".")
      continue;
    const Folder &parent = *folders_[folder(path)];
    path += std::string(CutUtf8(SafeFileComponent(part), parent.Save->NameMax())) + "/";
  }
  const std::size_t at = folder(path);
  return {at, folders_[at]->Names->TakeUnique(wanted.substr(start))};
}

std::string ExportTarget::Shown(const Place &place) const {
  return Stdout() ? "-" : folders_[place.Folder]->Save->Path() + place.Name;
}

void ExportTarget::Put(const Place &place, std::vector<std::uint8_t> bytes,
                       std::function<void()> done) {
  if (Stdout()) {
    if (++count_ == 1)
      first_ = std::move(bytes);
    done();
    return;
  }
  writes_->Save(
      *folders_[place.Folder]->Save, place.Name,
      [held = std::move(bytes)](TByteSink &sink) {
        sink.Write(std::span<const std::uint8_t>(held));
      },
      std::move(done));
}

void ExportTarget::Tell(std::function<void()> tell) {
  if (writes_)
    writes_->Save({}, {}, std::move(tell));
  else
    tell();
}

void ExportTarget::Flush() {
  if (writes_)
    writes_->Finish();
}

void ExportTarget::Finish() {
  Flush();
  // The deepest first, so each folder's entry is flushed after what it holds.
  std::vector<Folder *> order;
  for (auto &f : folders_)
    order.push_back(f.get());
  std::stable_sort(order.begin(), order.end(),
                   [](const Folder *a, const Folder *b) { return a->Depth > b->Depth; });
  for (Folder *f : order)
    f->Save->Sync();
  if (!Stdout())
    return;
  if (count_ != 1)
    throw FileError("-", "standard output takes exactly one file, and " + std::to_string(count_) +
                             " resulted");
  WriteOutput("-", first_);
}

std::size_t ExportTarget::folder(const std::string &path) {
  // Folded, as names are: where letter case does not count, "A/" and "a/"
  // are one folder, and its names must be kept apart as one.
  const std::string key = AsciiLowerCase(path);
  if (const auto it = byPath_.find(key); it != byPath_.end())
    return it->second;
  auto made = std::make_unique<Folder>();
  if (path.empty()) {
    EnsureFolder(dir_);
    made->Save = std::make_unique<TSaveFolder>(dir_);
    // As many as writing files into one folder gains from; the run's
    // length is not known.
    writes_ = std::make_unique<TOrderedWrites>(TOrderedWrites::Helpers(SIZE_MAX));
  } else {
    const std::size_t cut = path.rfind('/', path.size() - 2);
    const std::string parentPath =
        cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
    const std::size_t parent = folder(parentPath);
    const std::string name = path.substr(parentPath.size(), path.size() - parentPath.size() - 1);
    made->Save = std::make_unique<TSaveFolder>(*folders_[parent]->Save, name);
    made->Depth = folders_[parent]->Depth + 1;
  }
  made->Names = std::make_unique<TFolderNames>(ext_, made->Save->NameMax());
  folders_.push_back(std::move(made));
  byPath_.emplace(key, folders_.size() - 1);
  return folders_.size() - 1;
}

} // namespace tn::cli
