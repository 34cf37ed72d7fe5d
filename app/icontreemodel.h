#pragma once
// The icon list's model: a flat table of TIconNodeData rows in display
// order, with the comparison and the stable sort of its columns.
#include <QAbstractTableModel>
#include <QVariant>
#include <functional>
#include <vector>

#include "library/workspace.h"

namespace tn {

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
  // Rows can be dragged out of the window, as .ico files.
  Qt::ItemFlags flags(const QModelIndex &index) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The tooltip of a row (where its icon came from); none when unset.
  using ToolTip = std::function<QString(const TIconNodeData &)>;
  void SetToolTip(ToolTip toolTip) { toolTip_ = std::move(toolTip); }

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
  ToolTip toolTip_;
};

} // namespace tn
