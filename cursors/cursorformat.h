#pragma once
// On-disk layouts of cursors: .cur files, the cursor resources of modules and
// animated cursors (.ani). Little-endian throughout.
//
// .cur file: the .ico layout (iconmodel/icontypes.h) with ResType 2; in each
// 16-byte entry the Planes and BitCount words hold the hotspot:
//   0  u8  Width      0 = 256
//   1  u8  Height     0 = 256
//   2  u8  ColorCount
//   3  u8  Reserved
//   4  u16 XHotspot
//   6  u16 YHotspot
//   8  u32 BytesInRes
//   12 u32 ImageOffset  from the start of the file
//
// RT_GROUP_CURSOR (12): the 6-byte directory (0, 2, Count), then Count
// 14-byte entries:
//   0  u16 Width      in pixels
//   2  u16 Height     twice the height for bitmaps (colour and mask rows);
//                     not every tool doubles it, so the image's header decides
//   4  u16 Planes
//   6  u16 BitCount
//   8  u32 BytesInRes the RT_CURSOR resource's size, hotspot included
//   12 u16 ID         the RT_CURSOR resource
// RT_CURSOR (1): u16 XHotspot, u16 YHotspot, then the image (a bitmap with
// its AND mask, or a PNG).
//
// .ani file (and RT_ANICURSOR 21 / RT_ANIICON 22 resources): RIFF chunks,
// each a 4-byte id, a u32 size and the data, padded to an even length.
//   "RIFF" size "ACON", then chunks:
//   "anih" 36 bytes:
//     0  u32 cbSize     36
//     4  u32 nFrames    frames in LIST fram
//     8  u32 nSteps     steps of the animation
//     12 u32 iWidth     (frames that are raw bitmaps only)
//     16 u32 iHeight
//     20 u32 iBitCount
//     24 u32 nPlanes
//     28 u32 iDispRate  jiffies (1/60 s) per step, without a rate chunk
//     32 u32 bfAttributes  bit 0: frames are .ico/.cur data; bit 1: seq chunk
//   "rate" nSteps u32: jiffies of each step (optional)
//   "seq " nSteps u32: the frame of each step (optional; else step i shows
//                      frame i)
//   "LIST" size "fram", then nFrames "icon" chunks, each an .ico or .cur file
//   "LIST" size "INFO" (title and artist; skipped)
#include <array>
#include <cstddef>
#include <cstdint>

namespace tn::cur {

inline constexpr std::uint16_t kCurType = 2;

inline constexpr std::uint16_t RT_CURSOR = 1;
inline constexpr std::uint16_t RT_GROUP_CURSOR = 12;
inline constexpr std::uint16_t RT_ANICURSOR = 21;
inline constexpr std::uint16_t RT_ANIICON = 22;

// .cur entry fields (16 bytes).
inline constexpr std::size_t kFileEntrySize = 16;
inline constexpr std::size_t kEntryWidth = 0;
inline constexpr std::size_t kEntryHeight = 1;
inline constexpr std::size_t kEntryColorCount = 2;
inline constexpr std::size_t kEntryReserved = 3;
inline constexpr std::size_t kEntryXHotspot = 4;
inline constexpr std::size_t kEntryYHotspot = 6;
inline constexpr std::size_t kEntryBytesInRes = 8;
inline constexpr std::size_t kEntryImageOffset = 12;

// RT_GROUP_CURSOR entry fields (14 bytes).
inline constexpr std::size_t kGroupEntrySize = 14;
inline constexpr std::size_t kGroupWidth = 0;
inline constexpr std::size_t kGroupHeight = 2;
inline constexpr std::size_t kGroupPlanes = 4;
inline constexpr std::size_t kGroupBitCount = 6;
inline constexpr std::size_t kGroupBytesInRes = 8;
inline constexpr std::size_t kGroupId = 12;

// RT_CURSOR: the hotspot before the image.
inline constexpr std::size_t kLocalHeaderSize = 4;

// RIFF.
using FourCC = std::array<char, 4>;
inline constexpr FourCC kRiff = {'R', 'I', 'F', 'F'};
inline constexpr FourCC kAcon = {'A', 'C', 'O', 'N'};
inline constexpr FourCC kList = {'L', 'I', 'S', 'T'};
inline constexpr FourCC kFram = {'f', 'r', 'a', 'm'};
inline constexpr FourCC kIcon = {'i', 'c', 'o', 'n'};
inline constexpr FourCC kAnih = {'a', 'n', 'i', 'h'};
inline constexpr FourCC kRate = {'r', 'a', 't', 'e'};
inline constexpr FourCC kSeq = {'s', 'e', 'q', ' '};
inline constexpr std::size_t kChunkHeaderSize = 8; // id, size
inline constexpr std::size_t kRiffHeaderSize = 12; // "RIFF", size, form type

inline constexpr std::size_t kAnihSize = 36;
inline constexpr std::size_t kAnihFrames = 4;
inline constexpr std::size_t kAnihSteps = 8;
inline constexpr std::size_t kAnihRate = 28;
inline constexpr std::size_t kAnihFlags = 32;
inline constexpr std::uint32_t kAfIcon = 1;
inline constexpr std::uint32_t kAfSequence = 2;

// No animation needs more: a step is a jiffy at least, and 65535 of them
// run for 18 minutes.
inline constexpr std::uint32_t kMaxFrames = 65535;
inline constexpr std::uint32_t kMaxSteps = 65535;
// A chunk list is walked at most this deep (LIST inside LIST).
inline constexpr int kMaxListDepth = 4;

} // namespace tn::cur
