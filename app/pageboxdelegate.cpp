/*
 * Measures and draws the rows of the image list. IconChanged sets the column width that both
 * measuring and drawing use, so it has to run after the icon's images are replaced and before the
 * rows are laid out again. paint prepares the painter, PageBoxDrawItem draws with it and answers
 * the image's rectangle, and paint then keeps the focus frame off that rectangle.
 */
#include "app/pageboxdelegate.h"

#include <QApplication>
#include <QListWidget>
#include <QPainter>

#include "iconmodel/advancedicon.h"

namespace tn {

// Centres the image in a column at the left and sets the two lines, as a pair, around the column's
// middle. With a rect at 0,0 of height 68, a column of 64, a 32 by 32 image and text 16 high, the
// image goes to 16,18 and the lines start at y 18 and 36.
TPageItemLayout PageItemLayout(const QRect &rect, int columnWidth, int imageWidth, int imageHeight,
                               int h1, int h2) {
  // Rect.Bottom is exclusive here as in the list box's own rectangles.
  const int itemHeight = rect.height();
  TPageItemLayout l{};
  l.ImageX = rect.left() + (columnWidth - imageWidth) / 2;
  l.ImageY = rect.top() + (itemHeight - imageHeight) / 2;
  l.Line1X = rect.left() + columnWidth;
  l.Line1Y = rect.top() + 2 + (columnWidth - 2 * h1) / 2;
  l.Line2X = rect.left() + columnWidth;
  l.Line2Y = rect.top() + 4 + h2 + (columnWidth - 2 * h2) / 2;
  return l;
}

namespace {

// The image column: the tallest image, 64 at least.
int PageColumnWidth(const TIconImageList &images) {
  // Heights of 32 and 48 leave 64; an image 128 high makes it 128. An icon without images keeps 64
  // too.
  int width = 64;
  for (std::uint16_t i = 0; i < images.Count(); ++i)
    width = std::max<int>(width, images.Get(i)->Height);
  return width;
}

} // namespace

TPageBoxDelegate::TPageBoxDelegate(const TAdvancedIcon &icon, const QListWidget &box,
                                   QObject *parent)
    : QStyledItemDelegate(parent), icon_(icon), box_(box) {}

void TPageBoxDelegate::IconChanged() {
  pixmaps_.Clear();
  columnWidth_ = PageColumnWidth(icon_.Images());
}

QSize TPageBoxDelegate::sizeHint(const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const {
  int height = kDefaultItemHeight;
  PageBoxMeasureItem(index.row(), height);
  // Falls back to a width of 1 while the option has no rectangle, so the hint is never empty.
  return {option.rect.width() > 0 ? option.rect.width() : 1, height};
}

void TPageBoxDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const {
  const bool selected = option.state & QStyle::State_Selected;
  // Disabled is tested first, so a disabled list looks disabled even in the active window.
  QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                               : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                       : QPalette::Inactive;
  const QBrush brush = option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base);
  painter->save();
  painter->setClipRect(option.rect);
  painter->setFont(option.font);
  // PageBoxDrawItem takes its fill, text colour and font from the painter, so these are set before
  // the call. The background brush matters because opaque mode paints it behind the text.
  painter->setBrush(brush);
  painter->setBackground(brush);
  painter->setBackgroundMode(Qt::OpaqueMode);
  painter->setPen(
      option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
  const QRect image = PageBoxDrawItem(*painter, index.row(), option.rect);
  painter->restore();
  if (option.state & QStyle::State_HasFocus) {
    // Styles may fill their focus frame; it goes around the image, never
    // over it, so the image keeps its own colours.
    painter->save();
    // An empty rectangle, from a row drawn without an image, takes nothing away and the frame gets
    // the whole item.
    painter->setClipRegion(QRegion(option.rect).subtracted(image));
    QStyleOptionFocusRect focus;
    // Copies just the base part, such as rectangle, state and palette; the background colour
    // belongs to the focus option and is set separately.
    focus.QStyleOption::operator=(option);
    focus.backgroundColor = brush.color();
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    painter->restore();
  }
}

void TPageBoxDelegate::PageBoxMeasureItem(int index, int &height) const {
  if (index < 0 || index >= icon_.Images().Count())
    return;
  // Every row gets the same height, whatever its own image: a column of 64 gives 68, which leaves
  // 2 pixels above and below an image as tall as the column.
  height = columnWidth_ + 4;
}

QRect TPageBoxDelegate::PageBoxDrawItem(QPainter &canvas, int index, const QRect &rect) const {
  const TIconImageList &images = icon_.Images();
  // The box is checked as well as the icon, because the first line's text comes from the box's
  // item and the two counts can differ while the list is being refilled.
  if (index < 0 || index >= images.Count() || index >= box_.count())
    return {};
  const TIconImage *image = images.Get(static_cast<std::uint16_t>(index));
  if (!image)
    return {};
  canvas.fillRect(rect, canvas.brush());
  const QString line1 = box_.item(index)->text();
  const QString line2 = QStringLiteral("Size: %1 B").arg(image->BytesInRes);
  const QFontMetrics metrics = canvas.fontMetrics();
  // Larger than the image column (a 256-pixel image among 48-pixel ones):
  // scaled down into it.
  const QSize size = DrawnSize(*image, QSize(columnWidth_, columnWidth_));
  const TPageItemLayout l = PageItemLayout(rect, columnWidth_, size.width(), size.height(),
                                           metrics.height(), metrics.height());
  // Stays empty when no pixmap could be had; the two lines of text are drawn all the same.
  QRect drawn;
  const QPixmap &pixmap = pixmaps_.Get(*image, size, DevicePixelRatio(canvas));
  if (!pixmap.isNull()) {
    drawn = QRect(QPoint(l.ImageX, l.ImageY), size);
    canvas.drawPixmap(drawn.topLeft(), pixmap);
  }
  // drawText places the baseline while the layout gives the top of the line, so the ascent is
  // added: top 18 with ascent 12 draws at 30.
  canvas.drawText(QPoint(l.Line1X, l.Line1Y + metrics.ascent()), line1);
  canvas.drawText(QPoint(l.Line2X, l.Line2Y + metrics.ascent()), line2);
  return drawn;
}

} // namespace tn
