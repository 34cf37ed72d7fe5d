#pragma once
// The icon list's cells: rows 34 pixels high, and the representative image
// painted into column 0 after the row, from pictures made once per image.
#include <QStyledItemDelegate>

#include "app/pixmapcache.h"

namespace tn {

class TIconList;
class TIconTreeModel;

class TTreeDelegate final : public QStyledItemDelegate {
  Q_OBJECT
public:
  static constexpr int kRowHeight = 34;
  // icons: the working set whose rows model holds; both outlive the delegate.
  TTreeDelegate(const TIconList &icons, const TIconTreeModel &model, QObject *parent);
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

  // Draws the row's representative image centred in a 34-pixel square at
  // the top-left corner of column 0's cell; other columns get nothing.
  void TreeAfterCellPaint(QPainter &canvas, int row, int column, const QRect &cellRect);
  // The set's images changed: the pictures made of the old ones go.
  void ClearPixmaps() { pixmaps_.Clear(); }
  int CachedPixmaps() const { return pixmaps_.Size(); }

private:
  const TIconList &icons_;
  const TIconTreeModel &model_;
  TPixmapCache pixmaps_;
};

} // namespace tn
