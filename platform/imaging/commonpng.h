#pragma once
// The PNG that icons almost always hold (8-bit RGBA or RGB, not
// interlaced), read and written with libdeflate, which inflates and
// deflates several times faster than zlib. libpng stays the reader of
// every other PNG and has the last word on every doubtful one.
#include <cstdint>
#include <span>
#include <vector>

#include "imaging/iconhandle.h"

namespace tn {

// Decodes bytes into straight 0xAARRGGBB pixels when they are such a PNG
// and nothing in them could make libpng refuse them or read them
// otherwise: the chunks before the image data ancillary (no tRNS) and
// within libpng's limits, the data's chunks whole with their CRCs right,
// one zlib stream with a 32 KB window giving exactly the rows, every
// filter type known. False leaves the bytes to libpng, and `out` as it
// was. Sides over maxSide are refused as libpng refuses them.
bool DecodeCommonPng(std::span<const std::uint8_t> bytes, int maxSide, TBitmapData &out);

// Encodes straight 0xAARRGGBB pixels as an 8-bit RGBA PNG, every row with
// the Paeth filter, deflated at libdeflate's fastest level.
std::vector<std::uint8_t> EncodeFastPng(const TBitmapData &image);

} // namespace tn
