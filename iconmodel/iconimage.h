#pragma once
// One icon image: the twelve directory-entry bytes and the raw image bytes,
// kept exactly as read. The icon handle is made on first use.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "iconmodel/icontypes.h"
#include "imaging/iconhandle.h"
#include "io/streams.h"
#include "modules/resources.h"

namespace tn {

class THiResIcon;
class TCanvas;

class TIconImage {
public:
  TIconImage() = default; // an empty image
  virtual ~TIconImage();
  TIconImage(const TIconImage &) = delete;
  TIconImage &operator=(const TIconImage &) = delete;

  // A deep copy; always a plain TIconImage, whatever the source's class.
  static std::unique_ptr<TIconImage> CreateCopy(const TIconImage &source);

  // The image's icon handle, created from the bytes on first use (empty
  // when they cannot be decoded).
  virtual HICON GetHandle() const;
  // A new icon object showing the image, owned by the caller.
  virtual std::unique_ptr<THiResIcon> CreateIcon() const;
  // Draws the image at its own size with its top-left corner at (x, y).
  void Draw(TCanvas &canvas, int x, int y) const;

  // Writes BytesInRes bytes of Data; nothing when there is no Data.
  void WriteData(TStream &stream) const;

  TIconEntryInfo EntryInfo() const;
  void SetEntryInfo(const TIconEntryInfo &info);
  bool HasData() const { return !Data.empty(); }
  // The bytes every use works with: BytesInRes of them, never more than held.
  std::span<const std::uint8_t> Bytes() const;

  std::uint8_t Width = 0;
  std::uint8_t Height = 0;
  std::uint8_t ColorCount = 0;
  std::uint8_t Reserved = 0;
  std::uint16_t Planes = 0;
  std::uint16_t BitCount = 0;
  std::uint32_t BytesInRes = 0;
  std::vector<std::uint8_t> Data; // empty stands for nil

protected:
  // Width and Height from the bitmap header (or a PNG's IHDR).
  void ReadSize();

  mutable HICON FHandle;
};

// An image read from an .ico file positioned at its directory entry; leaves
// the stream at the next entry.
class TFileIconImage final : public TIconImage {
public:
  explicit TFileIconImage(TStream &stream);
};

// An image named by a group-icon entry, its bytes taken from the module's
// RT_ICON resource; leaves the stream after the entry.
class TResourceIconImage final : public TIconImage {
public:
  TResourceIconImage(TStream &stream, const TResourceModule &instance);
};

} // namespace tn
