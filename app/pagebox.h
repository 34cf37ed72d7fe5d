#pragma once
// The image list: an owner-drawn list box whose items its delegate measures
// and draws, one per image of the icon it shows.
#include <QListWidget>

#include "app/dragsout.h"
#include "app/noautocurrent.h"
#include "app/pageboxdelegate.h"

namespace tn {

class TPageBox final : public TNoAutoCurrent<TDragsOut<QListWidget>> {
  Q_OBJECT
public:
  static constexpr int kDefaultItemHeight = TPageBoxDelegate::kDefaultItemHeight;
  // Item i stands for image i of icon, which outlives the box.
  TPageBox(const TAdvancedIcon &icon, QWidget *parent);
  TPageBoxDelegate &Delegate() const { return *delegate_; }
  // The selected image, -1 for none.
  int ItemIndex() const;
  void SetItemIndex(int index);
  // The rectangle item index occupies, in viewport coordinates.
  QRect ItemRect(int index) const;

signals:
  // A double-click on an item, or Enter on the current one: the user asks
  // to see that image.
  void itemOpened(int index);

protected:
  void keyPressEvent(QKeyEvent *event) override;
  void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
  TPageBoxDelegate *delegate_ = nullptr;
};

} // namespace tn
