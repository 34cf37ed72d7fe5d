#pragma once
// The two views of the main window: the icon list (a flat table model of
// TIconNodeData rows shown in a tree view) and the owner-drawn image list.
#include <QAbstractTableModel>
#include <QHash>
#include <QListWidget>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVariant>
#include <functional>
#include <vector>

#include "library/workspace.h"

namespace tn {

class TIconImage;

// Three-way comparison of two values that may be text or numbers; the kind
// of v1 decides. Text compares by the user's locale, letter case
// significant; texts the locale ranks equal fall back to their bytes, so
// different names never compare equal.
int CompareVariants(const QVariant &v1, const QVariant &v2);

// The order of two rows for a sort by column; 0 for column 0 or less.
int TreeCompareNodes(const TIconNodeData &node1, const TIconNodeData &node2, int column);

// One row per icon; the rows are kept in display order.
class TIconTreeModel final : public QAbstractTableModel {
  Q_OBJECT
public:
  static constexpr int kColumnCount = 4;
  using QAbstractTableModel::QAbstractTableModel;

  int rowCount(const QModelIndex &parent = {}) const override;
  int columnCount(const QModelIndex &parent = {}) const override;
  QVariant data(const QModelIndex &index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // Replaces every row inside one reset.
  void SetRows(std::vector<TIconNodeData> rows);
  const TIconNodeData &Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
  void UpdateRow(int row, const TIconNodeData &data);
  // Stable sort of all rows; equal rows keep their order in both directions.
  void SortRows(int column, Qt::SortOrder order);
  // The first row in display order with that IconIndex, or -1.
  int FindNode(int iconIndex) const;

private:
  std::vector<TIconNodeData> rows_;
};

// Pixmaps of drawn images, made once per image.
class TPixmapCache final {
public:
  // The image drawn at its own size with its transparency; null when
  // nothing can be drawn.
  const QPixmap &Get(const TIconImage &image);
  void Clear() { pixmaps_.clear(); }
  int Size() const { return static_cast<int>(pixmaps_.size()); }

private:
  QHash<const TIconImage *, QPixmap> pixmaps_;
};

// Paints the image of one TIconImage at its own size (Width or Height 0:
// 256), through the image's Draw.
QImage RenderIconImage(const TIconImage &image);

// The icon list's cells: 34-pixel rows, the picture painted after column 0.
class TTreeDelegate final : public QStyledItemDelegate {
  Q_OBJECT
public:
  static constexpr int kRowHeight = 34;
  using AfterCellPaint = std::function<void(QPainter &, const QModelIndex &, const QRect &)>;
  TTreeDelegate(AfterCellPaint afterCellPaint, QObject *parent);
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override;

private:
  AfterCellPaint afterCellPaint_;
};

// Where PageBoxDrawItem puts the image and the two lines of an item.
struct TPageItemLayout {
  int ImageX, ImageY;
  int Line1X, Line1Y;
  int Line2X, Line2Y;
};
TPageItemLayout PageItemLayout(const QRect &rect, int columnWidth, int imageWidth, int imageHeight,
                               int h1, int h2);

// The owner-drawn image list: item heights and drawing come from the window.
class TPageBox final : public QListWidget {
  Q_OBJECT
public:
  static constexpr int kDefaultItemHeight = 48;
  using MeasureItem = std::function<void(int index, int &height)>;
  using DrawItem = std::function<void(QPainter &, int index, const QRect &rect)>;
  TPageBox(MeasureItem measure, DrawItem draw, QWidget *parent);
  // The selected image, -1 for none.
  int ItemIndex() const;
  void SetItemIndex(int index);
  // The rectangle item index occupies, in viewport coordinates.
  QRect ItemRect(int index) const;
};

} // namespace tn
