#pragma once
// The icon list's view: a flat list whose rows become current only when the
// user chooses one, with the picture of column 0 painted by its delegate
// after the row.
#include <QTreeView>

#include "app/dragsout.h"
#include "app/noautocurrent.h"

namespace tn {

class TIconTreeView final : public TNoAutoCurrent<TDragsOut<QTreeView>> {
  Q_OBJECT
public:
  explicit TIconTreeView(QWidget *parent);

protected:
  // The style's focus frame is drawn over the whole row; painting the
  // picture after it keeps the image's own colours, with the selection and
  // the frame around it.
  void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

} // namespace tn
