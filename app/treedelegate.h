#pragma once
// The icon list's cells: rows 34 pixels high.
#include <QStyledItemDelegate>

namespace tn {

class TTreeDelegate final : public QStyledItemDelegate {
  Q_OBJECT
public:
  static constexpr int kRowHeight = 34;
  using QStyledItemDelegate::QStyledItemDelegate;
  QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

} // namespace tn
