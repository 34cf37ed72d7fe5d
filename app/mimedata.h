#pragma once
// Images and icons as the clipboard and drop targets take them: an image as
// PNG (with its transparency) and as Qt's image, an icon as its .ico file
// and the PNG of the image it is shown by.
#include <QMimeData>
#include <memory>

namespace tn {

class TAdvancedIcon;
class TIconImage;

inline const QString kIcoMimeType = QStringLiteral("image/vnd.microsoft.icon");
inline const QString kPngMimeType = QStringLiteral("image/png");

// image/png and Qt's image type.
std::unique_ptr<QMimeData> ImageMimeData(const TIconImage &image);
// image/vnd.microsoft.icon with the icon's .ico file, and the image/png and
// Qt image of shown (none when it is null).
std::unique_ptr<QMimeData> IconMimeData(const TAdvancedIcon &icon, const TIconImage *shown);

} // namespace tn
