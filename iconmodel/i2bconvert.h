#pragma once
// One icon image as a bitmap: transparent pixels and one extra row below in
// a chosen colour; and the image as a PNG with its transparency.
#include <cstdint>
#include <string>
#include <vector>

#include "iconmodel/hiresicon.h"
#include "imaging/canvas.h"

namespace tn {

// Fills bitmap (owned by the caller) from icon: the mask's size plus one
// row, the icon drawn at its own size, every transparent pixel and the last
// row in color. An icon without handle leaves the bitmap unchanged.
void IconToBitmap(const TIcon &icon, TColor color, TBitmap &bitmap);

// The bitmap as a 24-bit .bmp file image (rows bottom-up, padded to 4
// bytes), so every colour comes out exactly.
std::vector<std::uint8_t> EncodeBitmap24(const TBitmap &bitmap);
// Writes it as WriteFileAtomic saves a file. "Bitmap image is not
// valid" for an empty bitmap, and no file is made.
void SaveBitmapToFile(const TBitmap &bitmap, const std::string &fileName);

// The picture of a handle as straight 0xAARRGGBB pixels: alpha icons keep
// their alpha (fully transparent pixels become 0); otherwise opaque where the mask is black and
// transparent (0) where it is white. Empty for an empty handle.
TBitmapData IconToRgba(const HICON &icon);
// An image's picture at its own size, as IconToRgba gives it. "Icon image
// is not valid" when its bytes do not decode.
TBitmapData ImageToRgba(const TIconImage &image);
// An image at its own size as an 8-bit RGBA PNG. "Icon image is not valid"
// when its bytes do not decode (and the Save functions make no file).
std::vector<std::uint8_t> EncodeImageAsPng(const TIconImage &image);
void SaveImageAsPng(const TIconImage &image, const std::string &fileName);
// An image drawn through its icon object as a bitmap whose transparent
// pixels and extra row take color. "Icon image is not valid" when the image
// makes no handle.
std::vector<std::uint8_t> EncodeImageAsBitmap(const TIconImage &image, TColor color);
void SaveImageAsBitmap(const TIconImage &image, TColor color, const std::string &fileName);

} // namespace tn
