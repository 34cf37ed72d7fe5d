#pragma once
// .ico files the window tests load: patterned images of given sizes, and
// solid ones whose colours a test can find again pixel by pixel.
#include <QColor>
#include <QString>
#include <utility>
#include <vector>

#include "support/testsupport.h"

namespace tn::test {

// An .ico file of square DIB images of the given sizes.
inline QString WriteIco(const TempDir &dir, const std::string &name, std::vector<int> sizes,
                        int bpp = 8) {
  std::vector<IcoImage> images;
  std::uint8_t seed = 1;
  for (int s : sizes)
    images.push_back(DibEntry(s, s, bpp, seed++));
  const std::string path = dir.file(name);
  WriteFile(path, MakeIco(images));
  return QString::fromStdString(path);
}

// A 32-bit DIB icon image of w x h pixels, each colour(x, y) (alpha from its
// top byte), AND mask clear.
template <class Colour> Bytes PaintedDib32(int w, int h, Colour colour) {
  Bytes b;
  append32(b, 40);
  append32(b, static_cast<std::uint32_t>(w));
  append32(b, static_cast<std::uint32_t>(2 * h));
  append16(b, 1);
  append16(b, 32);
  for (int i = 0; i < 6; ++i)
    append32(b, 0);
  for (int y = h - 1; y >= 0; --y) // rows bottom-up
    for (int x = 0; x < w; ++x)
      append32(b, colour(x, y));
  const int maskRow = ((w + 31) / 32) * 4;
  b.insert(b.end(), static_cast<std::size_t>(maskRow * h), 0);
  return b;
}

// One opaque colour.
inline Bytes SolidDib32(int w, int h, QRgb colour) {
  return PaintedDib32(w, h, [colour](int, int) { return colour | 0xFF000000u; });
}

// An .ico of solid square images, one colour each; a size of 256 or more is
// held as 0 in its entry, as the format wants.
inline QString WriteSolidIco(const TempDir &dir, const std::string &name,
                             std::vector<std::pair<int, QRgb>> images) {
  std::vector<IcoImage> entries;
  for (auto [size, colour] : images) {
    const auto side = static_cast<std::uint8_t>(size >= 256 ? 0 : size);
    entries.push_back({side, side, 0, 0, 1, 32, SolidDib32(size, size, colour)});
  }
  WriteFile(dir.file(name), MakeIco(entries));
  return QString::fromStdString(dir.file(name));
}

} // namespace tn::test
