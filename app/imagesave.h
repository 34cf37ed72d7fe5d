#pragma once
// Saving one image of an icon: as a one-image .ico file through the image's
// icon object, as a bitmap with its transparent pixels in a colour, or as a
// PNG with its transparency; and the name and kind of file a chosen name
// stands for.
#include <QColor>
#include <QString>
#include <string>

namespace tn {

class TIconImage;

void SaveImageAsIcon(const TIconImage &image, const std::string &fileName);
void SaveImageAsBitmap(const TIconImage &image, const QColor &color, const std::string &fileName);

enum class TImageFileKind { Icon, Bitmap, Png };

// The filter indexes of the image save dialog: "Icons", "Bitmaps", "PNG
// images", "All files".
inline constexpr int kIconsFilter = 1;
inline constexpr int kBitmapsFilter = 2;
inline constexpr int kPngFilter = 3;

// The extension rule of the save commands on a name as the dialogs hold it.
QString ChangeFileExt(const QString &fileName, const char *ext);

// The file "Save icon image..." writes for a chosen name: a typed .ico,
// .bmp or .png (any case) decides; any other name gets the chosen filter's
// extension (.ico for "All files") by the extension rule.
QString ImageTargetName(const QString &chosen, int filterIndex);
TImageFileKind ImageFileKindOf(const QString &target);

} // namespace tn
