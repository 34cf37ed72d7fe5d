#include "iconmodel/bitmapimage.h"

#include "iconmodel/hiresicon.h"

namespace tn {

std::unique_ptr<TIconImage> MakeBitmapImage(const TIconImage &image) {
  if (!image.HasData())
    return nullptr;
  const HICON handle = CreateIconFromResourceEx(image.Bytes(), 0, 0);
  std::vector<std::uint8_t> bytes = EncodeIconImage(handle);
  if (bytes.empty() || bytes.size() > UINT32_MAX)
    return nullptr;
  const TIconData &data = *handle.get();
  auto out = std::make_unique<TIconImage>();
  TIconEntryInfo entry{};
  entry.Width = TIconImage::EntrySide(static_cast<std::uint32_t>(data.IconWidth()));
  entry.Height = TIconImage::EntrySide(static_cast<std::uint32_t>(data.IconHeight()));
  entry.Planes = 1;
  entry.ColorCount = data.Monochrome() ? 2 : 0;
  entry.BitCount = data.Monochrome() ? 1 : 32;
  entry.BytesInRes = static_cast<std::uint32_t>(bytes.size());
  out->SetEntryInfo(entry);
  out->Data = std::move(bytes);
  return out;
}

} // namespace tn
