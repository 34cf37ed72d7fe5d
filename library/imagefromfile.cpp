#include "library/imagefromfile.h"

#include "imaging/pngcodec.h"
#include "io/mappedfile.h"
#include "library/fileicons.h"
#include "library/workspace.h"

namespace tn {

namespace {

// The image a file's icons offer, in the order an icon object of the file
// tries them for an .ico file (whether the image decodes does not matter
// here); null when there is none.
const TIconImage *chosenImage(const TFileIcons &found) {
  if (found.Icons.empty())
    return nullptr;
  const TAdvancedIcon &first = *found.Icons.front();
  if (found.FromModule) {
    int index = -1;
    int size = 0;
    SummarizeIcon(first, index, size);
    if (index < 0 && first.Images().Count() > 0)
      index = 0; // no image qualifies: the first stands for the icon
    return index >= 0 ? first.Images().Get(static_cast<std::uint16_t>(index)) : nullptr;
  }
  const TIconImage *best = nullptr;
  for (std::uint16_t k = 0; k < first.Images().Count(); ++k) {
    const TIconImage *image = first.Images().Get(k);
    if (!best || NearerLargeIconSize(*image, *best))
      best = image;
  }
  return best;
}

} // namespace

std::unique_ptr<TIconImage> LoadImageFromFile(const std::string &fileName, std::string *warning) {
  auto chosen = NamingTheFile(fileName, [&]() -> std::unique_ptr<TIconImage> {
    auto file = TMappedFile::Open(fileName);
    // A PNG file is one image, held as the PNG it is (a copy of its own).
    if (IsPngImage(file->Bytes())) {
      auto png = MakeImageFromPng(file->Bytes());
      file->CheckIntact();
      return png;
    }
    const TFileIcons found = ReadFileIcons(file);
    std::unique_ptr<TIconImage> taken;
    if (const TIconImage *image = chosenImage(found)) {
      taken = TIconImage::CreateCopy(*image);
      // The image joins a set that lives on: its bytes become its own.
      taken->Data = taken->Data.Owned();
    }
    file->CheckIntact();
    return taken;
  });
  if (!chosen)
    throw Exception("File " + fileName + " contains no icon image");
  if (warning)
    *warning = UnusualSizeWarning(*chosen);
  return chosen;
}

} // namespace tn
