#include "app/treedelegate.h"

#include <QPainter>

#include "app/icontreemodel.h"
#include "iconmodel/iconimage.h"
#include "imaging/iconhandle.h"
#include "library/iconlibrary.h"

namespace tn {

TTreeDelegate::TTreeDelegate(const TIconList &icons, const TIconTreeModel &model, QObject *parent)
    : QStyledItemDelegate(parent), icons_(icons), model_(model) {}

QSize TTreeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setHeight(kRowHeight);
  return size;
}

void TTreeDelegate::TreeAfterCellPaint(QPainter &canvas, int row, int column,
                                       const QRect &cellRect) {
  if (column != 0 || row < 0 || row >= model_.rowCount())
    return;
  const TIconNodeData &node = model_.Row(row);
  if (node.IconIndex < 0 || node.IconIndex >= icons_.Count() || node.ImageIndex < 0)
    return;
  const TAdvancedIcon &icon = *icons_.Objects(node.IconIndex);
  const TIconImage *image = icon.Images().Get(static_cast<std::uint16_t>(node.ImageIndex));
  if (!image)
    return;
  // A representative image is at most the large-icon size across; a taller
  // one, or a 256-pixel one, is scaled down to it.
  const int large = GetSystemMetrics(SM_CXICON);
  const QSize size = DrawnSize(*image, QSize(large, large));
  const qreal ratio = DevicePixelRatio(canvas);
  // On a dense screen another image of the icon may have the pixels.
  const TIconImage &source =
      ratio > 1 ? SharpestImage(icon, *image, DevicePixels(size, ratio)) : *image;
  const QPixmap &pixmap = pixmaps_.Get(source, size, ratio);
  if (pixmap.isNull())
    return;
  canvas.drawPixmap(cellRect.left() + (kRowHeight - size.width()) / 2,
                    cellRect.top() + (kRowHeight - size.height()) / 2, pixmap);
}

} // namespace tn
