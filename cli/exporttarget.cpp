#include "cli/exporttarget.h"

#include "cli/cli.h"
#include "io/savefile.h"
#include "library/filenames.h"

namespace tn::cli {

ExportTarget::ExportTarget(std::string dir, std::string ext)
    : dir_(std::move(dir)), ext_(std::move(ext)) {}

ExportTarget::~ExportTarget() = default;

std::string ExportTarget::Take(const std::string &wanted) {
  if (Stdout())
    return "-";
  open();
  return names_->TakeUnique(wanted);
}

std::string ExportTarget::Shown(const std::string &name) const {
  return Stdout() ? "-" : folder_->Path() + name;
}

void ExportTarget::Put(const std::string &name, std::span<const std::uint8_t> bytes) {
  if (Stdout()) {
    if (++count_ == 1)
      first_.assign(bytes.begin(), bytes.end());
    return;
  }
  auto file = std::make_unique<TSaveFile>(*folder_, name);
  file->Write(bytes);
  file->Flush();
  folder_->Commit(std::move(file));
}

void ExportTarget::Finish() {
  if (folder_)
    folder_->Sync();
  if (!Stdout())
    return;
  if (count_ != 1)
    throw FileError("-", "standard output takes exactly one file, and " + std::to_string(count_) +
                             " resulted");
  WriteOutput("-", first_);
}

void ExportTarget::open() {
  if (folder_)
    return;
  EnsureFolder(dir_);
  folder_ = std::make_unique<TSaveFolder>(dir_);
  names_ = std::make_unique<TFolderNames>(ext_, folder_->NameMax());
}

} // namespace tn::cli
