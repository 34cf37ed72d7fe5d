#pragma once
// One image seen at its size: 100 % and enlarged 2x to 8x pixel for pixel
// (each pixel a sharp square), on a checkerboard that shows its
// transparency, with its facts (pixel size, depth, PNG or bitmap, bytes)
// and Copy.
#include <QDialog>
#include <QImage>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;

namespace tn {

class TIconImage;

// The picture on its checkerboard at a zoom; its size follows the zoom.
class TViewerCanvas final : public QWidget {
  Q_OBJECT
public:
  explicit TViewerCanvas(QWidget *parent);
  void SetPicture(QImage picture, int zoom);
  QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent *event) override;

private:
  QImage picture_;
  int zoom_ = 1;
};

class TImageViewer final : public QDialog {
  Q_OBJECT
public:
  static constexpr int kMinZoom = 1;
  static constexpr int kMaxZoom = 8;
  explicit TImageViewer(QWidget *parent);
  ~TImageViewer() override;

  // Shows a copy of image (sharing its bytes) at 100 %; title names it.
  void ShowImage(const TIconImage &image, const QString &title);
  int Zoom() const { return zoom_; }
  // Clamped to 1x to 8x.
  void SetZoom(int zoom);
  QString Facts() const;
  // The image's own pixels, as the canvas enlarges them.
  const QImage &Picture() const { return picture_; }
  TViewerCanvas *Canvas() const { return canvas_; }
  // Puts the image on the clipboard as Edit > Copy does.
  void Copy();

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

private:
  void fitToImage();

  std::unique_ptr<TIconImage> image_;
  QImage picture_;
  int zoom_ = 1;
  int wheelTurn_ = 0; // of the wheel, short of a notch
  TViewerCanvas *canvas_ = nullptr;
  QScrollArea *scroll_ = nullptr;
  QLabel *facts_ = nullptr;
  QLabel *zoomText_ = nullptr;
  QPushButton *zoomOut_ = nullptr;
  QPushButton *zoomIn_ = nullptr;
};

// "256 x 256 pixels, 32 bits per pixel, PNG, 37,772 bytes".
QString ImageFacts(const TIconImage &image);

} // namespace tn
