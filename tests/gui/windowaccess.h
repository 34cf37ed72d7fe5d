#pragma once
// The main window as the tests drive it: its commands through their menu
// items, and the views, dialogs and events behind its small public face.
#include <QAction>
#include <QItemSelectionModel>
#include <QMimeData>
#include <memory>

#include "app/mainwindow.h"

namespace tn {

struct TMainWindowTestAccess {
  Twnd_tn_Main &w;

  // Runs a menu command as the user does: the idle update enables the
  // items first, and a disabled item does nothing.
  void Command(const char *item) const {
    w.ApplicationEventsIdle();
    w.MenuAction(QString::fromLatin1(item))->trigger();
  }

  // Makes row the current and only selected row of the icon list, as a
  // click on it does.
  void Focus(int row) const {
    w.tree_->selectionModel()->setCurrentIndex(
        w.model_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  TWorkspace &Workspace() const { return w.ws_; }
  TFileDialogState &od() const { return w.od; }
  TFileDialogState &spd() const { return w.spd; }
  TFileDialogState &sd() const { return w.sd; }

  void FormShow() const { w.FormShow(); }
  void ApplicationEventsIdle() const { w.ApplicationEventsIdle(); }
  void RefreshList() const { w.RefreshList(); }
  void TreeHeaderClick(int column) const { w.TreeHeaderClick(column); }
  int FindNode(int iconIndex) const { return w.FindNode(iconIndex); }
  // The views' painting, as their delegates do it.
  void TreeAfterCellPaint(QPainter &canvas, int row, int column, const QRect &cellRect) const {
    w.treeDelegate_->TreeAfterCellPaint(canvas, row, column, cellRect);
  }
  void PageBoxMeasureItem(int index, int &height) const {
    w.pageBox_->Delegate().PageBoxMeasureItem(index, height);
  }
  void PageBoxDrawItem(QPainter &canvas, int index, const QRect &rect) const {
    w.pageBox_->Delegate().PageBoxDrawItem(canvas, index, rect);
  }
  void odPreview(const QString &fileName, const QString &ext, QStringList &lines) const {
    w.odPreview(fileName, ext, lines);
  }

  int FocusedRow() const { return w.FocusedRow(); }
  int SortColumn() const { return w.sortColumn_; }
  Qt::SortOrder SortDirection() const { return w.sortDirection_; }
  QTreeView *Tree() const { return w.tree_; }
  TIconTreeModel *TreeModel() const { return w.model_; }
  TPageBox *PageBox() const { return w.pageBox_; }
  int CachedTreePixmaps() const { return w.treeDelegate_->CachedPixmaps(); }
  // What dragging an image or a row out carries, and where its files go.
  std::unique_ptr<QMimeData> PageBoxDragItem(int index) const { return w.PageBoxDragItem(index); }
  std::unique_ptr<QMimeData> TreeDragNode(int row) const { return w.TreeDragNode(row); }
  QString DragFolder() const { return w.transfer_.DragFolder(); }
};

} // namespace tn
