/*
 * Keeps the icon list's rows, orders them by name or number, and supplies the drawing and layout
 * code for both lists. The window fills the model through SetRows; SortRows then rearranges the
 * rows themselves, so a row number is always a place in display order. Pictures go from
 * RenderIconImage through the pixmap cache, which draws an image on its first request. The
 * delegates do the common painting and sizing and call back into functions they were given for the
 * rest.
 */
#include "app/iconviews.h"

#include <QApplication>
#include <QCollator>
#include <QCollatorSortKey>
#include <QPainter>
#include <algorithm>
#include <numeric>
#include <optional>

#include "iconmodel/iconimage.h"
#include "imaging/canvas.h"

namespace tn {

namespace {

// The parameter is long long so that callers can subtract two int values widened first, without
// overflow.
int Sign(long long d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

int ByteCompare(const QByteArray &a, const QByteArray &b) {
  return Sign(static_cast<long long>(a.compare(b)));
}

// CompareVariants and SortRows both take their collator from here, which keeps the two name orders
// the same.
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

// The name is wrapped as bytes so that CompareVariants takes its text branch. Column 3 falls to
// the default case; TreeCompareNodes has already turned away columns outside 1 to 3.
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

// v2 is converted to the kind family of v1, so a caller should pass two values of the same kind.
// The result is -1, 0 or 1.
int CompareVariants(const QVariant &v1, const QVariant &v2) {
  if (IsIntegerKind(v1))
    return Sign(v1.toLongLong() - v2.toLongLong());
  switch (v1.typeId()) {
  case QMetaType::Double:
  case QMetaType::Float: {
    // A difference that is not a number fails both tests below and counts as equal.
    double d = v1.toDouble() - v2.toDouble();
    return d < 0 ? -1 : (d > 0 ? 1 : 0);
  }
  case QMetaType::QByteArray:
  case QMetaType::QString: {
    // 8-bit names are UTF-8 here.
    QByteArray a = v1.toByteArray();
    QByteArray b = v2.toByteArray();
    // If the locale ranks é stored as C3 A9 equal to e with a combining accent, 65 CC 81, the
    // bytes decide: C3 is above 65, so the result is 1.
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

// A table's rows have no children, so a valid parent reports 0; this is what keeps the list flat
// in a tree view.
int TIconTreeModel::rowCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TIconTreeModel::columnCount(const QModelIndex &parent) const {
  return parent.isValid() ? 0 : kColumnCount;
}

// Column 0 gives an empty text because its picture is painted by the delegate, not delivered as
// data. Roles other than text and alignment get an empty variant, which leaves them to the view's
// defaults.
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

// A reset makes views drop their selection and invalidates persistent indexes, so a caller that
// wants to keep the selected row must find it again afterwards, for instance with FindNode.
void TIconTreeModel::SetRows(std::vector<TIconNodeData> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// The row stays where it is even if its new values would sort elsewhere; call SortRows to restore
// the order. A row out of range is ignored.
void TIconTreeModel::UpdateRow(int row, const TIconNodeData &data) {
  if (row < 0 || row >= rowCount())
    return;
  rows_[static_cast<std::size_t>(row)] = data;
  emit dataChanged(index(row, 0), index(row, kColumnCount - 1));
}

// Sorts a list of row numbers first and moves the rows once at the end, so the comparisons can
// look up rows and keys by their old numbers throughout.
void TIconTreeModel::SortRows(int column, Qt::SortOrder order) {
  if (column <= 0 || column >= kColumnCount)
    return;
  const int n = rowCount();
  // After the sort, perm[i] is the old number of the row that belongs at place i.
  std::vector<int> perm(static_cast<std::size_t>(n));
  std::iota(perm.begin(), perm.end(), 0);

  // The same order as TreeCompareNodes, with the per-compare work done once
  // per row: the locale's sort keys for names, plain integers otherwise.
  std::function<int(int, int)> compare;
  // Declared outside the branch because compare holds a reference to it and is still called after
  // the branch ends.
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
      // Same tie-break as ByteCompare: names the locale ranks equal are ordered by their bytes.
      const std::string &na = rows_[static_cast<std::size_t>(a)].Name;
      const std::string &nb = rows_[static_cast<std::size_t>(b)].Name;
      return Sign(na.compare(nb));
    };
  } else {
    compare = [&](int a, int b) {
      const auto &ra = rows_[static_cast<std::size_t>(a)];
      const auto &rb = rows_[static_cast<std::size_t>(b)];
      return column == 2 ? Sign(static_cast<long long>(ra.ImageCount) - rb.ImageCount)
                         : Sign(static_cast<long long>(ra.Size) - rb.Size);
    };
  }
  const bool ascending = order == Qt::AscendingOrder;
  // Descending tests r > 0 rather than reversing an ascending result, which would also reverse
  // ties. Sizes a=5, b=5, c=9 sort descending to c, a, b; a reversal would give c, b, a.
  std::stable_sort(perm.begin(), perm.end(), [&](int a, int b) {
    int r = compare(a, b);
    return ascending ? r < 0 : r > 0;
  });

  // Must come before any row moves: views use this signal to store their state as persistent
  // indexes, which are remapped below.
  emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
  std::vector<TIconNodeData> sorted;
  sorted.reserve(perm.size());
  std::vector<int> newPos(perm.size());
  // newPos is the inverse of perm. With perm = {2, 0, 1}, old row 2 goes to place 0, so newPos[2]
  // = 0, newPos[0] = 1 and newPos[1] = 2.
  for (int i = 0; i < n; ++i) {
    sorted.push_back(std::move(rows_[static_cast<std::size_t>(perm[static_cast<std::size_t>(i)])]));
    newPos[static_cast<std::size_t>(perm[static_cast<std::size_t>(i)])] = i;
  }
  rows_ = std::move(sorted);
  // Read after the first signal, so that indexes views created in answer to it are included.
  // Moving them along with their rows keeps the selection and current row on the same icons.
  const QModelIndexList from = persistentIndexList();
  QModelIndexList to;
  to.reserve(from.size());
  for (const QModelIndex &idx : from)
    to.append(index(newPos[static_cast<std::size_t>(idx.row())], idx.column()));
  changePersistentIndexList(from, to);
  emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int TIconTreeModel::FindNode(int iconIndex) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].IconIndex == iconIndex)
      return static_cast<int>(i);
  return -1;
}

QImage RenderIconImage(const TIconImage &image) {
  HICON handle = image.GetHandle();
  const TIconData *data = handle.get();
  if (!data)
    return {};
  // Width or Height 0 draws at the icon's own size.
  const int w = image.Width ? image.Width : data->IconWidth();
  const int h = image.Height ? image.Height : data->IconHeight();
  // Checked before the canvas is made, so a side that is not positive or exceeds the limit costs
  // no allocation and yields a null image.
  if (w <= 0 || h <= 0 || w > kMaxIconSide || h > kMaxIconSide)
    return {};
  TCanvas canvas(w, h, 0); // transparent, so the list's colours show through
  image.Draw(canvas, 0, 0);
  // This QImage only borrows the canvas's pixels, and takes the row length from the canvas rather
  // than assuming it from the width.
  const QImage wrapped(reinterpret_cast<const uchar *>(canvas.Bits()), w, h, canvas.BytesPerLine(),
                       QImage::Format_ARGB32_Premultiplied);
  return wrapped.copy(); // the canvas goes with this scope
}

// The key is the image's address, not its content: after an image changes or is destroyed, Clear
// must run or the old pixmap is returned. A null pixmap is cached too, so a failed drawing is not
// retried. Don't keep the returned reference across a later Get or Clear, since an insertion can
// move the entries.
const QPixmap &TPixmapCache::Get(const TIconImage &image) {
  auto it = pixmaps_.find(&image);
  if (it == pixmaps_.end())
    it = pixmaps_.insert(&image, QPixmap::fromImage(RenderIconImage(image)));
  return it.value();
}

TTreeDelegate::TTreeDelegate(AfterCellPaint afterCellPaint, QObject *parent)
    : QStyledItemDelegate(parent), afterCellPaint_(std::move(afterCellPaint)) {}

// The width stays as the base class works it out; the height is fixed whatever the font or
// content.
QSize TTreeDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const {
  QSize size = QStyledItemDelegate::sizeHint(option, index);
  size.setHeight(kRowHeight);
  return size;
}

void TTreeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const {
  QStyledItemDelegate::paint(painter, option, index);
  // Runs after the base class has painted the background and selection, which would otherwise
  // cover the picture. The clip keeps the callback inside its cell, and restore undoes whatever it
  // sets on the painter.
  if (afterCellPaint_ && index.column() == 0) {
    painter->save();
    painter->setClipRect(option.rect);
    afterCellPaint_(*painter, index, option.rect);
    painter->restore();
  }
}

// The image is centred in a columnWidth-wide strip at the left: with a width of 48 and a 32-pixel
// image, ImageX is left + 8. The text starts right of the strip, its vertical place derived from
// columnWidth, not the item height: with h1 = h2 = 13 the lines start at top + 13 and top + 28.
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

// Turns the delegate calls of the list into the two window callbacks, passing on just the row
// number. Either callback may be empty.
class TPageBoxDelegate final : public QStyledItemDelegate {
public:
  TPageBoxDelegate(TPageBox::MeasureItem measure, TPageBox::DrawItem draw, QObject *parent)
      : QStyledItemDelegate(parent), measure_(std::move(measure)), draw_(std::move(draw)) {}

  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override {
    // The callback gets the height by reference, so one that leaves it alone keeps the default.
    int height = TPageBox::kDefaultItemHeight;
    if (measure_)
      measure_(index.row(), height);
    return {option.rect.width() > 0 ? option.rect.width() : 1, height};
  }

  void paint(QPainter *painter, const QStyleOptionViewItem &option,
             const QModelIndex &index) const override {
    const bool selected = option.state & QStyle::State_Selected;
    // Disabled wins over active, so a disabled list in the active window still gets the disabled
    // colours.
    QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled) ? QPalette::Disabled
                                 : (option.state & QStyle::State_Active) ? QPalette::Active
                                                                         : QPalette::Inactive;
    const QBrush brush =
        option.palette.brush(group, selected ? QPalette::Highlight : QPalette::Base);
    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(option.font);
    // Prepares the item's colours but fills nothing: the draw callback has to paint the background
    // itself, with the brush set here. Opaque mode puts the same colour behind its text.
    painter->setBrush(brush);
    painter->setBackground(brush);
    painter->setBackgroundMode(Qt::OpaqueMode);
    painter->setPen(
        option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    if (draw_)
      draw_(*painter, index.row(), option.rect);
    painter->restore();
    // Drawn after restore, so neither the clip nor the callback's painter settings affect the
    // frame, and the callback cannot paint over it.
    if (option.state & QStyle::State_HasFocus) {
      QStyleOptionFocusRect focus;
      // Copies the shared base part, such as rectangle, state and palette; the background colour
      // belongs to the focus option and is set separately.
      focus.QStyleOption::operator=(option);
      focus.backgroundColor = brush.color();
      const QWidget *widget = option.widget;
      QStyle *style = widget ? widget->style() : QApplication::style();
      style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, widget);
    }
  }

private:
  TPageBox::MeasureItem measure_;
  TPageBox::DrawItem draw_;
};

} // namespace

TPageBox::TPageBox(MeasureItem measure, DrawItem draw, QWidget *parent) : QListWidget(parent) {
  // A view does not take ownership of its delegate; the parent passed here is what deletes it.
  setItemDelegate(new TPageBoxDelegate(std::move(measure), std::move(draw), this));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setUniformItemSizes(false);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Asks the selection, not the current row, because SetItemIndex can clear the selection while a
// current row remains.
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
