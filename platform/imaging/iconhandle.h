#pragma once
// Icon handles: the stand-in for HICON. A handle owns (shares, immutably) the
// decoded colour bitmap and mask; copies are cheap duplicates, and the pixels
// go when the last copy goes.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tn {

// Pixels top-down, 0xAARRGGBB in native-endian words.
struct TBitmapData {
  int Width = 0;
  int Height = 0;
  std::uint16_t BitsPixel = 32; // 1 for masks, as GetObject reports it
  std::vector<std::uint32_t> Pixels;

  bool Empty() const { return Width <= 0 || Height <= 0; }
};

// What an icon handle holds, as the icon creation of the platform makes it:
// - colour icons: Color is the XOR image (W x H) and Mask the AND mask (W x H);
// - monochrome icons (a 1-bit image with a black-then-white colour table):
//   Color is empty and Mask is W x 2H, the AND mask above the XOR bits;
// - alpha icons (32-bit images with some non-zero alpha, and PNG images):
//   HasAlpha is set and the A byte of Color is straight (not premultiplied)
//   alpha. Otherwise the A byte of Color means nothing and the mask decides.
// Mask pixels are kMaskTransparent (white) or kMaskOpaque (black).
struct TIconData {
  TBitmapData Color;
  TBitmapData Mask;
  bool HasAlpha = false;

  bool Monochrome() const { return Color.Empty(); }
  int IconWidth() const { return Mask.Width; }
  int IconHeight() const { return Monochrome() ? Mask.Height / 2 : Mask.Height; }
};

inline constexpr std::uint32_t kMaskTransparent = 0xFFFFFFFFu;
inline constexpr std::uint32_t kMaskOpaque = 0xFF000000u;

class HICON final {
public:
  HICON() = default;
  explicit HICON(std::shared_ptr<const TIconData> data) : data_(std::move(data)) {}
  explicit operator bool() const { return data_ != nullptr; }
  const TIconData *get() const { return data_.get(); }
  const std::shared_ptr<const TIconData> &shared() const { return data_; }
  void reset() { data_.reset(); }

private:
  std::shared_ptr<const TIconData> data_;
};

// A bitmap handed out by GetIconInfo; shares the icon's pixels.
class HBITMAP final {
public:
  HBITMAP() = default;
  explicit HBITMAP(std::shared_ptr<const TBitmapData> data) : data_(std::move(data)) {}
  explicit operator bool() const { return data_ != nullptr; }
  const TBitmapData *get() const { return data_.get(); }
  void reset() { data_.reset(); }

private:
  std::shared_ptr<const TBitmapData> data_;
};

// Sides larger than this are refused before anything is allocated; Windows
// itself makes no icons beyond a few hundred pixels.
inline constexpr int kMaxIconSide = 1024;

// Decodes icon image bytes as Windows accepts them: a BITMAPINFOHEADER (40
// bytes, or the V4/V5 headers, or the 12-byte core header) with colour table,
// XOR bits and AND mask, at 1, 4, 8, 16, 24 or 32 bits (BI_RGB, BI_BITFIELDS),
// or a PNG image. cx/cy scale the result (nearest neighbour); 0 keeps the
// image's own width or height. An empty handle when the bytes cannot be
// decoded; nothing outside `bytes` is ever read.
HICON CreateIconFromResourceEx(std::span<const std::uint8_t> bytes, int cx, int cy);
HICON CopyIcon(const HICON &icon);
void DestroyIcon(HICON &icon);

struct ICONINFO {
  bool fIcon = true;
  int xHotspot = 0;
  int yHotspot = 0;
  HBITMAP hbmMask;
  HBITMAP hbmColor; // empty for a monochrome icon
};
// False (and info untouched) for an empty handle.
bool GetIconInfo(const HICON &icon, ICONINFO &info);

// The 24-byte BITMAP description.
struct BITMAP {
  std::int32_t bmType = 0;
  std::int32_t bmWidth = 0;
  std::int32_t bmHeight = 0;
  std::int32_t bmWidthBytes = 0;
  std::uint16_t bmPlanes = 0;
  std::uint16_t bmBitsPixel = 0;
  void *bmBits = nullptr;
};
// False for an empty bitmap (the colour bitmap of a monochrome icon).
bool GetObject(const HBITMAP &bitmap, BITMAP &out);
void DeleteObject(HBITMAP &bitmap);

// Colours are 0x00RRGGBB; CLR_INVALID for a pixel outside the bitmap.
using TColor = std::uint32_t;
inline constexpr TColor CLR_INVALID = 0xFFFFFFFFu;
TColor GetPixel(const HBITMAP &bitmap, int x, int y);

enum SystemMetric { SM_CXICON = 11, SM_CYICON = 12 };
// The large-icon size: 32 x 32.
int GetSystemMetrics(SystemMetric metric);

} // namespace tn
