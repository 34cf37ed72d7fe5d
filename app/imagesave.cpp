#include "app/imagesave.h"

#include "iconmodel/hiresicon.h"
#include "iconmodel/i2bconvert.h"
#include "iconmodel/iconimage.h"

namespace tn {

void SaveImageAsIcon(const TIconImage &image, const std::string &fileName) {
  image.CreateIcon()->SaveToFile(fileName);
}

void SaveImageAsBitmap(const TIconImage &image, const QColor &color, const std::string &fileName) {
  const TColor c = (static_cast<TColor>(color.red()) << 16) |
                   (static_cast<TColor>(color.green()) << 8) | static_cast<TColor>(color.blue());
  SaveImageAsBitmap(image, c, fileName);
}

} // namespace tn
