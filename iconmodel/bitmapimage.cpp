#include "iconmodel/bitmapimage.h"

#include "iconmodel/hiresicon.h"

namespace tn {

std::unique_ptr<TIconImage> MakeBitmapImage(const TIconImage &image) {
  if (!image.HasData())
    return nullptr;
  return ImageOfHandle(CreateIconFromResourceEx(image.Bytes(), 0, 0));
}

} // namespace tn
