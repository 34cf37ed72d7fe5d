// Handle creation and drawing of icon images.
#include "iconmodel/hiresicon.h"
#include "iconmodel/iconimage.h"
#include "imaging/canvas.h"

namespace tn {

HICON TIconImage::GetHandle() const {
  // Made once and kept: a list that repaints never decodes again. A refusal
  // leaves 0 here; the buffer remembers it, so trying again costs nothing.
  if (FHandle || Data.empty())
    return FHandle;
  // Images sharing the bytes share the decoded picture, made once for the
  // length and size they ask for.
  const auto bytes = Bytes();
  const std::uint64_t key =
      (std::uint64_t{bytes.size()} << 16) | (std::uint64_t{Width} << 8) | Height;
  auto decoded = Data.Memo(key, [&]() -> std::shared_ptr<const void> {
    return CreateIconFromResourceEx(bytes, Width, Height).shared();
  });
  FHandle = HICON(std::static_pointer_cast<const TIconData>(decoded));
  return FHandle;
}

std::unique_ptr<THiResIcon> TIconImage::CreateIcon() const {
  auto icon = std::make_unique<THiResIcon>();
  // The object shows the image's own handle and carries the image's entry
  // and bytes, so saving it writes the image as it is.
  icon->SetImage(*this, GetHandle());
  return icon;
}

void TIconImage::Draw(TCanvas &canvas, int x, int y) const {
  HICON handle = GetHandle();
  if (handle)
    DrawIconEx(canvas, x, y, handle, Width, Height, 0, nullptr, DI_NORMAL);
}

} // namespace tn
