/*
 * Holds the icon list's rows as a flat table and sorts them in place. Column 0 has no text and no
 * order; the other three show name, image count and size. TreeCompareNodes defines the order for a
 * pair of rows, and SortRows repeats that order with faster means, so a change to one must be made
 * in the other. Changes to rows_ go through methods that tell the attached views.
 */
#include "app/icontreemodel.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <algorithm>
#include <functional>
#include <numeric>

namespace tn {

namespace {

int Sign(long long d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

int ByteCompare(const QByteArray &a, const QByteArray &b) {
  return Sign(static_cast<long long>(a.compare(b)));
}

// Both CompareVariants and SortRows take their collator from here, which keeps their name orders
// alike.
QCollator UserCollator() {
  QCollator collator{QLocale()};
  collator.setCaseSensitivity(Qt::CaseSensitive);
  return collator;
}

bool IsIntegerKind(const QVariant &v) {
  switch (v.typeId()) {
  case QMetaType::Char:
  case QMetaType::SChar:
  case QMetaType::UChar:
  case QMetaType::Short:
  case QMetaType::UShort:
  case QMetaType::Int:
  case QMetaType::UInt:
  case QMetaType::LongLong:
    return true;
  default:
    return false;
  }
}

QVariant NodeValue(const TIconNodeData &node, int column) {
  switch (column) {
  case 1:
    return QByteArray::fromStdString(node.Name);
  case 2:
    return node.ImageCount;
  default:
    return node.Size;
  }
}

} // namespace

int CompareVariants(const QVariant &v1, const QVariant &v2) {
  // The kind of v1 alone picks the comparison, and v2 is converted to it; callers should pass two
  // values of one kind.
  if (IsIntegerKind(v1))
    return Sign(v1.toLongLong() - v2.toLongLong());
  switch (v1.typeId()) {
  case QMetaType::Double:
  case QMetaType::Float: {
    double d = v1.toDouble() - v2.toDouble();
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
  }
  case QMetaType::QByteArray:
  case QMetaType::QString: {
    // 8-bit names are UTF-8 here.
    QByteArray a = v1.toByteArray();
    QByteArray b = v2.toByteArray();
    // Names the locale ranks equal are then compared byte by byte, so the result is 0 only for
    // identical names.
    int r = Sign(UserCollator().compare(QString::fromUtf8(a), QString::fromUtf8(b)));
    return r != 0 ? r : ByteCompare(a, b);
  }
  default:
    // Kinds the list never passes compare equal.
    return 0;
  }
}

int TreeCompareNodes(const TIconNodeData &node1, const TIconNodeData &node2, int column) {
  if (column <= 0 || column >= TIconTreeModel::kColumnCount)
    return 0;
  return CompareVariants(NodeValue(node1, column), NodeValue(node2, column));
}

int TIconTreeModel::rowCount(const QModelIndex &parent) const {
  // A valid parent is a cell, and cells in a table have no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TIconTreeModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

Qt::ItemFlags TIconTreeModel::flags(const QModelIndex &index) const {
  const Qt::ItemFlags base = QAbstractTableModel::flags(index);
  // Views start a drag only from items that carry this flag.
  return index.isValid() ? base | Qt::ItemIsDragEnabled : base;
}

QVariant TIconTreeModel::data(const QModelIndex &index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount() || index.column() < 0 ||
      index.column() >= kColumnCount)
    return {};
  const TIconNodeData &node = Row(index.row());
  if (role == Qt::DisplayRole) {
    // TreeGetText
    switch (index.column()) {
    case 1:
      return QString::fromUtf8(node.Name);
    case 2:
      return QString::number(node.ImageCount);
    case 3:
      return QString::number(node.Size);
    default:
      return QString();
    }
  }
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignVCenter |
                               (index.column() >= 2 ? Qt::AlignRight : Qt::AlignLeft));
  if (role == Qt::ToolTipRole && toolTip_)
    return toolTip_(node);
  return {};
}

QVariant TIconTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount)
    return {};
  if (role == Qt::DisplayRole) {
    static const char *const kHeaders[kColumnCount] = {"", "Name", "Image count", "Size [B]"};
    return QString::fromLatin1(kHeaders[section]);
  }
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::AlignVCenter | (section >= 2 ? Qt::AlignRight : Qt::AlignLeft));
  return {};
}

void TIconTreeModel::SetRows(std::vector<TIconNodeData> rows) {
  // A reset makes the views drop their selection and persistent indexes, unlike SortRows, which
  // carries them over.
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

void TIconTreeModel::UpdateRow(int row, const TIconNodeData &data) {
  if (row < 0 || row >= rowCount())
    return;
  rows_[static_cast<std::size_t>(row)] = data;
  emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

void TIconTreeModel::SortRows(int column, Qt::SortOrder order) {
  if (column <= 0 || column >= kColumnCount)
    return;
  const int n = rowCount();
  std::vector<int> perm(static_cast<std::size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);

  // The same order as TreeCompareNodes, with the per-compare work done once
  // per row: the locale's sort keys for names, plain integers otherwise.
  std::function<int(int, int)> compare;
  // Indexed by the row numbers from before the sort, as are the lambdas' arguments; rows_ must not
  // change until the sort is done.
  std::vector<QCollatorSortKey> keys;
  if (column == 1) {
    QCollator collator = UserCollator();
    keys.reserve(perm.size());
    for (const auto &row : rows_)
      keys.push_back(collator.sortKey(QString::fromStdString(row.Name)));
    compare = [&](int a, int b) {
      int r = Sign(keys[static_cast<std::size_t>(a)].compare(keys[static_cast<std::size_t>(b)]));
      if (r != 0)
        return r;
      const std::string &na = rows_[static_cast<std::size_t>(a)].Name;
      const std::string &nb = rows_[static_cast<std::size_t>(b)].Name;
      return Sign(na.compare(nb));
    };
  } else {
    compare = [&](int a, int b) {
      const auto &ra = rows_[static_cast<std::size_t>(a)];
      const auto &rb = rows_[static_cast<std::size_t>(b)];
      // Widened before subtracting, so that two far-apart int values cannot overflow.
      return column == 2 ? Sign(static_cast<long long>(ra.ImageCount) - rb.ImageCount)
                         : Sign(static_cast<long long>(ra.Size) - rb.Size);
    };
  }
  const bool ascending = order == Qt::AscendingOrder;
  // Descending order flips the test and does not reverse the result, so equal rows keep their
  // present order both ways.
  std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
    int r = compare(a, b);
    return ascending ? r < 0 : r > 0;
  });

  // Has to be sent before rows_ changes, so that views can save their state as persistent indexes.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<TIconNodeData> sorted;
  sorted.reserve(perm.size());
  std::vector<int> newPos(perm.size());
  // perm maps new to old, newPos old to new. With perm {2, 0, 1}, old row 2 moves to 0, old row 0
  // to 1 and old row 1 to 2.
  for (int i = 0; i < n; ++i) {
    sorted.push_back(std::move(rows_[static_cast<std::size_t>(perm[static_cast<std::size_t>(i)])]));
    newPos[static_cast<std::size_t>(perm[static_cast<std::size_t>(i)])] = i;
  }
  rows_ = std::move(sorted);
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  // The selection and current item are held as persistent indexes; moving each to its row's new
  // place keeps them on the same icon.
  for (const QModelIndex &idx : from)
    to.append(index(newPos[static_cast<std::size_t>(idx.row())], idx.column()));
  changePersistentIndexList(from, to);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// A linear search over the present order, so the answer holds until the next sort or SetRows; -1
// when no row has that icon index.
int TIconTreeModel::FindNode(int iconIndex) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].IconIndex == iconIndex)
      return static_cast<int>(i);
  return -1;
}

} // namespace tn
