// An image seen at its size: the viewer that double-click, Enter and View >
// Actual size open; its zoom from 1x to 8x, pixel for pixel, on a
// checkerboard; its facts and Copy; and the room a wider window gives the
// image list.
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>
#include <QWheelEvent>

#include "app/imageviewer.h"
#include "icofiles.h"
#include "windowfixture.h"

using namespace tn;
using tn::test::TWindowFixture;

namespace {

// A 40 x 40 image whose pixels differ from their neighbours, with a
// transparent band along the top.
QRgb painted(int x, int y) {
  return y < 4 ? 0u : 0xFF000000u | static_cast<QRgb>(x * 6) << 16 | static_cast<QRgb>(y * 6) << 8;
}

QString paintedIco(TWindowFixture &f) {
  tn::test::WriteFile(
      f.dir.file("p.ico"),
      tn::test::MakeIco({tn::test::DibEntry(16, 16, 8),
                         {40, 40, 0, 0, 1, 32, tn::test::PaintedDib32(40, 40, painted)}}));
  return QString::fromStdString(f.dir.file("p.ico"));
}

TImageViewer *viewerOf(TWindowFixture &f) { return f.w.findChild<TImageViewer *>(); }

// The viewer as the user has it: shown and active, so its keys work.
bool activeViewer(TImageViewer *viewer) {
  if (!viewer || !QTest::qWaitForWindowExposed(viewer))
    return false;
  viewer->activateWindow();
  return QTest::qWaitForWindowActive(viewer);
}

// The painted 40-pixel image of the first icon in the viewer, through View >
// Actual size; null when it is not up and active.
TImageViewer *viewPainted(TWindowFixture &f) {
  f.t.Focus(0);
  f.t.PageBox()->SetItemIndex(1);
  f.t.Command("mmActualSize");
  TImageViewer *viewer = viewerOf(f);
  return activeViewer(viewer) ? viewer : nullptr;
}

void ctrlWheel(TImageViewer *viewer, int notches) {
  QWidget *viewport = viewer->findChild<QScrollArea *>()->viewport();
  QWheelEvent wheel(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(),
                    QPoint(0, 120 * notches), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
                    false);
  QApplication::sendEvent(viewport, &wheel);
}

} // namespace

class ViewerTest : public QObject {
  Q_OBJECT
private slots:
  void doubleClickEnterAndActualSizeOpenTheImageAtItsSize() {
    TWindowFixture f;
    f.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    if (!f.Add({paintedIco(f)}))
      QSKIP("images do not decode in this build");
    f.t.Focus(0);
    QCoreApplication::processEvents();
    // A double-click on the second image.
    const QRect item = f.t.PageBox()->ItemRect(1);
    QTest::mouseDClick(f.t.PageBox()->viewport(), Qt::LeftButton, {}, item.center());
    TImageViewer *viewer = viewerOf(f);
    QVERIFY(viewer && viewer->isVisible());
    QCOMPARE(viewer->windowTitle(), QStringLiteral("P_0_1"));
    QCOMPARE(viewer->Zoom(), 1);
    QCOMPARE(viewer->Picture().size(), QSize(40, 40));
    QCOMPARE(viewer->Canvas()->size(), QSize(40, 40));
    const int bytes = f.w.Workspace().WorkSet().Icons().Objects(0)->Images().Get(1)->BytesInRes;
    QCOMPARE(viewer->Facts(), QStringLiteral("40 x 40 pixels, 32 bits per pixel, bitmap, %1 bytes")
                                  .arg(QLocale().toString(bytes)));
    // Enter on the first image shows that one in the same viewer.
    f.t.PageBox()->SetItemIndex(0);
    QTest::keyClick(f.t.PageBox(), Qt::Key_Return);
    QCOMPARE(viewerOf(f), viewer);
    QCOMPARE(viewer->windowTitle(), QStringLiteral("P_0_0"));
    QCOMPARE(viewer->Picture().size(), QSize(16, 16));
    // View > Actual size with only the icon chosen: its largest image.
    f.t.PageBox()->SetItemIndex(-1);
    f.t.Command("mmActualSize");
    QCOMPARE(viewer->windowTitle(), QStringLiteral("P_0_1"));
    QCOMPARE(f.w.MenuAction(QStringLiteral("mmActualSize"))->shortcut(),
             QKeySequence(Qt::CTRL | Qt::Key_0));
    // The viewer holds its own copy: deleting the image leaves it intact.
    f.t.PageBox()->SetItemIndex(1);
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
    f.t.Command("mmDeletePage");
    QCOMPARE(viewer->Picture().size(), QSize(40, 40));
    viewer->close();
    f.t.Workspace().SetModified(false);
  }

  void theZoomGoesFromOneToEightPixelForPixelOnACheckerboard() {
    TWindowFixture f;
    if (!f.Add({paintedIco(f)}))
      QSKIP("images do not decode in this build");
    TImageViewer *viewer = viewPainted(f);
    QVERIFY(viewer);
    ctrlWheel(viewer, 1);
    QCOMPARE(viewer->Zoom(), 2);
    QTest::keyClick(viewer, Qt::Key_Plus, Qt::ControlModifier);
    QCOMPARE(viewer->Zoom(), 3);
    QTest::keyClick(viewer, Qt::Key_Equal, Qt::ControlModifier); // Ctrl++ without Shift
    QCOMPARE(viewer->Zoom(), 4);
    QTest::keyClick(viewer, Qt::Key_Minus, Qt::ControlModifier);
    QCOMPARE(viewer->Zoom(), 3);
    QCOMPARE(viewer->Canvas()->size(), QSize(120, 120));
    // Each pixel a 3 x 3 square of its own colour; the transparent band
    // shows the checkerboard's two greys.
    const QImage shot = viewer->Canvas()->grab().toImage();
    for (int y = 4; y < 40; y += 5)
      for (int x = 0; x < 40; x += 3)
        for (int dy = 0; dy < 3; ++dy)
          for (int dx = 0; dx < 3; ++dx)
            QCOMPARE(shot.pixel(3 * x + dx, 3 * y + dy) | 0xFF000000u, painted(x, y));
    QSet<QRgb> band;
    for (int y = 0; y < 12; ++y)
      for (int x = 0; x < 120; ++x)
        band.insert(shot.pixel(x, y) & 0xFFFFFFu);
    QCOMPARE(band, (QSet<QRgb>{qRgb(204, 204, 204) & 0xFFFFFFu, qRgb(153, 153, 153) & 0xFFFFFFu}));
    // Never past 8x or below 100 %; Ctrl+0 is 100 %.
    ctrlWheel(viewer, 20);
    QCOMPARE(viewer->Zoom(), 8);
    QCOMPARE(viewer->Canvas()->size(), QSize(320, 320));
    QTest::keyClick(viewer, Qt::Key_0, Qt::ControlModifier);
    QCOMPARE(viewer->Zoom(), 1);
    ctrlWheel(viewer, -3);
    QCOMPARE(viewer->Zoom(), 1);
    // A wheel without Ctrl scrolls, and leaves the zoom.
    QWidget *viewport = viewer->findChild<QScrollArea *>()->viewport();
    QWheelEvent plain(QPointF(20, 20), viewport->mapToGlobal(QPointF(20, 20)), QPoint(),
                      QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &plain);
    QCOMPARE(viewer->Zoom(), 1);
    f.t.Workspace().SetModified(false);
  }

  void copyPutsTheImageOnTheClipboardAsPng() {
    TWindowFixture f;
    if (!f.Add({paintedIco(f)}))
      QSKIP("images do not decode in this build");
    TImageViewer *viewer = viewPainted(f);
    QVERIFY(viewer);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(viewer, Qt::Key_C, Qt::ControlModifier);
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime && mime->hasFormat(QStringLiteral("image/png")));
    const QImage png = QImage::fromData(mime->data(QStringLiteral("image/png")), "PNG");
    QCOMPARE(png.size(), QSize(40, 40));
    QCOMPARE(png.pixel(5, 20), painted(5, 20));
    QCOMPARE(qAlpha(png.pixel(5, 1)), 0);
    f.t.Workspace().SetModified(false);
  }

  void aWiderWindowWidensTheImageListToo() {
    TWindowFixture f;
    f.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    const int tree = f.t.Tree()->width();
    const int images = f.t.PageBox()->width();
    f.w.resize(f.w.width() + 400, f.w.height());
    QTRY_VERIFY(f.t.PageBox()->width() > images + 150);
    QVERIFY(f.t.Tree()->width() > tree + 150);
  }
};

QTEST_MAIN(ViewerTest)
#include "viewer_test.moc"
