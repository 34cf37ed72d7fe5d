#include "app/pagebox.h"

#include <QApplication>
#include <QPainter>
#include <QStyledItemDelegate>

namespace tn {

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

class TPageBoxDelegate final : public QStyledItemDelegate {
public:
  TPageBoxDelegate(TPageBox::MeasureItem measure, TPageBox::DrawItem draw, QObject *parent)
      : QStyledItemDelegate(parent), measure_(std::move(measure)), draw_(std::move(draw)) {}

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    int height = TPageBox::kDefaultItemHeight;
    if (measure_)
      measure_(index.row(), height);
    return {option.rect.width() > 0 ? option.rect.width() : 1, height};
  }

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                 : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                         : QPalette::Inactive;
    const QBrush brush =
        option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base);
    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(option.font);
    painter->setBrush(brush);
    painter->setBackground(brush);
    painter->setBackgroundMode(Qt::OpaqueMode);
    painter->setPen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    QRect image;
    if (draw_)
      image = draw_(*painter, index.row(), option.rect);
    painter->restore();
    if (option.state & QStyle::State_HasFocus) {
      // Styles may fill their focus frame; it goes around the image, never
      // over it, so the image keeps its own colours.
      painter->save();
      painter->setClipRegion(QRegion(option.rect).subtracted(image));
      QStyleOptionFocusRect focus;
      focus.QStyleOption::operator=(option);
      focus.backgroundColor = brush.color();
      const QWidget *widget = option.widget;
      QStyle *style = widget ? widget->style() : QApplication::style();
      style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
      painter->restore();
    }
  }

private:
  TPageBox::MeasureItem measure_;
  TPageBox::DrawItem draw_;
};

} // namespace

TPageBox::TPageBox(MeasureItem measure, DrawItem draw, QWidget *parent)
    : TNoAutoCurrent<TDragsOut<QListWidget>>(parent) {
  setItemDelegate(new TPageBoxDelegate(std::move(measure), std::move(draw), this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(false);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

int TPageBox::ItemIndex() const {
  const auto rows = selectionModel()->selectedRows();
  return rows.isEmpty() ? -1 : rows.first().row();
}

void TPageBox::SetItemIndex(int index) {
  if (index < 0 || index >= count()) {
    clearSelection();
    return;
  }
  setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
}

QRect TPageBox::ItemRect(int index) const { return visualRect(model()->index(index, 0)); }

} // namespace tn
