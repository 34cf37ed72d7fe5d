#include "app/treedelegate.h"

#include <QPainter>

namespace tn {

TTreeDelegate::TTreeDelegate(AfterCellPaint afterCellPaint, QObject *parent)
    : QStyledItemDelegate(parent), afterCellPaint_(std::move(afterCellPaint)) {}

QSize TTreeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setHeight(kRowHeight);
  return size;
}

void TTreeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const {
  QStyledItemDelegate::paint(painter, option, index);
  if (afterCellPaint_ && index.column() == 0) {
    painter->save();
    painter->setClipRect(option.rect);
    afterCellPaint_(*painter, index, option.rect);
    painter->restore();
  }
}

} // namespace tn
