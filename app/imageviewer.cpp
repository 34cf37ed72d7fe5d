/*
 * Shows one icon image in a dialog, enlarged by whole factors over a checkerboard that makes
 * transparency visible. ShowImage takes a copy of the image, renders it once and sizes the window;
 * buttons, shortcut keys and Ctrl+wheel then all end in SetZoom. SetZoom hands the same rendered
 * picture to the canvas with a new factor, and the canvas scales it while painting. The scroll
 * area shows the part that fits.
 */
#include "app/imageviewer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "app/mimedata.h"
#include "app/pixmapcache.h"
#include "iconmodel/iconimage.h"

namespace tn {

namespace {

constexpr int kCheckSide = 8; // logical pixels of one checkerboard square
const QColor kCheckLight(204, 204, 204);
const QColor kCheckDark(153, 153, 153);

} // namespace

QString ImageFacts(const TIconImage &image) {
  const auto format = image.Format();
  // The missing format has to be tested first, since the second test dereferences it.
  const QString kind = !format                        ? QStringLiteral("no image data")
                       : *format == TImageFormat::Png ? QStringLiteral("PNG")
                                                      : QStringLiteral("bitmap");
  return QStringLiteral("%1 x %2 pixels, %3 bits per pixel, %4, %5 bytes")
      .arg(image.ShownWidth())
      .arg(image.ShownHeight())
      .arg(image.ShownBitCount())
      .arg(kind, QLocale().toString(static_cast<qulonglong>(image.BytesInRes)));
}

TViewerCanvas::TViewerCanvas(QWidget *parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ViewerCanvas"));
}

// The fixed size is what the scroll area takes its scroll ranges from. The explicit update covers
// a new picture of the same size, where no resize would trigger a repaint. A null picture gives an
// empty canvas.
void TViewerCanvas::SetPicture(QImage picture, int zoom) {
  picture_ = std::move(picture);
  zoom_ = zoom;
  setFixedSize(sizeHint());
  update();
}

QSize TViewerCanvas::sizeHint() const { return picture_.size() * zoom_; }

void TViewerCanvas::paintEvent(QPaintEvent *event) {
  QPainter p(this);
  const QRect area = event->rect() & QRect(QPoint(0, 0), sizeHint());
  // The checkerboard only where the picture is: around it the window's own
  // colour, so the image's edges show.
  p.fillRect(area, kCheckLight);
  // Starts at the square containing the area's corner, so partial repaints line up with earlier
  // ones: a left edge of 13 starts at 13 / 8 * 8 = 8. The intersection with the area trims the
  // squares at its edges.
  for (int y = area.top() / kCheckSide * kCheckSide; y <= area.bottom(); y += kCheckSide)
    for (int x = area.left() / kCheckSide * kCheckSide; x <= area.right(); x += kCheckSide)
      if (((x / kCheckSide) + (y / kCheckSide)) % 2 != 0)
        p.fillRect(QRect(x, y, kCheckSide, kCheckSide) & area, kCheckDark);
  // Each pixel a square: no smoothing, whatever the zoom and the screen.
  p.setRenderHint(QPainter::SmoothPixmapTransform, false);
  p.drawImage(QRect(QPoint(0, 0), sizeHint()), picture_);
}

TImageViewer::TImageViewer(QWidget *parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ImageViewer"));
  setSizeGripEnabled(true);
  auto *layout = new QVBoxLayout(this);
  canvas_ = new TViewerCanvas(this);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName(QStringLiteral("ViewerArea"));
  scroll_->setWidget(canvas_);
  scroll_->setAlignment(Qt::AlignCenter);
  // Wheel events arrive at the viewport, so the filter has to sit there to see them before the
  // area scrolls.
  scroll_->viewport()->installEventFilter(this);
  layout->addWidget(scroll_, 1);

  facts_ = new QLabel(this);
  facts_->setObjectName(QStringLiteral("ViewerFacts"));
  facts_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(facts_);

  auto *bar = new QHBoxLayout;
  zoomOut_ = new QPushButton(QStringLiteral("Zoom &out"), this);
  zoomIn_ = new QPushButton(QStringLiteral("Zoom &in"), this);
  zoomText_ = new QLabel(this);
  zoomText_->setObjectName(QStringLiteral("ViewerZoom"));
  // Reserves room for a wide text so that the buttons beside it don't shift as the zoom changes.
  zoomText_->setMinimumWidth(fontMetrics().horizontalAdvance(QStringLiteral("800 %")) + 8);
  zoomText_->setAlignment(Qt::AlignCenter);
  auto *actual = new QPushButton(QStringLiteral("&100 %"), this);
  auto *copy = new QPushButton(QStringLiteral("&Copy"), this);
  auto *close = new QPushButton(QStringLiteral("Close"), this);
  // Dialog buttons are auto-default otherwise, and Enter would press whichever has the focus; this
  // way Enter closes unless set differently below.
  for (QPushButton *b : {zoomOut_, zoomIn_, actual, copy, close})
    b->setAutoDefault(false);
  close->setDefault(true);
  bar->addWidget(zoomOut_);
  bar->addWidget(zoomText_);
  bar->addWidget(zoomIn_);
  bar->addWidget(actual);
  bar->addStretch(1);
  bar->addWidget(copy);
  bar->addWidget(close);
  layout->addLayout(bar);
  connect(zoomOut_, &QPushButton::clicked, this, [this] { SetZoom(zoom_ - 1); });
  connect(zoomIn_, &QPushButton::clicked, this, [this] { SetZoom(zoom_ + 1); });
  connect(actual, &QPushButton::clicked, this, [this] { SetZoom(1); });
  connect(copy, &QPushButton::clicked, this, [this] { Copy(); });
  connect(close, &QPushButton::clicked, this, &QDialog::close);

  // The keys image viewers answer; Ctrl+= is Ctrl++ without Shift.
  auto key = [this](QList<QKeySequence> keys, auto fn) {
    // The platform's standard key can be empty or the same as one written out beside it, so empty
    // and repeated sequences are dropped before the action gets them.
    QList<QKeySequence> distinct;
    for (const QKeySequence &k : keys)
      if (!k.isEmpty() && !distinct.contains(k))
        distinct << k;
    auto *a = new QAction(this);
    a->setShortcuts(distinct);
    connect(a, &QAction::triggered, this, fn);
    addAction(a);
  };
  key({QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal),
       QKeySequence(Qt::CTRL | Qt::Key_Plus)},
      [this] { SetZoom(zoom_ + 1); });
  key({QKeySequence::ZoomOut, QKeySequence(Qt::CTRL | Qt::Key_Minus)},
      [this] { SetZoom(zoom_ - 1); });
  key({QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { SetZoom(1); });
  key({QKeySequence::Copy}, [this] { Copy(); });
}

TImageViewer::~TImageViewer() = default;

void TImageViewer::ShowImage(const TIconImage &image, const QString &title) {
  // The copy keeps Copy and the facts independent of the caller's image once this returns.
  image_ = TIconImage::CreateCopy(image);
  picture_ = RenderIconImage(*image_);
  setWindowTitle(title);
  facts_->setText(ImageFacts(*image_));
  zoom_ = 0; // SetZoom below always draws
  SetZoom(1);
  // Comes last because it measures the picture set above and the dialog's finished contents.
  fitToImage();
}

// Steps past either limit are clamped and then end at the equality test, so callers can pass zoom_
// + 1 or - 1 unchecked.
void TImageViewer::SetZoom(int zoom) {
  zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
  if (zoom == zoom_)
    return;
  // The point at the middle of the view stays there.
  const QPointF middle(scroll_->horizontalScrollBar()->value() + scroll_->viewport()->width() / 2.0,
                       scroll_->verticalScrollBar()->value() + scroll_->viewport()->height() / 2.0);
  // ShowImage sets zoom_ to 0, which must not be divided by.
  const double ratio = zoom_ > 0 ? static_cast<double>(zoom) / zoom_ : 1.0;
  zoom_ = zoom;
  canvas_->SetPicture(picture_, zoom_);
  zoomText_->setText(QStringLiteral("%1 %").arg(zoom_ * 100));
  zoomOut_->setEnabled(zoom_ > kMinZoom);
  zoomIn_->setEnabled(zoom_ < kMaxZoom);
  // Set after SetPicture, because a scroll bar limits its value to the current range, which the
  // new canvas size widens or narrows.
  scroll_->horizontalScrollBar()->setValue(
      static_cast<int>(middle.x() * ratio - scroll_->viewport()->width() / 2.0));
  scroll_->verticalScrollBar()->setValue(
      static_cast<int>(middle.y() * ratio - scroll_->viewport()->height() / 2.0));
}

QString TImageViewer::Facts() const { return facts_->text(); }

void TImageViewer::Copy() {
  // The clipboard takes ownership of the data, hence the release. Before the first ShowImage there
  // is nothing to copy.
  if (image_)
    QGuiApplication::clipboard()->setMimeData(ImageMimeData(*image_).release());
}

void TImageViewer::fitToImage() {
  // Room for the image at 100 % and a little around it, within most of the
  // screen; the buttons set the least width.
  QSize want = picture_.size() + QSize(2 * kCheckSide, 2 * kCheckSide) +
               QSize(2 * scroll_->frameWidth(), 2 * scroll_->frameWidth());
  if (const QScreen *s = screen())
    want = want.boundedTo(s->availableGeometry().size() * 3 / 4);
  // The raised minimum forces the layout's size hint up to the wanted size, and resize applies it.
  // A 32 x 32 picture wants 48 x 48 plus the frame and so gets 160 x 120.
  scroll_->setMinimumSize(want.expandedTo(QSize(160, 120)));
  resize(sizeHint());
  scroll_->setMinimumSize(160, 120); // and the user may make it smaller again
}

bool TImageViewer::eventFilter(QObject *watched, QEvent *event) {
  // Ctrl+wheel zooms, a notch a step; the wheel alone scrolls.
  if (watched == scroll_->viewport() && event->type() == QEvent::Wheel) {
    auto *wheel = static_cast<QWheelEvent *>(event);
    if (wheel->modifiers() & Qt::ControlModifier) {
      // Fine wheels (touchpads) send parts of a notch.
      wheelTurn_ += wheel->angleDelta().y();
      // A full notch is 120. Three turns of 50 make 150: one step, with 30 kept for the next
      // event. Division truncates towards zero, so -150 likewise gives -1 and keeps -30.
      const int steps = wheelTurn_ / QWheelEvent::DefaultDeltasPerStep;
      wheelTurn_ -= steps * QWheelEvent::DefaultDeltasPerStep;
      if (steps != 0)
        SetZoom(zoom_ + steps);
      // Consumed even when no full step was reached, or the area would scroll during a slow zoom.
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

} // namespace tn
