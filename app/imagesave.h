#pragma once
// Saving one image of an icon: as a one-image .ico file through the image's
// icon object, or as a bitmap with its transparent pixels in a colour.
#include <QColor>
#include <string>

namespace tn {

class TIconImage;

void SaveImageAsIcon(const TIconImage &image, const std::string &fileName);
void SaveImageAsBitmap(const TIconImage &image, const QColor &color, const std::string &fileName);

} // namespace tn
