#include "app/imagesave.h"

#include "iconmodel/hiresicon.h"
#include "iconmodel/iconimage.h"
#include "platform/exceptions.h"

namespace tn {

// The icon object's writer and the bitmap conversion come with the renderer;
// until then no image has an icon object that could be written.
void SaveImageAsIcon(const TIconImage &image, const std::string &) {
  std::unique_ptr<THiResIcon> icon = image.CreateIcon();
  throw Exception("Icon image is not valid");
}

void SaveImageAsBitmap(const TIconImage &image, const QColor &, const std::string &) {
  std::unique_ptr<THiResIcon> icon = image.CreateIcon();
  throw Exception("Icon image is not valid");
}

} // namespace tn
