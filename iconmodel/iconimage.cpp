#include "iconmodel/iconimage.h"

#include "iconmodel/hiresicon.h"

#include <algorithm>
#include <array>

#include "imaging/dibformat.h"
#include "imaging/pngcodec.h"
#include "io/bytereader.h"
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

std::span<const std::uint8_t> TIconImage::Bytes() const {
  return std::span<const std::uint8_t>(Data).first(std::min<std::size_t>(Data.size(), BytesInRes));
}

void TIconImage::WriteData(TStream &stream) const {
  if (Data.empty())
    return;
  auto bytes = Bytes();
  stream.WriteBuffer(bytes.data(), bytes.size());
}

void TIconImage::ReadSize() {
  auto bytes = Bytes();
  // PNG images carry their size in the IHDR chunk, not in a bitmap header.
  if (bytes.size() >= kPngHeight + 4 && IsPngImage(bytes)) {
    Width = static_cast<std::uint8_t>(ByteReader::load32be(&bytes[kPngWidth]));
    Height = static_cast<std::uint8_t>(ByteReader::load32be(&bytes[kPngHeight]));
    return;
  }
  // Bytes that cannot hold biWidth and biHeight hold no size; the entry's
  // values stay.
  if (bytes.size() < dib::kBiHeight + 4)
    return;
  std::int32_t w = static_cast<std::int32_t>(ByteReader::load32(&bytes[dib::kBiWidth]));
  std::uint32_t half = ByteReader::load32(&bytes[dib::kBiHeight]) >> 1;
  // Signed comparison, as the header fields are signed.
  std::int32_t size = static_cast<std::int32_t>(half) > w ? w : static_cast<std::int32_t>(half);
  Width = static_cast<std::uint8_t>(size);
  Height = static_cast<std::uint8_t>(size);
}

std::unique_ptr<TIconImage> TIconImage::CreateCopy(const TIconImage &source) {
  auto copy = std::make_unique<TIconImage>();
  copy->SetEntryInfo(source.EntryInfo());
  if (copy->BytesInRes != 0) {
    copy->Data.assign(copy->BytesInRes, 0);
    auto bytes = source.Bytes();
    std::copy(bytes.begin(), bytes.end(), copy->Data.begin());
  }
  // A handle the source already made is shared; one it has not made yet is
  // made by the copy on first use, so copying a whole module decodes nothing.
  if (source.FHandle)
    copy->FHandle = CopyIcon(source.FHandle);
  if (copy->HasData())
    copy->ReadSize();
  return copy;
}

TFileIconImage::TFileIconImage(TStream &stream) {
  std::array<std::uint8_t, TIconDirEntry::kSize> raw{};
  stream.ReadBuffer(raw.data(), raw.size());
  auto entry = TIconDirEntry::Decode(raw);
  SetEntryInfo(entry.Info);
  const ScopeGuard restore([&stream, next = stream.Position()] { stream.SetPosition(next); });
  // A size beyond the end of the file is a short read, never a huge allocation.
  // An image of no bytes reads nothing, so its offset does not matter.
  auto size = stream.Size();
  if (BytesInRes != 0) {
    if (entry.ImageOffset > size || BytesInRes > size - entry.ImageOffset)
      throw EReadError();
    stream.SetPosition(entry.ImageOffset);
    Data.resize(BytesInRes);
    stream.ReadBuffer(Data.data(), Data.size());
  }
  ReadSize();
}

TResourceIconImage::TResourceIconImage(TStream &stream, const TResourceModule &instance) {
  std::array<std::uint8_t, TGroupIconDirEntry::kSize> raw{};
  stream.ReadBuffer(raw.data(), raw.size());
  auto entry = TGroupIconDirEntry::Decode(raw);
  SetEntryInfo(entry.Info);
  TResourceStream res(instance, TResName(entry.ID), TResName(RT_ICON));
  auto bytes = res.Bytes();
  Data.assign(bytes.begin(), bytes.end());
  // A group entry claiming more than the resource holds uses what is there.
  BytesInRes = std::min<std::uint32_t>(BytesInRes, static_cast<std::uint32_t>(Data.size()));
  ReadSize();
}

} // namespace tn
