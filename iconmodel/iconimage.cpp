/*
 * Holds one icon image as directory fields plus a shared byte buffer, and builds it from an .ico
 * stream, a module's resource, PNG bytes or another image. Each route fills the fields and the
 * data before ReadSize, which replaces the stored sides with those in the image's own header. That
 * order matters because the header is read through Bytes, which depends on both Data and
 * BytesInRes. Further functions report sides and depth, warn of unusual sizes and rank images by
 * size.
 */
#include "iconmodel/iconimage.h"

#include "iconmodel/hiresicon.h"

#include <algorithm>
#include <array>
#include <cstdlib>

#include "imaging/dibformat.h"
#include "imaging/pngcodec.h"
#include "io/bytereader.h"
#include "io/bytesink.h"
#include "io/exceptions.h"
#include "io/scopeguard.h"

namespace tn {

TIconImage::~TIconImage() { DestroyIcon(FHandle); }

TIconEntryInfo TIconImage::EntryInfo() const {
  return {Width, Height, ColorCount, Reserved, Planes, BitCount, BytesInRes};
}

void TIconImage::SetEntryInfo(const TIconEntryInfo &info) {
  Width = info.Width;
  Height = info.Height;
  ColorCount = info.ColorCount;
  Reserved = info.Reserved;
  Planes = info.Planes;
  BitCount = info.BitCount;
  BytesInRes = info.BytesInRes;
}

// BytesInRes may differ from what Data holds, and the smaller wins: of 100 held bytes, a
// BytesInRes of 40 gives the first 40 and one of 200 gives all 100. With 0 the span is empty even
// if Data is not.
std::span<const std::uint8_t> TIconImage::Bytes() const {
  return Data.bytes().first(std::min<std::size_t>(Data.size(), BytesInRes));
}

void TIconImage::WriteData(TByteSink &sink) const {
  if (Data.empty())
    return;
  sink.Write(Bytes());
}

void TIconImage::ReadSize() {
  // Bytes too short to hold the sizes keep the entry's values.
  if (auto header = Header()) {
    Width = EntrySide(header->Width);
    Height = EntrySide(header->Height);
  }
}

TIconImage::TShown TIconImage::Shown() const {
  const auto header = Header();
  return {ShownSide(Width, header ? header->Width : 0),
          ShownSide(Height, header ? header->Height : 0),
          BitCount != 0 ? BitCount : static_cast<int>(header ? header->BitDepth : 0)};
}

std::uint32_t TIconImage::PixelWidth() const {
  auto header = Header();
  return header ? header->Width : 0;
}

std::uint32_t TIconImage::PixelHeight() const {
  auto header = Header();
  return header ? header->Height : 0;
}

std::uint32_t TIconImage::BitDepth() const {
  auto header = Header();
  return header ? header->BitDepth : 0;
}

std::optional<TImageFormat> TIconImage::Format() const {
  if (!HasData())
    return std::nullopt;
  return IsPngImage(Bytes()) ? TImageFormat::Png : TImageFormat::Bmp;
}

std::unique_ptr<TIconImage> MakeImageFromPng(std::span<const std::uint8_t> png) {
  TBitmapData pixels;
  // The decode only tests that the picture can be drawn: its pixels are dropped and the PNG bytes
  // kept. The size limit keeps the cast to the 32-bit BytesInRes exact.
  if (png.size() > UINT32_MAX || !IsPngImage(png) || !DecodePng(png, kMaxIconSide, pixels))
    return nullptr;
  auto image = std::make_unique<TIconImage>();
  image->Data = std::vector<std::uint8_t>(png.begin(), png.end());
  image->Planes = 1;
  image->BitCount = 32;
  image->BytesInRes = static_cast<std::uint32_t>(png.size());
  image->ReadSize();
  return image;
}

std::string UnusualSizeWarning(const TIconImage &image) {
  const int w = image.ShownWidth(), h = image.ShownHeight();
  if (w == h && w <= 256)
    return {};
  return "the image is " + std::to_string(w) + " x " + std::to_string(h) +
         " pixels; icon readers expect square images of 256 pixels at most";
}

bool NearerLargeIconSize(const TIconImage &a, const TIconImage &b) {
  const int want = GetSystemMetrics(SM_CXICON);
  auto distance = [want](const TIconImage &image) {
    return std::abs((image.Width == 0 ? 256 : image.Width) - want);
  };
  // At a large-icon size of 32, a width of 24 (8 away) goes before 48 (16 away), and a stored 0 is
  // 224 away. Equal distance and equal BitCount give false both ways, as a sort's ordering needs.
  if (distance(a) != distance(b))
    return distance(a) < distance(b);
  return a.BitCount > b.BitCount;
}

std::unique_ptr<TIconImage> TIconImage::CreateCopy(const TIconImage &source) {
  auto copy = std::make_unique<TIconImage>();
  copy->SetEntryInfo(source.EntryInfo());
  // The entry is copied first because BytesInRes decides how much data the copy gets; with 0 it
  // gets none, whatever the source holds.
  if (copy->BytesInRes != 0) {
    if (source.Data.size() >= copy->BytesInRes) {
      copy->Data = source.Data;
    } else {
      // BytesInRes bytes, the missing ones zero, as a copy always held.
      std::vector<std::uint8_t> padded(copy->BytesInRes, 0);
      std::copy(source.Data.begin(), source.Data.end(), padded.begin());
      copy->Data = std::move(padded);
    }
  }
  // A handle the source already made is shared; one it has not made yet is
  // made by the copy on first use, so copying a whole module decodes nothing.
  if (source.FHandle)
    copy->FHandle = CopyIcon(source.FHandle);
  if (copy->HasData())
    copy->ReadSize();
  return copy;
}

TFileIconImage::TFileIconImage(TStream &stream, TByteBudget *budget) {
  std::array<std::uint8_t, TIconDirEntry::kSize> raw{};
  stream.ReadBuffer(raw.data(), raw.size());
  auto entry = TIconDirEntry::Decode(raw);
  SetEntryInfo(entry.Info);
  // The position just after the entry is taken now and restored on every way out, exceptions
  // included, so the next entry can be read from there.
  const ScopeGuard restore([&stream, next = stream.Position()] { stream.SetPosition(next); });
  // A size beyond the end of the file is a short read, never a huge allocation.
  // An image of no bytes reads nothing, so its offset does not matter.
  auto size = stream.Size();
  if (BytesInRes != 0) {
    // The offset is tested first so that the subtraction cannot go below zero. In a 100-byte file,
    // offset 90 leaves 10 bytes, and an entry claiming 20 is refused.
    if (entry.ImageOffset > size || BytesInRes > size - entry.ImageOffset)
      throw EReadError();
    if (budget)
      budget->Charge(BytesInRes);
    stream.SetPosition(entry.ImageOffset);
    Data = stream.ReadShared(BytesInRes);
  } else if (budget) {
    budget->Charge(0);
  }
  ReadSize();
}

TResourceIconImage::TResourceIconImage(TStream &stream, const TResourceModule &instance,
                                       TByteBudget *budget) {
  std::array<std::uint8_t, TGroupIconDirEntry::kSize> raw{};
  stream.ReadBuffer(raw.data(), raw.size());
  auto entry = TGroupIconDirEntry::Decode(raw);
  SetEntryInfo(entry.Info);
  auto bytes = instance.ShareResource(TResName(RT_ICON), TResName(entry.ID));
  if (!bytes)
    ThrowMissingResource(instance, TResName(RT_ICON), TResName(entry.ID));
  Data = std::move(*bytes);
  // A group entry claiming more than the resource holds uses what is there.
  BytesInRes = std::min<std::uint32_t>(BytesInRes, static_cast<std::uint32_t>(Data.size()));
  if (budget)
    budget->Charge(BytesInRes);
  ReadSize();
}

} // namespace tn
