#include "app/imagesave.h"

#include "iconmodel/hiresicon.h"
#include "iconmodel/i2bconvert.h"
#include "iconmodel/iconimage.h"

namespace tn {

void SaveImageAsIcon(const TIconImage &image, const std::string &fileName) {
  image.CreateIcon()->SaveToFile(fileName);
}

void SaveImageAsBitmap(const TIconImage &image, const QColor &color, const std::string &fileName) {
  std::unique_ptr<THiResIcon> icon = image.CreateIcon();
  // Without a handle there is no mask to paint from.
  if (!icon->Handle())
    throw EInvalidGraphic("Icon image is not valid");
  const TColor c = (static_cast<TColor>(color.red()) << 16) |
                   (static_cast<TColor>(color.green()) << 8) | static_cast<TColor>(color.blue());
  TBitmap bitmap;
  IconToBitmap(*icon, c, bitmap);
  SaveBitmapToFile(bitmap, fileName);
}

} // namespace tn
