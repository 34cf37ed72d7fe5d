#pragma once
// The image list: an owner-drawn list box whose item heights and drawing
// come from the window, and where an item's picture and lines go.
#include <QListWidget>
#include <functional>

#include "app/dragsout.h"
#include "app/noautocurrent.h"

namespace tn {

// Where PageBoxDrawItem puts the image and the two lines of an item.
struct TPageItemLayout {
  int ImageX, ImageY;
  int Line1X, Line1Y;
  int Line2X, Line2Y;
};
TPageItemLayout PageItemLayout(const QRect &rect, int columnWidth, int imageWidth, int imageHeight,
                               int h1, int h2);

class TPageBox final : public TNoAutoCurrent<TDragsOut<QListWidget>> {
  Q_OBJECT
public:
  static constexpr int kDefaultItemHeight = 48;
  using MeasureItem = std::function<void(int index, int &height)>;
  // Draws item index; answers where its image went (empty when none).
  using DrawItem = std::function<QRect(QPainter &, int index, const QRect &rect)>;
  TPageBox(MeasureItem measure, DrawItem draw, QWidget *parent);
  // The selected image, -1 for none.
  int ItemIndex() const;
  void SetItemIndex(int index);
  // The rectangle item index occupies, in viewport coordinates.
  QRect ItemRect(int index) const;
};

} // namespace tn
