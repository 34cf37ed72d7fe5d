// Icon creation from image bytes, as Windows does it for icon resources:
// a DIB (the records are in imaging/dibformat.h) or a PNG image.
#include <algorithm>
#include <array>
#include <bit>
#include <new>

#include "imaging/dibformat.h"
#include "imaging/iconhandle.h"
#include "imaging/pngcodec.h"
#include "io/bytereader.h"

namespace tn {

namespace {

using dib::BI_BITFIELDS;
using dib::BI_RGB;
constexpr std::uint32_t kMaxColourTable = 256;

struct Channel {
  std::uint32_t mask = 0;
  std::uint32_t shift = 0;
  std::uint32_t max = 0;

  static Channel From(std::uint32_t mask) {
    if (mask == 0)
      return {};
    auto shift = static_cast<std::uint32_t>(std::countr_zero(mask));
    return {mask, shift, mask >> shift};
  }
  // Scaled to 8 bits as other readers do (v * 255 / max, truncated).
  std::uint32_t Get(std::uint32_t px) const {
    if (max == 0)
      return 0;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>((px & mask) >> shift) * 255 / max);
  }
};

class DibImage {
public:
  // False when the header is not one Windows makes icons of.
  bool Parse(ByteReader r);

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Monochrome() const { return monochrome_; }
  bool HasMask() const { return hasMask_; }
  // Any non-zero alpha among the 32-bit pixels.
  bool AnyAlpha() const;

  // One row of colour pixels (y counted from the top), 0xAARRGGBB; A is 0xFF
  // below 32 bits.
  void ColourRow(int y, std::uint32_t *out) const;
  // One row of the AND mask as mask pixels.
  void MaskRow(int y, std::uint32_t *out) const;
  // One row of XOR bits as mask pixels (white where set); monochrome only.
  void XorBitsRow(int y, std::uint32_t *out) const;

private:
  const std::uint8_t *xorRow(int y) const {
    return bytes_.data() + xorOffset_ + static_cast<std::size_t>(height_ - 1 - y) * xorStride_;
  }
  std::uint32_t pixel32(const std::uint8_t *p) const {
    std::uint32_t v = ByteReader::load32(p);
    if (!bitfields_)
      return v;
    return (alpha_.Get(v) << 24) | (red_.Get(v) << 16) | (green_.Get(v) << 8) | blue_.Get(v);
  }

  std::span<const std::uint8_t> bytes_;
  int width_ = 0;
  int height_ = 0;
  int bits_ = 0;
  bool bitfields_ = false;
  bool monochrome_ = false;
  bool hasMask_ = false;
  std::size_t xorOffset_ = 0;
  std::size_t xorStride_ = 0;
  std::size_t andOffset_ = 0;
  std::size_t andStride_ = 0;
  Channel red_, green_, blue_, alpha_;
  std::array<std::uint32_t, kMaxColourTable> palette_{};
};

bool DibImage::Parse(ByteReader r) {
  const std::uint32_t headerSize = r.u32(dib::kBiSize);
  std::int64_t w = 0, h = 0;
  std::uint32_t compression = BI_RGB, clrUsed = 0;
  std::size_t entrySize = dib::kRgbQuadSize;
  if (headerSize == dib::kCoreHeaderSize) {
    r.slice(0, dib::kCoreHeaderSize);
    w = r.u16(dib::kBcWidth);
    h = r.u16(dib::kBcHeight);
    bits_ = r.u16(dib::kBcBitCount);
    entrySize = dib::kRgbTripleSize;
  } else if (headerSize == dib::kInfoHeaderSize || headerSize == dib::kRgbMasksHeaderSize ||
             headerSize == dib::kAlphaMaskHeaderSize || headerSize == dib::kV4HeaderSize ||
             headerSize == dib::kV5HeaderSize) {
    r.slice(0, headerSize);
    w = r.i32(dib::kBiWidth);
    h = r.i32(dib::kBiHeight);
    bits_ = r.u16(dib::kBiBitCount);
    compression = r.u32(dib::kBiCompression);
    clrUsed = r.u32(dib::kBiClrUsed);
  } else {
    return false;
  }
  // Top-down (negative) heights make no icon; neither do empty ones. The
  // side cap comes before any size is computed or allocated.
  if (w <= 0 || h < 2 || w > kMaxIconSide || h / 2 > kMaxIconSide)
    return false;
  width_ = static_cast<int>(w);
  height_ = static_cast<int>(h / 2);
  if (bits_ != 1 && bits_ != 4 && bits_ != 8 && bits_ != 16 && bits_ != 24 && bits_ != 32)
    return false;
  if (compression != BI_RGB && compression != BI_BITFIELDS)
    return false;
  bitfields_ = compression == BI_BITFIELDS;
  if (bitfields_ && bits_ != 16 && bits_ != 32)
    return false;

  std::size_t tableOffset = headerSize;
  if (bitfields_) {
    // A 40-byte header keeps its three masks right after it, where the
    // longer headers hold them.
    if (headerSize == dib::kInfoHeaderSize)
      tableOffset += dib::kBitfieldsSize;
    red_ = Channel::From(r.u32(dib::kBiRedMask));
    green_ = Channel::From(r.u32(dib::kBiGreenMask));
    blue_ = Channel::From(r.u32(dib::kBiBlueMask));
    std::uint32_t alphaMask =
        headerSize >= dib::kAlphaMaskHeaderSize ? r.u32(dib::kBiAlphaMask) : 0;
    if (alphaMask == 0 && bits_ == 32 &&
        ((red_.mask | green_.mask | blue_.mask) & 0xFF000000u) == 0)
      alphaMask = 0xFF000000u;
    alpha_ = Channel::From(alphaMask);
  } else if (bits_ == 16) {
    bitfields_ = true; // 5-5-5
    red_ = Channel::From(0x7C00);
    green_ = Channel::From(0x03E0);
    blue_ = Channel::From(0x001F);
  }

  std::uint32_t colours =
      clrUsed != 0 ? std::min(clrUsed, kMaxColourTable) : (bits_ <= 8 ? 1u << bits_ : 0u);
  auto table = r.slice(tableOffset, colours * entrySize);
  if (bits_ <= 8) {
    const std::uint32_t used = std::min(colours, 1u << bits_);
    for (std::uint32_t i = 0; i < used; ++i) {
      const std::uint8_t *q = table.data() + i * entrySize;
      palette_[i] = 0xFF000000u | (static_cast<std::uint32_t>(q[2]) << 16) |
                    (static_cast<std::uint32_t>(q[1]) << 8) | q[0];
    }
    // Windows makes a monochrome icon of a 1-bit image whose table is
    // black, then white; any other 1-bit image is a colour icon.
    monochrome_ = bits_ == 1 && used == 2 && (palette_[0] & 0xFFFFFF) == 0 &&
                  (palette_[1] & 0xFFFFFF) == 0xFFFFFF;
  }

  bytes_ = r.bytes();
  xorOffset_ = tableOffset + table.size();
  xorStride_ = dib::RowStride(static_cast<std::size_t>(width_), static_cast<std::size_t>(bits_));
  const std::size_t xorSize = xorStride_ * static_cast<std::size_t>(height_);
  if (!r.has(xorOffset_, xorSize))
    return false;
  andOffset_ = xorOffset_ + xorSize;
  andStride_ = dib::RowStride(static_cast<std::size_t>(width_), 1);
  hasMask_ = r.has(andOffset_, andStride_ * static_cast<std::size_t>(height_));
  // Only a 32-bit image can do without its mask: the alpha stands in for it.
  return hasMask_ || bits_ == 32;
}

bool DibImage::AnyAlpha() const {
  if (bits_ != 32)
    return false;
  for (int y = 0; y < height_; ++y) {
    const std::uint8_t *p = xorRow(y);
    for (int x = 0; x < width_; ++x, p += 4)
      if ((pixel32(p) >> 24) != 0)
        return true;
  }
  return false;
}

void DibImage::ColourRow(int y, std::uint32_t *out) const {
  const std::uint8_t *p = xorRow(y);
  const auto w = static_cast<std::size_t>(width_);
  switch (bits_) {
  case 1:
    for (std::size_t x = 0; x < w; ++x)
      out[x] = palette_[(p[x >> 3] >> (7 - (x & 7))) & 1];
    break;
  case 4:
    for (std::size_t x = 0; x < w; ++x)
      out[x] = palette_[(p[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
    break;
  case 8:
    for (std::size_t x = 0; x < w; ++x)
      out[x] = palette_[p[x]];
    break;
  case 16:
    for (std::size_t x = 0; x < w; ++x) {
      std::uint32_t v = ByteReader::load16(p + 2 * x);
      out[x] = 0xFF000000u | (red_.Get(v) << 16) | (green_.Get(v) << 8) | blue_.Get(v);
    }
    break;
  case 24:
    for (std::size_t x = 0; x < w; ++x, p += 3)
      out[x] = 0xFF000000u | (static_cast<std::uint32_t>(p[2]) << 16) |
               (static_cast<std::uint32_t>(p[1]) << 8) | p[0];
    break;
  default: // 32
    for (std::size_t x = 0; x < w; ++x, p += 4)
      out[x] = pixel32(p);
    break;
  }
}

void DibImage::MaskRow(int y, std::uint32_t *out) const {
  const std::uint8_t *p =
      bytes_.data() + andOffset_ + static_cast<std::size_t>(height_ - 1 - y) * andStride_;
  for (std::size_t x = 0; x < static_cast<std::size_t>(width_); ++x)
    out[x] = ((p[x >> 3] >> (7 - (x & 7))) & 1) ? kMaskTransparent : kMaskOpaque;
}

void DibImage::XorBitsRow(int y, std::uint32_t *out) const {
  const std::uint8_t *p = xorRow(y);
  for (std::size_t x = 0; x < static_cast<std::size_t>(width_); ++x)
    out[x] = ((p[x >> 3] >> (7 - (x & 7))) & 1) ? kMaskTransparent : kMaskOpaque;
}

// Nearest-neighbour source index of each target index (pixel centres).
std::vector<int> sampleTable(int from, int to) {
  std::vector<int> table(static_cast<std::size_t>(to));
  for (int i = 0; i < to; ++i)
    table[static_cast<std::size_t>(i)] =
        static_cast<int>((static_cast<std::int64_t>(2 * i + 1) * from) / (2 * to));
  return table;
}

// Fills a target bitmap of tw x th rows from source rows of sw pixels made
// by rowFn(sourceY, buffer); each source row is made once per run of target
// rows that use it, and straight into the target when sizes agree.
template <typename RowFn>
void fillScaled(TBitmapData &target, int rowOffset, int tw, int th, int sw, int sh, RowFn rowFn) {
  std::uint32_t *base = target.Pixels.data() + static_cast<std::size_t>(rowOffset) * tw;
  if (tw == sw && th == sh) {
    for (int y = 0; y < th; ++y)
      rowFn(y, base + static_cast<std::size_t>(y) * tw);
    return;
  }
  auto xs = sampleTable(sw, tw);
  auto ys = sampleTable(sh, th);
  std::vector<std::uint32_t> row(static_cast<std::size_t>(sw));
  int made = -1;
  for (int y = 0; y < th; ++y) {
    int sy = ys[static_cast<std::size_t>(y)];
    if (sy != made) {
      rowFn(sy, row.data());
      made = sy;
    }
    std::uint32_t *out = base + static_cast<std::size_t>(y) * tw;
    for (int x = 0; x < tw; ++x)
      out[x] = row[static_cast<std::size_t>(xs[static_cast<std::size_t>(x)])];
  }
}

void allocate(TBitmapData &b, int w, int h, std::uint16_t bitsPixel) {
  b.Width = w;
  b.Height = h;
  b.BitsPixel = bitsPixel;
  b.Pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
}

// Transparent wherever the colour's alpha is 0; Mask sized as Color.
void maskFromAlpha(TIconData &icon) {
  for (std::size_t i = 0; i < icon.Mask.Pixels.size(); ++i)
    icon.Mask.Pixels[i] = (icon.Color.Pixels[i] >> 24) == 0 ? kMaskTransparent : kMaskOpaque;
}

std::shared_ptr<TIconData> decodeDib(ByteReader r, int cx, int cy) {
  DibImage dib;
  if (!dib.Parse(r))
    return nullptr;
  const int sw = dib.Width(), sh = dib.Height();
  const int tw = cx != 0 ? cx : sw, th = cy != 0 ? cy : sh;
  auto icon = std::make_shared<TIconData>();
  if (dib.Monochrome()) {
    allocate(icon->Mask, tw, 2 * th, 1);
    fillScaled(icon->Mask, 0, tw, th, sw, sh, [&](int y, std::uint32_t *o) { dib.MaskRow(y, o); });
    fillScaled(icon->Mask, th, tw, th, sw, sh,
               [&](int y, std::uint32_t *o) { dib.XorBitsRow(y, o); });
    return icon;
  }
  allocate(icon->Color, tw, th, 32);
  allocate(icon->Mask, tw, th, 1);
  fillScaled(icon->Color, 0, tw, th, sw, sh, [&](int y, std::uint32_t *o) { dib.ColourRow(y, o); });
  // A 32-bit image whose alpha is all zero is drawn through its mask, as
  // Windows does; one with alpha blends.
  icon->HasAlpha = dib.AnyAlpha();
  if (dib.HasMask()) {
    fillScaled(icon->Mask, 0, tw, th, sw, sh, [&](int y, std::uint32_t *o) { dib.MaskRow(y, o); });
  } else if (icon->HasAlpha) {
    maskFromAlpha(*icon);
  } else {
    std::fill(icon->Mask.Pixels.begin(), icon->Mask.Pixels.end(), kMaskOpaque);
  }
  return icon;
}

std::shared_ptr<TIconData> decodePng(std::span<const std::uint8_t> bytes, int cx, int cy) {
  TBitmapData image;
  if (!DecodePng(bytes, kMaxIconSide, image))
    return nullptr;
  const int sw = image.Width, sh = image.Height;
  const int tw = cx != 0 ? cx : sw, th = cy != 0 ? cy : sh;
  auto icon = std::make_shared<TIconData>();
  icon->HasAlpha = true;
  if (tw == sw && th == sh) {
    icon->Color = std::move(image);
  } else {
    allocate(icon->Color, tw, th, 32);
    fillScaled(icon->Color, 0, tw, th, sw, sh, [&](int y, std::uint32_t *o) {
      std::copy_n(image.Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(sw),
                  sw, o);
    });
  }
  icon->Color.BitsPixel = 32;
  allocate(icon->Mask, tw, th, 1);
  maskFromAlpha(*icon);
  return icon;
}

} // namespace

HICON CreateIconFromResourceEx(std::span<const std::uint8_t> bytes, int cx, int cy) {
  if (cx < 0 || cy < 0 || cx > kMaxIconSide || cy > kMaxIconSide)
    return {};
  try {
    auto icon = IsPngImage(bytes) ? decodePng(bytes, cx, cy) : decodeDib(ByteReader(bytes), cx, cy);
    return icon ? HICON(std::move(icon)) : HICON();
  } catch (const EReadError &) {
    return {}; // the header or table ends early
  } catch (const std::bad_alloc &) {
    return {};
  }
}

HICON CopyIcon(const HICON &icon) { return icon; }

void DestroyIcon(HICON &icon) { icon.reset(); }

bool GetIconInfo(const HICON &icon, ICONINFO &info) {
  if (!icon)
    return false;
  const auto &data = icon.shared();
  info = ICONINFO{};
  // The bitmaps share the icon's pixels (aliasing), so nothing is copied.
  info.hbmMask = HBITMAP(std::shared_ptr<const TBitmapData>(data, &data->Mask));
  if (!data->Monochrome())
    info.hbmColor = HBITMAP(std::shared_ptr<const TBitmapData>(data, &data->Color));
  info.xHotspot = data->IconWidth() / 2;
  info.yHotspot = data->IconHeight() / 2;
  return true;
}

bool GetObject(const HBITMAP &bitmap, BITMAP &out) {
  const TBitmapData *b = bitmap.get();
  if (!b || b->Empty())
    return false;
  out = BITMAP{};
  out.bmWidth = b->Width;
  out.bmHeight = b->Height;
  out.bmPlanes = 1;
  out.bmBitsPixel = b->BitsPixel;
  // Device bitmaps pad rows to 16 bits.
  out.bmWidthBytes = (b->Width * b->BitsPixel + 15) / 16 * 2;
  return true;
}

void DeleteObject(HBITMAP &bitmap) { bitmap.reset(); }

TColor GetPixel(const HBITMAP &bitmap, int x, int y) {
  const TBitmapData *b = bitmap.get();
  if (!b || x < 0 || y < 0 || x >= b->Width || y >= b->Height)
    return CLR_INVALID;
  return b->Pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(b->Width) +
                   static_cast<std::size_t>(x)] &
         0xFFFFFFu;
}

int GetSystemMetrics(SystemMetric metric) {
  switch (metric) {
  case SM_CXICON:
  case SM_CYICON:
    return 32;
  }
  return 0;
}

} // namespace tn
