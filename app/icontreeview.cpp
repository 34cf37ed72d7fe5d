/*
 * Draws a row the standard way, then has the tree delegate paint over the cell of column 0,
 * clipped to it.
 */
#include "app/icontreeview.h"

#include <QHeaderView>
#include <QPainter>

#include "app/treedelegate.h"

namespace tn {

TIconTreeView::TIconTreeView(QWidget *parent) : TNoAutoCurrent<TDragsOut<QTreeView>>(parent) {}

void TIconTreeView::drawRow(QPainter *painter, const QStyleOptionViewItem &option,
                            const QModelIndex &index) const {
  QTreeView::drawRow(painter, option, index);
  auto *delegate = qobject_cast<TTreeDelegate *>(itemDelegate());
  if (!delegate || header()->isSectionHidden(0))
    return;
  // Taking x from the column's viewport position keeps the cell under its header when the list is
  // scrolled sideways.
  const QRect cell(columnViewportPosition(0), option.rect.top(), columnWidth(0),
                   option.rect.height());
  if (cell.isEmpty())
    return;
  painter->save();
  painter->setClipRect(cell);
  delegate->TreeAfterCellPaint(*painter, index.row(), 0, cell);
  painter->restore();
}

} // namespace tn
