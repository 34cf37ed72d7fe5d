#pragma once
// What leaves the window through the clipboard and drags, made in one
// place: an image as PNG (with its transparency) and as Qt's image, an icon
// as its .ico file and the PNG of the image it is shown by; for drags also
// the file a drop makes.
#include <QMimeData>
#include <memory>

#include "app/dragfiles.h"

namespace tn {

class TAdvancedIcon;
class TIconImage;
class TWorkspace;
struct TIconNodeData;

inline const QString kIcoMimeType = QStringLiteral("image/vnd.microsoft.icon");
inline const QString kPngMimeType = QStringLiteral("image/png");

// image/png and Qt's image type.
std::unique_ptr<QMimeData> ImageMimeData(const TIconImage &image);
// image/vnd.microsoft.icon with the icon's .ico file, and the image/png and
// Qt image of shown (none when it is null).
std::unique_ptr<QMimeData> IconMimeData(const TAdvancedIcon &icon, const TIconImage *shown);

// The clipboard's and the drags' data of the workspace's images and icons.
class TTransferData final {
public:
  explicit TTransferData(const TWorkspace &ws) : ws_(ws) {}

  // Image index of the scratch icon (the image list's item); null when
  // there is none.
  std::unique_ptr<QMimeData> ImageData(int index) const;
  // The icon of a row, with the image the list shows it by; an icon without
  // a representative image (all wider than 32 pixels) by its largest.
  std::unique_ptr<QMimeData> IconData(const TIconNodeData &node) const;
  // The same with the file a drop makes, named as "Save icon image..." and
  // "Save icon..." propose (SHELL32_12_2.png, SHELL32_12.ico). "Cannot
  // create file X" when it cannot be made.
  std::unique_ptr<QMimeData> ImageDrag(const TIconNodeData &node, int index);
  std::unique_ptr<QMimeData> IconDrag(const TIconNodeData &node);
  // The private folder of the drags' files; empty before the first drag.
  QString DragFolder() const { return files_.Folder(); }

private:
  const TWorkspace &ws_;
  TDragFiles files_; // removed with the window
};

} // namespace tn
