/*
 * Ties the list's selection to image indexes and turns a double-click or Enter into itemOpened.
 * Row numbers serve as image indexes throughout, so the items must stay in the icon's order.
 */
#include "app/pagebox.h"

#include <QKeyEvent>
#include <QMouseEvent>

namespace tn {

TPageBox::TPageBox(const TAdvancedIcon &icon, QWidget *parent)
    : TNoAutoCurrent<TDragsOut<QListWidget>>(parent),
      delegate_(new TPageBoxDelegate(icon, *this, this)) {
  setItemDelegate(delegate_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(false);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Reads the selection, not the current row, which can remain after clearSelection.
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

void TPageBox::keyPressEvent(QKeyEvent *event) {
  // Handled here without the base class, so one key press gives one itemOpened. With a modifier
  // held or nothing selected, the key goes on to the list.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers() == Qt::NoModifier && ItemIndex() >= 0) {
    emit itemOpened(ItemIndex());
    return;
  }
  TNoAutoCurrent<TDragsOut<QListWidget>>::keyPressEvent(event);
}

void TPageBox::mouseDoubleClickEvent(QMouseEvent *event) {
  TNoAutoCurrent<TDragsOut<QListWidget>>::mouseDoubleClickEvent(event);
  // Empty space below the last item gives an invalid index, and nothing is opened.
  const QModelIndex at = indexAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && at.isValid())
    emit itemOpened(at.row());
}

} // namespace tn
