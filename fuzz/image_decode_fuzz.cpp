// Decodes arbitrary bytes as one icon image (bitmap or PNG), at its own size
// and scaled, draws it, exports it as a bitmap and a PNG, and re-encodes the
// handle: nothing may crash, and an encoded handle must decode to the same
// picture. A PNG read without libpng must read as libpng reads it.
#include <cstdint>
#include <cstdlib>

#include "iconmodel/hiresicon.h"
#include "iconmodel/i2bconvert.h"
#include "imaging/canvas.h"
#include "imaging/commonpng.h"
#include "imaging/iconhandle.h"
#include "imaging/pngcodec.h"

namespace {

void samePicture(const tn::HICON &a, const tn::HICON &b) {
  if (!a || !b)
    std::abort();
  if (a.get()->Monochrome() != b.get()->Monochrome() ||
      a.get()->Mask.Pixels != b.get()->Mask.Pixels)
    std::abort();
  if (tn::IconToRgba(a).Pixels != tn::IconToRgba(b).Pixels)
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace tn;
  std::span<const std::uint8_t> bytes(data, size);
  // A PNG read without libpng reads as libpng reads it.
  if (TBitmapData common; DecodeCommonPng(bytes, kMaxIconSide, common)) {
    TBitmapData libpng;
    if (!DecodePngWithLibpng(bytes, kMaxIconSide, libpng) || libpng.Pixels != common.Pixels ||
        libpng.Width != common.Width || libpng.Height != common.Height)
      std::abort();
  }
  HICON own = CreateIconFromResourceEx(bytes, 0, 0);
  // A second, scaled decode at a size the input picks.
  const int cx = static_cast<int>(size % 41), cy = static_cast<int>((size / 41) % 37);
  HICON scaled = CreateIconFromResourceEx(bytes, cx, cy);
  if (!own) {
    if (scaled)
      std::abort(); // scaling never makes undecodable bytes decodable
    return 0;
  }
  if (!scaled)
    std::abort();

  TCanvas canvas(40, 40, 0);
  DrawIconEx(canvas, -3, 5, own, 0, 0);
  DrawIconEx(canvas, 7, -2, scaled, 0, 0);
  TCanvas opaque(24, 24, OpaquePixel(0x336699));
  DrawIconEx(opaque, 0, 0, own, 24, 24);

  THiResIcon icon;
  icon.SetHandle(own);
  if (icon.Width() != own.get()->IconWidth())
    std::abort();
  TBitmap bitmap;
  IconToBitmap(icon, 0x00FF00, bitmap);
  if (bitmap.Height() != own.get()->Mask.Height + 1)
    std::abort();
  (void)EncodeBitmap24(bitmap);

  // The round trips below are costly for large pictures; small ones cover
  // every path.
  if (static_cast<long>(own.get()->IconWidth()) * own.get()->IconHeight() > 128 * 128)
    return 0;
  auto png = EncodePng(IconToRgba(own));
  TBitmapData back;
  if (!DecodePng(png, kMaxIconSide, back) || back.Pixels != IconToRgba(own).Pixels)
    std::abort();

  auto encoded = EncodeIconImage(own);
  samePicture(own, CreateIconFromResourceEx(encoded, 0, 0));
  return 0;
}
