/*
 * Loads icon files into the working set, sums them up as rows and carries out the edits on the
 * set. A load either takes the icons with their bytes held as FByteHolding says, or adds them as
 * views of the mapped file and queues the copying in FPending, which CopySome works through from
 * the front. Edits call FinishCopies before they touch the set, while ResetForOpen and Release
 * drop the queue instead.
 */
#include "library/workspace.h"

#include "library/filenames.h"

#include "io/mappedfile.h"

namespace tn {

// With images 16, 32 and 48 wide, all of 4 bits, imageIndex ends as 1: the second is wider than
// the first, and the third is over 32. It stays -1 when no image is 32 wide or less, yet size
// still counts them all.
void SummarizeIcon(const TAdvancedIcon &icon, int &imageIndex, int &size) {
  imageIndex = -1;
  size = 0;
  unsigned bestWidth = 0;
  unsigned bestBits = 0;
  std::uint32_t total = 0;
  const auto &images = icon.Images();
  for (std::uint16_t k = 0; k < images.Count(); ++k) {
    const TIconImage *image = images.Get(k);
    if (image->Width <= 32 && (image->Width > bestWidth || image->BitCount > bestBits)) {
      imageIndex = k;
      bestWidth = image->Width;
      bestBits = image->BitCount;
    }
    total += image->BytesInRes; // 32-bit arithmetic, as the row stores it
  }
  size = static_cast<int>(total);
}

// ReadFile runs to its end before the set is touched, so a file that fails to load leaves the set
// as it was.
void TWorkspace::LoadFile(const std::string &fileName) {
  AddFileIcons(ReadFile(fileName), fileName);
}

void TWorkspace::LoadFile(const std::shared_ptr<const TMappedFile> &file,
                          const std::string &namedAfter) {
  AddFileIcons(ReadFile(file), namedAfter);
}

std::vector<std::unique_ptr<TAdvancedIcon>>
TWorkspace::ReadFile(const std::string &fileName) const {
  return LoadFileIcons(fileName, FByteHolding, FMaxIcons);
}

std::vector<std::unique_ptr<TAdvancedIcon>>
TWorkspace::ReadFile(const std::shared_ptr<const TMappedFile> &file) const {
  return LoadFileIcons(file, FByteHolding, FMaxIcons);
}

void TWorkspace::AddFileIcons(std::vector<std::unique_ptr<TAdvancedIcon>> icons,
                              const std::string &namedAfter) {
  // Must come before the append: a queued file found damaged takes every icon from its FirstIcon
  // to the end with it, these included.
  FinishCopies();
  addIcons(std::move(icons), IconBaseName(namedAfter));
}

void TWorkspace::addIcons(std::vector<std::unique_ptr<TAdvancedIcon>> icons,
                          const std::string &base) {
  TIconList &set = FWorkSet.Icons();
  set.Reserve(static_cast<std::size_t>(set.Count()) + icons.size());
  for (std::size_t i = 0; i < icons.size(); ++i) {
    // Numbers start at 0 for each file, so a second file with base "tray" meets "tray_0" again;
    // its icon is still added, but with an empty name.
    std::string name = base + "_" + std::to_string(i);
    if (set.Contains(name))
      name.clear();
    set.AddIcon(std::move(name), std::move(icons[i]));
  }
}

void TWorkspace::LoadFileCopyingLater(const std::string &fileName) {
  const std::shared_ptr<const TMappedFile> file =
      NamingTheFile(fileName, [&] { return TMappedFile::Open(fileName); });
  std::vector<std::unique_ptr<TAdvancedIcon>> icons =
      LoadFileIcons(file, TByteHolding::FileViews, FMaxIcons);
  // The walk touched pages all over the file: until the copies need them
  // they are the file's, not the window's.
  file->ForgetPages(file->Bytes());
  if (icons.empty())
    return;
  // The icons move into the set, not their objects, which the copies hold.
  auto copies = std::make_unique<TFileCopies>(file, icons);
  // Taken before the icons are added, so it is the index of this file's first one.
  const int first = FWorkSet.Icons().Count();
  addIcons(std::move(icons), IconBaseName(fileName));
  FPending.push_back({std::move(copies), first});
}

// True means copying is left. A limited budget ends the call after one finished file at the
// latest; kAll goes on through the whole queue.
bool TWorkspace::CopySome(std::size_t budget) {
  while (!FPending.empty()) {
    TPendingFile &pending = FPending.front();
    if (!pending.Copies->CopySome(budget))
      return true;
    if (pending.Copies->File()->Damaged()) {
      // Copied out because clearing FPending destroys the entry that pending refers to.
      const std::string fileName = pending.Copies->File()->FileName();
      TIconList &set = FWorkSet.Icons();
      // With FirstIcon 5 and 8 icons, 7, 6 and 5 go. Icons of files queued later lie in that range
      // too, hence the whole queue is cleared.
      while (set.Count() > pending.FirstIcon)
        set.Delete(set.Count() - 1);
      FPending.clear();
      throw ELoadError(fileName, EReadError().what());
    }
    FPending.erase(FPending.begin());
    if (budget != TFileCopies::kAll)
      return !FPending.empty();
  }
  return false;
}

void TWorkspace::ResetForOpen() {
  FPending.clear();
  FModified = false;
  FWorkSet.Icons().Clear();
}

TIconNodeData TWorkspace::SummaryRow(int index) const {
  const TIconList &set = FWorkSet.Icons();
  TIconNodeData row;
  row.IconIndex = index;
  row.Name = set.Strings(index);
  row.ImageCount = set.Objects(index)->Images().Count();
  SummarizeIcon(*set.Objects(index), row.ImageIndex, row.Size);
  return row;
}

std::vector<TIconNodeData> TWorkspace::BuildRows() const {
  std::vector<TIconNodeData> rows;
  rows.reserve(static_cast<std::size_t>(FWorkSet.Icons().Count()));
  for (int i = 0; i < FWorkSet.Icons().Count(); ++i)
    rows.push_back(SummaryRow(i));
  return rows;
}

void TWorkspace::AssignScratch(int iconIndex) {
  FinishCopies();
  FScratchIcon.Assign(*FWorkSet.Icons().Objects(iconIndex));
}

void TWorkspace::AddPage(int iconIndex, std::unique_ptr<TIconImage> image) {
  AssignScratch(iconIndex);
  FScratchIcon.Images().Add(std::move(image));
  // The set's icon is written only here, after the scratch icon has taken the page.
  FWorkSet.Icons().Objects(iconIndex)->Assign(FScratchIcon);
  FModified = true;
}

void TWorkspace::DeletePage(int iconIndex, std::uint16_t page) {
  AssignScratch(iconIndex);
  FScratchIcon.Images().Delete(page);
  FWorkSet.Icons().Objects(iconIndex)->Assign(FScratchIcon);
  FModified = true;
}

void TWorkspace::DeleteIcon(int iconIndex) {
  // Queued files know their icons by position, which a deletion ahead of them would shift.
  FinishCopies();
  FWorkSet.Icons().Delete(iconIndex);
  FDeletedIndex = iconIndex;
  FModified = true;
}

void TWorkspace::DeleteAll() {
  FinishCopies();
  FModified = true;
  FWorkSet.Icons().Clear();
}

void TWorkspace::Release() {
  FPending.clear();
  FScratchIcon.Images().Clear();
  FWorkSet.Icons().Clear();
}

} // namespace tn
