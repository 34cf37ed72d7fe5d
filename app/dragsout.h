#pragma once
// Item views whose rows can be dragged out of the window: what a row
// carries comes from the window, the drag itself is the view's.
#include <QAbstractItemView>
#include <QDrag>
#include <QImage>
#include <QMimeData>
#include <QPixmap>
#include <functional>
#include <memory>

namespace tn {

template <class View> class TDragsOut : public View {
public:
  using View::View;
  // What dragging a row out carries; null for nothing, and no drag starts.
  using DragRow = std::function<std::unique_ptr<QMimeData>(int row)>;
  void SetDragRow(DragRow dragRow) {
    dragRow_ = std::move(dragRow);
    this->setDragEnabled(true);
    this->setDragDropMode(QAbstractItemView::DragOnly);
    this->setDefaultDropAction(Qt::CopyAction);
  }

protected:
  void startDrag(Qt::DropActions) override {
    const QModelIndex current = this->currentIndex();
    if (!dragRow_ || !current.isValid())
      return;
    std::unique_ptr<QMimeData> mime = dragRow_(current.row());
    if (!mime)
      return;
    auto *drag = new QDrag(this); // Qt deletes it when the drag is over
    if (mime->hasImage()) {
      QImage picture = qvariant_cast<QImage>(mime->imageData());
      if (picture.width() > kPictureSide || picture.height() > kPictureSide)
        picture = picture.scaled(kPictureSide, kPictureSide, Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
      drag->setPixmap(QPixmap::fromImage(picture));
      drag->setHotSpot(QPoint(picture.width() / 2, picture.height() / 2));
    }
    drag->setMimeData(mime.release());
    drag->exec(Qt::CopyAction);
  }

private:
  static constexpr int kPictureSide = 64; // what follows the pointer
  DragRow dragRow_;
};

} // namespace tn
