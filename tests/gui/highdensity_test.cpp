// The window on a dense screen (QT_SCALE_FACTOR=2, set before the
// application starts): it opens within the screen, and the icon list's
// pictures are drawn from images that have the device pixels.
#include <QScreen>
#include <QTest>
#include <QTreeView>

#include "app/mainwindow.h"
#include "icofiles.h"
#include "scripteddialogs.h"
#include "windowaccess.h"

using namespace tn;

class HighDensityTest : public QObject {
  Q_OBJECT
private slots:
  void theWindowOpensWithinTheScreensFreeArea() {
    tn::test::TScriptedDialogs dialogs;
    Twnd_tn_Main w({}, &dialogs);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.devicePixelRatio(), 2.0);
    const QRect area = w.screen()->availableGeometry();
    // The offscreen screen of 800 x 600 pixels is 400 x 300 here.
    QVERIFY2(area.height() < 532, qPrintable(QStringLiteral("%1").arg(area.height())));
    QVERIFY2(area.contains(w.frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                              .arg(w.frameGeometry().x())
                                                              .arg(w.frameGeometry().y())
                                                              .arg(w.frameGeometry().width())
                                                              .arg(w.frameGeometry().height())));
  }

  void theIconListDrawsTheImageWithTheDevicePixels() {
    tn::test::TempDir dir;
    tn::test::TScriptedDialogs dialogs;
    Twnd_tn_Main w({}, &dialogs);
    TMainWindowTestAccess t{w};
    constexpr QRgb kRed = qRgb(220, 20, 30), kBlue = qRgb(20, 40, 210);
    w.LoadFile(tn::test::WriteSolidIco(dir, "a.ico", {{32, kRed}, {64, kBlue}}));
    t.RefreshList();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QImage shot = t.Tree()->viewport()->grab().toImage();
    QCOMPARE(shot.devicePixelRatio(), 2.0);
    QRect blue, red;
    for (int y = 0; y < 2 * 34; ++y)
      for (int x = 0; x < 2 * 34; ++x) {
        const QRgb p = shot.pixel(x, y) & 0xFFFFFF;
        if (p == (kBlue & 0xFFFFFF))
          blue |= QRect(x, y, 1, 1);
        if (p == (kRed & 0xFFFFFF))
          red |= QRect(x, y, 1, 1);
      }
    // 32 pixels across at (1, 1), in 64 device pixels of their own.
    QCOMPARE(blue, QRect(2, 2, 64, 64));
    QVERIFY(red.isNull());
  }
};

int main(int argc, char **argv) {
  qputenv("QT_SCALE_FACTOR", "2");
  QApplication app(argc, argv);
  HighDensityTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "highdensity_test.moc"
