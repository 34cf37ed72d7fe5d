/*
 * Works out what a cursor image is (its sides, bit depth and format), writes cursors back out as
 * files and turns jiffies into milliseconds. The image's own header is asked first, and the stored
 * directory sides serve only when it gives nothing usable. WriteTo chooses the form: an animation
 * goes out as its stored bytes, while a static cursor has its directory rebuilt from its first
 * frame. FileBytes runs the same path into memory.
 */
#include "cursors/cursor.h"

#include <algorithm>
#include <array>

#include "cursors/cursorformat.h"
#include "iconmodel/icontypes.h"

namespace tn {

int TCursorImage::PixelWidth() const {
  const auto header = Header();
  // A width of zero or above kMaxShownSide counts as no answer, so the stored byte decides. That
  // byte cannot hold 256, which is why 0 stands for it.
  if (header && header->Width > 0 && header->Width <= TIconImage::kMaxShownSide)
    return static_cast<int>(header->Width);
  return Width == 0 ? 256 : Width;
}

int TCursorImage::PixelHeight() const {
  const auto header = Header();
  if (header && header->Height > 0 && header->Height <= TIconImage::kMaxShownSide)
    return static_cast<int>(header->Height);
  return Height == 0 ? 256 : Height;
}

int TCursorImage::BitDepth() const {
  const auto header = Header();
  return header ? static_cast<int>(header->BitDepth) : 0;
}

const char *TCursorImage::FormatName() const {
  const auto header = Header();
  return header && header->Format == TImageFormat::Png ? "png" : "bmp";
}

void WriteCurFile(const TCursorFrame &frame, TByteSink &sink) {
  const auto n = static_cast<std::uint16_t>(frame.Images.size());
  std::vector<std::uint8_t> dir(TIconDir::kSize + std::size_t{cur::kFileEntrySize} * n);
  const auto head = TIconDir{0, cur::kCurType, n}.Encode();
  std::copy(head.begin(), head.end(), dir.begin());
  // The images follow the directory packed in entry order; the hotspot
  // takes the planes and bit-count words.
  auto offset = static_cast<std::uint32_t>(dir.size());
  // Each offset is the directory's size plus the images before it. With two images the directory
  // takes 6 + 2 * 16 = 38 bytes, so the first image starts at 38 and, if 100 bytes long, puts the
  // second at 138.
  for (std::uint16_t i = 0; i < n; ++i) {
    const TCursorImage &image = frame.Images[i];
    TIconEntryInfo info{image.Width,
                        image.Height,
                        image.ColorCount,
                        0,
                        image.XHotspot,
                        image.YHotspot,
                        static_cast<std::uint32_t>(image.Data.size())};
    const auto raw = TIconDirEntry{info, offset}.Encode();
    std::copy(raw.begin(), raw.end(), dir.begin() + TIconDir::kSize + cur::kFileEntrySize * i);
    offset += info.BytesInRes;
  }
  sink.Write(dir);
  for (const TCursorImage &image : frame.Images)
    sink.Write(image.Data.bytes());
  sink.Flush();
}

void TCursor::WriteTo(TByteSink &sink) const {
  if (Kind == TCursorKind::Ani) {
    sink.Write(Stored.bytes());
    sink.Flush();
    return;
  }
  if (!Frames.empty())
    WriteCurFile(Frames.front(), sink);
}

std::vector<std::uint8_t> TCursor::FileBytes() const {
  TMemorySink sink;
  WriteTo(sink);
  return sink.TakeBytes();
}

std::uint32_t JiffiesToMilliseconds(std::uint32_t jiffies) {
  // Adding half the divisor rounds to the nearest: 1 jiffy gives 1030 / 60 = 17 ms. The product
  // needs 64 bits, and a result too large for the return type is capped at UINT32_MAX.
  const std::uint64_t ms = (std::uint64_t{jiffies} * 1000 + 30) / 60;
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(ms, UINT32_MAX));
}

} // namespace tn
