#pragma once
// Files shaped as an attacker would make them, small on disk but naming the
// same bytes over and over, and files to cut short while they are read.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/pe_builder.h"
#include "library/t16bitwriter.h"
#include "library/workspace.h"
#include "support/testsupport.h"

namespace tn::test {

// A 32-bit DIB icon image of about `bytes` bytes (a square 32-bit picture).
inline Bytes LargeDibImage(std::size_t bytes) {
  int side = 1;
  while (static_cast<std::size_t>(side + 1) * static_cast<std::size_t>(side + 1) * 4 < bytes)
    ++side;
  return MakeDibImage(side, side, 32, 7);
}

// A PE module with one group whose `entries` entries all name RT_ICON 1,
// an image of about imageBytes bytes: the file holds the image once.
inline Bytes SharedImagePe(int entries, std::size_t imageBytes) {
  const Bytes image = LargeDibImage(imageBytes);
  std::vector<GroupEntry> group(static_cast<std::size_t>(entries),
                                GroupEntry{32, 32, static_cast<std::uint32_t>(image.size()), 1});
  PeSpec spec;
  spec.resources = {{TResName(RT_ICON), TResName(1), 0, image},
                    {TResName(RT_GROUP_ICON), TResName(1), 0, MakeGroup(group)}};
  return BuildPe(spec).bytes;
}

// An .ico file whose `entries` directory entries all point at one image of
// about imageBytes bytes.
inline Bytes SharedImageIco(int entries, std::size_t imageBytes) {
  const Bytes image = LargeDibImage(imageBytes);
  Bytes b;
  append16(b, 0);
  append16(b, 1);
  append16(b, static_cast<std::uint16_t>(entries));
  const auto offset = static_cast<std::uint32_t>(6 + 16 * static_cast<std::size_t>(entries));
  for (int i = 0; i < entries; ++i) {
    b.insert(b.end(), {32, 32, 0, 0});
    append16(b, 1);
    append16(b, 32);
    append32(b, static_cast<std::uint32_t>(image.size()));
    append32(b, offset);
  }
  b.insert(b.end(), image.begin(), image.end());
  return b;
}

// A PE module of `icons` groups, each naming an image of its own of about
// imageBytes bytes, so that its images span many pages.
inline Bytes ManyImagesPe(int icons, std::size_t imageBytes) {
  PeSpec spec;
  for (int i = 1; i <= icons; ++i) {
    Bytes image = LargeDibImage(imageBytes);
    image.back() = static_cast<std::uint8_t>(i);
    const auto id = static_cast<std::uint16_t>(i);
    spec.resources.push_back({TResName(RT_GROUP_ICON), TResName(id), 0,
                              MakeGroup({{32, 32, static_cast<std::uint32_t>(image.size()), id}})});
    spec.resources.push_back({TResName(RT_ICON), TResName(id), 0, std::move(image)});
  }
  return BuildPe(spec).bytes;
}

// A set of one-image icons, one per image, as a library writer takes it.
inline std::unique_ptr<TIconLibrary> OneImageIcons(std::vector<Bytes> images) {
  auto set = std::make_unique<TIconLibrary>();
  for (Bytes &bytes : images) {
    auto image = std::make_unique<TIconImage>();
    image->Data = std::move(bytes);
    image->BytesInRes = static_cast<std::uint32_t>(image->Data.size());
    image->Width = image->Height = 32;
    image->BitCount = 32;
    auto icon = std::make_unique<TAdvancedIcon>();
    icon->Images().Add(std::move(image));
    set->Icons().AddIcon("", std::move(icon));
  }
  return set;
}

// An icon library and an .ico file of `count` images of about imageBytes
// bytes each, so that their images span many pages.
inline Bytes ManyImagesIcl(int count, std::size_t imageBytes) {
  return T16BitWriter(*OneImageIcons(std::vector<Bytes>(static_cast<std::size_t>(count),
                                                        LargeDibImage(imageBytes))))
      .Build();
}
inline Bytes ManyImagesIco(int count, std::size_t imageBytes) {
  return MakeIco(std::vector<IcoImage>(static_cast<std::size_t>(count),
                                       IcoImage{32, 32, 0, 0, 1, 32, LargeDibImage(imageBytes)}));
}

// An icon library of `icons` one-image icons whose RT_ICON entries all name
// the bytes of the first image, of about imageBytes bytes.
inline Bytes SharedImageIcl(int icons, std::size_t imageBytes) {
  std::vector<Bytes> images(static_cast<std::size_t>(icons), MakeDibImage(1, 1, 1));
  images[0] = LargeDibImage(imageBytes);
  Bytes icl = T16BitWriter(*OneImageIcons(std::move(images))).Build();
  // The resource table: alignment shift, the RT_GROUP_ICON block (8-byte
  // header, 12 bytes per entry), then the RT_ICON block; each entry starts
  // with its 16-bit offset and length.
  const std::size_t table = 0xC0;
  const std::size_t iconEntries = table + 2 + 8 + 12 * static_cast<std::size_t>(icons) + 8;
  for (int j = 1; j < icons; ++j)
    std::copy_n(icl.begin() + static_cast<long>(iconEntries), 4,
                icl.begin() + static_cast<long>(iconEntries + 12 * static_cast<std::size_t>(j)));
  return icl;
}

// Both ways a set holds its bytes: views of its files, copies of its own.
inline constexpr TByteHolding kHoldings[] = {TByteHolding::FileViews, TByteHolding::OwnCopies};

// A file written into a folder of its own, and a workspace holding bytes
// one way, to load it into.
struct TLoadCase {
  TempDir dir;
  std::string path;
  TWorkspace ws;

  TLoadCase(const std::string &name, const Bytes &bytes, TByteHolding holding)
      : path(dir.file(name)) {
    WriteFile(path, bytes);
    ws.SetByteHolding(holding);
  }
};

} // namespace tn::test
