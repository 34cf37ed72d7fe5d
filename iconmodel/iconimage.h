#pragma once
// One icon image: the twelve directory-entry bytes and the raw image bytes,
// kept exactly as read. The bytes are a buffer shared with every image that
// names the same bytes (copies included); the icon handle is made on first
// use, once per buffer.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "iconmodel/bytebudget.h"
#include "iconmodel/icontypes.h"
#include "imaging/iconhandle.h"
#include "imaging/imageheader.h"
#include "io/sharedbytes.h"
#include "io/streams.h"
#include "modules/resources.h"

namespace tn {

class THiResIcon;
class TCanvas;
class TByteSink;

class TIconImage {
public:
  TIconImage() = default; // an empty image
  virtual ~TIconImage();
  TIconImage(const TIconImage &) = delete;
  TIconImage &operator=(const TIconImage &) = delete;

  // A copy: a new, plain TIconImage whatever the source's class, sharing the
  // source's bytes.
  static std::unique_ptr<TIconImage> CreateCopy(const TIconImage &source);

  // The image's icon handle, created from the bytes on first use (empty
  // when they cannot be decoded); images sharing the bytes share it.
  virtual HICON GetHandle() const;
  // A new icon object showing the image, owned by the caller.
  virtual std::unique_ptr<THiResIcon> CreateIcon() const;
  // Draws the image at its own size with its top-left corner at (x, y).
  void Draw(TCanvas &canvas, int x, int y) const;

  // Writes BytesInRes bytes of Data into the sink (which may keep a view of
  // them until its next Flush); nothing when there is no Data.
  void WriteData(TByteSink &sink) const;

  TIconEntryInfo EntryInfo() const;
  void SetEntryInfo(const TIconEntryInfo &info);
  bool HasData() const { return !Data.empty(); }
  // The bytes every use works with: BytesInRes of them, never more than held.
  std::span<const std::uint8_t> Bytes() const;

  // What the image's own header states; nothing for bytes too short to say.
  std::optional<TImageHeader> Header() const { return ReadImageHeader(Bytes()); }
  // Sizes and depth as they are shown: a side held as 0 is 256, or the
  // image's own pixel count when that is larger; a BitCount of 0 (usual in
  // old 16-colour files) is the depth the image's header states.
  int ShownWidth() const { return ShownSide(Width, PixelWidth()); }
  int ShownHeight() const { return ShownSide(Height, PixelHeight()); }
  int ShownBitCount() const { return BitCount != 0 ? BitCount : static_cast<int>(BitDepth()); }
  struct TShown {
    int Width = 0;
    int Height = 0;
    int BitCount = 0;
  };
  // The three at once, from one look at the header: for listing many.
  TShown Shown() const;
  // From the image's header; 0 when it does not say.
  std::uint32_t PixelWidth() const;
  std::uint32_t PixelHeight() const;
  std::uint32_t BitDepth() const;
  // Nothing for an image without bytes.
  std::optional<TImageFormat> Format() const;

  // A directory side as the format stores it: 0 for 256 and more.
  static std::uint8_t EntrySide(std::uint32_t pixels) {
    return pixels >= 256 ? 0 : static_cast<std::uint8_t>(pixels);
  }
  static int ShownSide(std::uint8_t held, std::uint32_t pixels) {
    if (held != 0)
      return held;
    // Sides beyond any real image come from a damaged header.
    return pixels >= 256 && pixels <= kMaxShownSide ? static_cast<int>(pixels) : 256;
  }
  static constexpr std::uint32_t kMaxShownSide = 65535;

  std::uint8_t Width = 0;
  std::uint8_t Height = 0;
  std::uint8_t ColorCount = 0;
  std::uint8_t Reserved = 0;
  std::uint16_t Planes = 0;
  std::uint16_t BitCount = 0;
  std::uint32_t BytesInRes = 0;
  TSharedBytes Data; // empty stands for nil

protected:
  // Width and Height from the bitmap header (or a PNG's IHDR), each side
  // its own, 0 for 256 and more.
  void ReadSize();

  friend std::unique_ptr<TIconImage> MakeImageFromPng(std::span<const std::uint8_t> png);
  friend class TAdvancedIcon;

  mutable HICON FHandle;
};

// An image read from an .ico file positioned at its directory entry; leaves
// the stream at the next entry. The bytes are charged to budget, if given,
// before they are read.
class TFileIconImage final : public TIconImage {
public:
  explicit TFileIconImage(TStream &stream, TByteBudget *budget = nullptr);
};

// An image named by a group-icon entry, its bytes those of the module's
// RT_ICON resource (shared, not copied); leaves the stream after the entry.
class TResourceIconImage final : public TIconImage {
public:
  TResourceIconImage(TStream &stream, const TResourceModule &instance,
                     TByteBudget *budget = nullptr);
};

// A PNG file's bytes as one image, kept as PNG: the entry's sizes from its
// IHDR, 32 bits, one plane. Null when the bytes are no PNG this program can
// draw.
std::unique_ptr<TIconImage> MakeImageFromPng(std::span<const std::uint8_t> png);

// Why readers may refuse or distort the image as an icon entry: its sides
// differ, or one is over 256 pixels ("the image is 256 x 257 pixels; ...");
// empty when neither. The image is kept as it is all the same.
std::string UnusualSizeWarning(const TIconImage &image);

// Whether a goes before b as the image shown at the large-icon size: its
// width (0 counting as 256) nearer to that size, or as near and deeper.
bool NearerLargeIconSize(const TIconImage &a, const TIconImage &b);

} // namespace tn
