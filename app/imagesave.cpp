/*
 * Writes one icon image to a file and settles the file's name and kind. ImageTargetName turns the
 * chosen name into the target, and ImageFileKindOf then reads the kind back from its extension,
 * both through the same table.
 */
#include "app/imagesave.h"

#include <QFile>
#include <QFileInfo>

#include "iconmodel/hiresicon.h"
#include "iconmodel/i2bconvert.h"
#include "iconmodel/iconimage.h"
#include "library/filenames.h"

namespace tn {

void SaveImageAsIcon(const TIconImage &image, const std::string &fileName) {
  image.CreateIcon()->SaveToFile(fileName);
}

void SaveImageAsBitmap(const TIconImage &image, const QColor &color, const std::string &fileName) {
  // Packs the colour as 0xRRGGBB, dropping its alpha: red 255, green 128, blue 0 gives 0xFF8000.
  const TColor c = (static_cast<TColor>(color.red()) << 16) |
                   (static_cast<TColor>(color.green()) << 8) | static_cast<TColor>(color.blue());
  SaveImageAsBitmap(image, c, fileName);
}

namespace {

struct TKindExtension {
  TImageFileKind Kind;
  const char *Extension;
};
constexpr TKindExtension kExtensions[] = {
    {TImageFileKind::Icon, "ico"}, {TImageFileKind::Bitmap, "bmp"}, {TImageFileKind::Png, "png"}};

// Looks at the part after the last dot, so "a.ico.PNG" counts as PNG; null means none of the
// three.
const TKindExtension *ExtensionOf(const QString &name) {
  const QString suffix = QFileInfo(name).suffix();
  for (const TKindExtension &e : kExtensions)
    if (suffix.compare(QLatin1String(e.Extension), Qt::CaseInsensitive) == 0)
      return &e;
  return nullptr;
}

} // namespace

QString ChangeFileExt(const QString &fileName, const char *ext) {
  // Calls the std::string overload, going through the file system's name encoding and back.
  return QFile::decodeName(
      QByteArray::fromStdString(ChangeFileExt(QFile::encodeName(fileName).toStdString(), ext)));
}

QString ImageTargetName(const QString &chosen, int filterIndex) {
  if (ExtensionOf(chosen))
    return chosen;
  const char *extension = filterIndex == kBitmapsFilter ? ".bmp"
                          : filterIndex == kPngFilter   ? ".png"
                                                        : ".ico";
  return ChangeFileExt(chosen, extension);
}

TImageFileKind ImageFileKindOf(const QString &target) {
  const TKindExtension *e = ExtensionOf(target);
  // The fallback matches the .ico default of ImageTargetName.
  return e ? e->Kind : TImageFileKind::Icon;
}

} // namespace tn
