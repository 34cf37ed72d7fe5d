#pragma once
// The image list's items: their heights and their drawing (the image in a
// column as wide as the icon's tallest image, two lines of text beside it),
// from pictures made once per image.
#include <QStyledItemDelegate>

#include "app/pixmapcache.h"

class QListWidget;

namespace tn {

class TAdvancedIcon;

// Where PageBoxDrawItem puts the image and the two lines of an item.
struct TPageItemLayout {
  int ImageX, ImageY;
  int Line1X, Line1Y;
  int Line2X, Line2Y;
};
TPageItemLayout PageItemLayout(const QRect &rect, int columnWidth, int imageWidth, int imageHeight,
                               int h1, int h2);

class TPageBoxDelegate final : public QStyledItemDelegate {
  Q_OBJECT
public:
  static constexpr int kDefaultItemHeight = 48;
  // Item i of box stands for image i of icon; both outlive the delegate.
  TPageBoxDelegate(const TAdvancedIcon &icon, const QListWidget &box, QObject *parent);

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;

  // The icon's images were replaced: the image column is measured again
  // (once per icon, not per item) and the old pictures go.
  void IconChanged();
  // Height arrives as the default item height; unchanged for an index
  // outside the images.
  void PageBoxMeasureItem(int index, int &height) const;
  // Draws item index into rect with the canvas's brush, pen and font;
  // answers where the image went (empty when none).
  QRect PageBoxDrawItem(QPainter &canvas, int index, const QRect &rect) const;
  int ColumnWidth() const { return columnWidth_; }

private:
  const TAdvancedIcon &icon_;
  const QListWidget &box_;
  int columnWidth_ = 64;
  mutable TPixmapCache pixmaps_; // filled as items are drawn
};

} // namespace tn
