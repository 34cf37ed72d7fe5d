#include "library/workspace.h"

#include <algorithm>
#include <new>
#include <string_view>
#include <unordered_set>

#include "imaging/pngcodec.h"
#include "io/mappedfile.h"
#include "library/filenames.h"

namespace tn {

namespace {

// Runs a load; whatever goes wrong is reported with the file's name in
// front. Errors that name the file already pass as they are.
template <typename Load> auto namingTheFile(const std::string &fileName, Load load) {
  try {
    return load();
  } catch (const EFOpenError &) {
    throw;
  } catch (const ELoadError &) {
    throw;
  } catch (const ECutShort &) {
    throw;
  } catch (const Exception &e) {
    throw ELoadError(fileName, e.what());
  } catch (const std::bad_alloc &) {
    throw ELoadError(fileName, EOutOfMemory().what());
  }
}

constexpr std::size_t kForgetChunk = std::size_t{4} << 20;

Exception NoIconImage(const std::string &fileName) {
  return Exception("File " + fileName + " contains no icon image");
}

// The icons one file adds to a set: the module's icons, taken over as
// copies would hold them, or the one icon of an .ico file. Nothing from a
// file that is neither (a file too short for an .ico header included).
std::vector<std::unique_ptr<TAdvancedIcon>> readIcons(const std::string &fileName,
                                                      TByteHolding holding) {
  auto file = TMappedFile::Open(fileName);
  const TFileSniff sniff = SniffFile(file->Bytes());
  std::vector<std::unique_ptr<TAdvancedIcon>> icons;
  TIconLibrary temp;
  temp.LoadFromFile(file, sniff);
  if (temp.Icons().Count() > 0) {
    icons.reserve(static_cast<std::size_t>(temp.Icons().Count()));
    for (int i = 0; i < temp.Icons().Count(); ++i) {
      auto icon = std::make_unique<TAdvancedIcon>();
      icon->TakeImages(*temp.Icons().Objects(i));
      icons.push_back(std::move(icon));
    }
  } else if (sniff.Kind == TFileKind::Ico) {
    auto icon = std::make_unique<TAdvancedIcon>();
    icon->LoadFromFile(file);
    if (icon->Images().Count() > 0)
      icons.push_back(std::move(icon));
  }
  if (holding == TByteHolding::OwnCopies) {
    // Images use BytesInRes of their bytes: the fill that pads resources in
    // an icon library stays in the file.
    TOwnedCopies copies;
    for (auto &icon : icons)
      for (std::uint16_t k = 0; k < icon->Images().Count(); ++k) {
        const TIconImage &image = *icon->Images().Get(k);
        copies.Uses(image.Data, image.Bytes().size());
      }
    // The file's pages give way to the copies as they are made, some MB at
    // a time, so that the two are not held at once.
    const std::uint8_t *low = nullptr;
    const std::uint8_t *high = nullptr;
    const auto forget = [&] {
      if (low)
        file->ForgetPages({low, high});
      low = high = nullptr;
    };
    for (auto &icon : icons)
      for (std::uint16_t k = 0; k < icon->Images().Count(); ++k) {
        TIconImage &image = *icon->Images().Get(k);
        const TSharedBytes view = image.Data;
        image.Data = copies.Of(view);
        if (view.empty() || view.OwnsBytes())
          continue;
        low = low ? std::min(low, view.data()) : view.data();
        high = std::max(high, view.end());
        if (static_cast<std::size_t>(high - low) >= kForgetChunk)
          forget();
      }
    forget();
  }
  // Bytes lost while they were read (the file shrank) give no icons.
  file->CheckIntact();
  return icons;
}

} // namespace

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

std::vector<std::string> SaveAllFileNames(const TIconList &icons, const std::string &prefix,
                                          std::size_t nameMax) {
  const bool usePrefix = !TrimText(prefix).empty();
  // Names come from files: they never steer the path out of the folder,
  // and two that clean up alike still give two files.
  TFolderNames names(".ico", nameMax);
  std::vector<std::string> files(static_cast<std::size_t>(icons.Count()));
  for (int i = 0; i < icons.Count(); ++i)
    if (icons.Objects(i)->Images().Count() > 0)
      files[static_cast<std::size_t>(i)] =
          names.Take(usePrefix ? prefix + std::to_string(i) : icons.Strings(i));
  return files;
}

std::size_t SaveAllIcons(const TIconList &icons, const std::string &folder,
                         const std::string &prefix, const std::function<void(int)> &progress) {
  TSaveFolder dir(folder);
  const std::vector<std::string> names = SaveAllFileNames(icons, prefix, dir.NameMax());
  bool wrote = false;
  try {
    for (int i = 0; i < icons.Count(); ++i) {
      const std::string &name = names[static_cast<std::size_t>(i)];
      if (!name.empty()) {
        icons.Objects(i)->SaveToFile(dir, name);
        wrote = true;
      }
      if (progress)
        progress(i);
    }
  } catch (...) {
    // The icons written before the failure go in place as well.
    if (wrote) {
      try {
        dir.Sync();
      } catch (const Exception &) {
      }
    }
    throw;
  }
  // New files get no flush of their own: one of the folder covers them.
  // Replaced ones were flushed in batches; the last batch goes in place here.
  if (wrote)
    dir.Sync();
  std::unordered_set<std::string_view> files(names.begin(), names.end());
  files.erase(std::string_view());
  return files.size();
}

std::unique_ptr<TIconImage> LoadImageFromFile(const std::string &fileName) {
  auto chosen = namingTheFile(fileName, [&]() -> std::unique_ptr<TIconImage> {
    auto file = TMappedFile::Open(fileName);
    // A PNG file is one image, held as the PNG it is (a copy of its own).
    if (IsPngImage(file->Bytes())) {
      auto png = MakeImageFromPng(file->Bytes());
      file->CheckIntact();
      return png;
    }
    const TFileSniff sniff = SniffFile(file->Bytes());
    std::unique_ptr<TIconImage> taken;
    TIconLibrary temp;
    temp.LoadFromFile(file, sniff);
    if (temp.Icons().Count() > 0) {
      const TAdvancedIcon &first = *temp.Icons().Objects(0);
      int index = -1;
      int size = 0;
      SummarizeIcon(first, index, size);
      if (index < 0 && first.Images().Count() > 0)
        index = 0; // no image qualifies: the first stands for the icon
      if (index >= 0)
        taken = TIconImage::CreateCopy(*first.Images().Get(static_cast<std::uint16_t>(index)));
    } else if (sniff.Kind == TFileKind::Ico) {
      TAdvancedIcon icon;
      icon.LoadFromFile(file);
      // In the order an icon object of the file tries them; whether the
      // image decodes does not matter here.
      const TIconImage *best = nullptr;
      for (std::uint16_t k = 0; k < icon.Images().Count(); ++k) {
        const TIconImage *image = icon.Images().Get(k);
        if (!best || NearerLargeIconSize(*image, *best))
          best = image;
      }
      if (best)
        taken = TIconImage::CreateCopy(*best);
    }
    // The image joins a set that lives on: its bytes become its own.
    if (taken)
      taken->Data = taken->Data.Owned();
    file->CheckIntact();
    return taken;
  });
  if (!chosen)
    throw NoIconImage(fileName);
  return chosen;
}

void TWorkspace::LoadFile(const std::string &fileName) {
  auto icons = namingTheFile(fileName, [&] { return readIcons(fileName, FByteHolding); });
  const std::string base = IconBaseName(fileName);
  TIconList &set = FWorkSet.Icons();
  set.Reserve(static_cast<std::size_t>(set.Count()) + icons.size());
  for (std::size_t i = 0; i < icons.size(); ++i) {
    std::string name = base + "_" + std::to_string(i);
    if (set.Contains(name))
      name.clear();
    set.AddIcon(std::move(name), std::move(icons[i]));
  }
}

void TWorkspace::ResetForOpen() {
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
  FScratchIcon.Assign(*FWorkSet.Icons().Objects(iconIndex));
}

void TWorkspace::AddPage(int iconIndex, std::unique_ptr<TIconImage> image) {
  AssignScratch(iconIndex);
  FScratchIcon.Images().Add(std::move(image));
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
  FWorkSet.Icons().Delete(iconIndex);
  FDeletedIndex = iconIndex;
  FModified = true;
}

void TWorkspace::DeleteAll() {
  FModified = true;
  FWorkSet.Icons().Clear();
}

void TWorkspace::Release() {
  FScratchIcon.Images().Clear();
  FWorkSet.Icons().Clear();
}

} // namespace tn
