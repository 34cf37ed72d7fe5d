#pragma once
// The icon list's cells: 34-pixel rows, the picture painted after column 0
// by the window.
#include <QStyledItemDelegate>
#include <functional>

namespace tn {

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

} // namespace tn
