#include "iconmodel/bitmapimage.h"

#include "iconmodel/hiresicon.h"

namespace tn {

std::unique_ptr<TIconImage> MakeBitmapImage(const TIconImage &image) {
  if (!image.HasData())
    return nullptr;
  const HICON decoded = CreateIconFromResourceEx(image.Bytes(), 0, 0);
  if (!decoded || !decoded.get()->HasAlpha)
    return ImageOfHandle(decoded);
  // Readers without alpha draw the colour wherever the AND mask lets the
  // XOR plane show: under fully transparent pixels it is black, so no
  // fringe of hidden colour appears.
  auto cleared = std::make_shared<TIconData>(*decoded.get());
  for (std::uint32_t &pixel : cleared->Color.Pixels)
    if ((pixel >> 24) == 0)
      pixel = 0;
  return ImageOfHandle(HICON(std::move(cleared)));
}

} // namespace tn
