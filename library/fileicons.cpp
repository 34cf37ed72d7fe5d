#include "library/fileicons.h"

#include <algorithm>
#include <array>

#include "io/bytereader.h"
#include "io/mappedfile.h"
#include "io/streams.h"
#include "library/iconlibrary.h"
#include "modules/pemodule.h"

namespace tn {

namespace {

constexpr std::size_t kForgetChunk = std::size_t{4} << 20;

} // namespace

// Images use BytesInRes of their bytes: the fill that pads resources in an
// icon library stays in the file. The file's pages give way to the copies
// as they are made, some MB at a time, so that the two are not held at once.
TFileCopies::TFileCopies(std::shared_ptr<const TMappedFile> file,
                         const std::vector<std::unique_ptr<TAdvancedIcon>> &icons)
    : FFile(std::move(file)) {
  FIcons.reserve(icons.size());
  for (const auto &icon : icons)
    FIcons.push_back(icon.get());
}

TFileCopies::~TFileCopies() = default;

void TFileCopies::forget() {
  if (FLow)
    FFile->ForgetPages({FLow, FHigh});
  FLow = FHigh = nullptr;
}

bool TFileCopies::CopySome(std::size_t budget) {
  if (!FSized) {
    FSized = true;
    std::size_t images = 0;
    for (const TAdvancedIcon *icon : FIcons)
      images += icon->Images().Count();
    FCopies.Reserve(images);
    for (const TAdvancedIcon *icon : FIcons)
      for (std::uint16_t k = 0; k < icon->Images().Count(); ++k) {
        const TIconImage &image = *icon->Images().Get(k);
        FCopies.Uses(image.Data, image.Bytes().size());
      }
  }
  std::size_t copied = 0;
  for (; FIcon < FIcons.size(); ++FIcon, FImage = 0) {
    TIconImageList &images = FIcons[FIcon]->Images();
    for (; FImage < images.Count(); ++FImage) {
      if (copied != 0 && copied >= budget)
        return false;
      TIconImage &image = *images.Get(FImage);
      const TSharedBytes view = image.Data;
      image.Data = FCopies.Of(view);
      if (view.empty() || view.OwnsBytes())
        continue;
      copied += view.size();
      FLow = FLow ? std::min(FLow, view.data()) : view.data();
      FHigh = std::max(FHigh, view.end());
      if (static_cast<std::size_t>(FHigh - FLow) >= kForgetChunk)
        forget();
    }
  }
  forget();
  FCopies = TOwnedCopies();
  return true;
}

TFileIcons ReadFileIcons(const std::shared_ptr<const TMappedFile> &file, std::size_t maxIcons) {
  const TFileSniff sniff = SniffFile(file->Bytes());
  TFileIcons found;
  TIconLibrary temp;
  temp.LoadFromFile(file, sniff, maxIcons);
  if (temp.Icons().Count() > 0) {
    found.FromModule = true;
    for (auto &entry : temp.Icons().TakeEntries())
      found.Icons.push_back(std::move(entry.second));
  } else if (sniff.Kind == TFileKind::Ico) {
    auto icon = std::make_unique<TAdvancedIcon>();
    icon->LoadFromFile(file);
    if (icon->Images().Count() > 0)
      found.Icons.push_back(std::move(icon));
  }
  return found;
}

bool MayHoldIcons(const std::string &fileName) {
  try {
    TFileStream file(fileName);
    std::array<std::uint8_t, 4096> buffer{};
    const std::span<const std::uint8_t> head(buffer.data(),
                                             file.Read(buffer.data(), buffer.size()));
    // The head tells the kind when it is the whole file or holds the new
    // header's signature under both readings of its offset.
    const ByteReader r(head);
    if (head.size() == buffer.size() && r.has(0, kDosHeaderSize) && r.u16(0) == kMzSignature &&
        (!r.has(r.u32(kNewHeaderOffset), 2) || !r.has(r.u16(kNewHeaderOffset), 2)))
      return true;
    const TFileSniff sniff = SniffFile(head);
    // A PE module's icons are its group icons alone.
    if (sniff.Kind == TFileKind::PE)
      return TPEModule::MayHaveResourceType(file, head, RT_GROUP_ICON);
    for (TFileKind kind : {sniff.Kind, sniff.LowWordKind})
      if (kind == TFileKind::Ico || kind == TFileKind::NE || kind == TFileKind::PE)
        return true;
    return false;
  } catch (const std::exception &) {
    return true;
  }
}

std::vector<std::unique_ptr<TAdvancedIcon>>
LoadFileIcons(const std::shared_ptr<const TMappedFile> &file, TByteHolding holding,
              std::size_t maxIcons) {
  return NamingTheFile(file->FileName(), [&] {
    TFileIcons found = ReadFileIcons(file, maxIcons);
    std::vector<std::unique_ptr<TAdvancedIcon>> icons;
    if (found.FromModule) {
      icons.reserve(found.Icons.size());
      for (auto &read : found.Icons) {
        auto icon = std::make_unique<TAdvancedIcon>();
        icon->TakeImages(*read);
        icons.push_back(std::move(icon));
        read.reset();
      }
    } else {
      icons = std::move(found.Icons);
    }
    if (holding == TByteHolding::OwnCopies)
      TFileCopies(file, icons).CopySome(TFileCopies::kAll);
    // Bytes lost while they were read (the file shrank) give no icons.
    file->CheckIntact();
    return icons;
  });
}

std::vector<std::unique_ptr<TAdvancedIcon>>
LoadFileIcons(const std::string &fileName, TByteHolding holding, std::size_t maxIcons) {
  return LoadFileIcons(NamingTheFile(fileName, [&] { return TMappedFile::Open(fileName); }),
                       holding, maxIcons);
}

} // namespace tn
