// Pictures in the two views and the image save paths, checked pixel by pixel
// on solid images whose colours are known.
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "app/mainwindow.h"
#include "icofiles.h"
#include "iconmodel/iconimage.h"
#include "scripteddialogs.h"
#include "support/testsupport.h"
#include "windowaccess.h"
#include "windowfixture.h"

using namespace tn;
using tn::test::TScriptedDialogs;
using tn::test::WriteSolidIco;

namespace {

using Fixture = tn::test::TWindowFixture;

// The box of pixels of one colour.
QRect BoxOf(const QImage &image, QRgb colour) {
  QRect box;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF))
        box |= QRect(x, y, 1, 1);
  return box;
}

constexpr QRgb kRed = qRgb(220, 20, 30);
constexpr QRgb kBlue = qRgb(20, 40, 210);
constexpr QRgb kGreen = qRgb(30, 190, 60);

// An item of the image list drawn on white, as the list draws it.
QImage DrawPageItem(TMainWindowTestAccess &t, int index, int height) {
  QImage canvas(255, height, QImage::Format_ARGB32);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  p.setBrush(Qt::white);
  t.PageBoxDrawItem(p, index, QRect(0, 0, 255, height));
  return canvas;
}

// The icon list's picture cell at (10, 3) drawn on white, for a device of
// that pixel ratio; the canvas holds device pixels.
QImage DrawTreeCell(TMainWindowTestAccess &t, int row, qreal ratio) {
  QImage canvas(QSize(80, 40) * ratio, QImage::Format_ARGB32);
  canvas.setDevicePixelRatio(ratio);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  t.TreeAfterCellPaint(p, row, 0, QRect(10, 3, 34, 34));
  return canvas;
}

} // namespace

class PaintingTest : public QObject {
  Q_OBJECT
private slots:
  void theRepresentativeImageIsCentredInAThirtyFourPixelSquare() {
    Fixture f;
    if (!f.Add({WriteSolidIco(f.dir, "a.ico", {{16, kRed}, {48, kBlue}})}))
      QSKIP("images do not decode in this build");
    QImage canvas(80, 40, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
      QPainter p(&canvas);
      // A wider column 0: the square stays at the cell's left.
      f.t.TreeAfterCellPaint(p, 0, 0, QRect(10, 3, 60, 34));
      f.t.TreeAfterCellPaint(p, 0, 1, QRect(0, 0, 80, 34)); // other columns: nothing
    }
    QCOMPARE(BoxOf(canvas, kRed), QRect(10 + 9, 3 + 9, 16, 16));
    QVERIFY(BoxOf(canvas, kBlue).isNull());
  }

  void theTreePaintsOnlyWhatIsVisibleAndDecodesOnce() {
    Fixture f;
    QStringList files;
    for (int i = 0; i < 40; ++i)
      files << WriteSolidIco(f.dir, "i" + std::to_string(i) + ".ico", {{32, kBlue}});
    f.dialogs.Choose(files);
    f.t.Command("mmAddLib");
    if (!f.Decodes())
      QSKIP("images do not decode in this build");
    f.w.resize(628, 300);
    f.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    QImage shot = f.t.Tree()->viewport()->grab().toImage();

    const QRect box = BoxOf(shot, kBlue);
    QVERIFY(!box.isNull());
    // (34 - 32) / 2 from the cell's corner, at its own size, in its own
    // colours from the first row on: nothing the style paints over a row
    // (hover, focus frame) covers the picture.
    QCOMPARE(box.left(), 1);
    QCOMPARE(box.top(), 1);
    QCOMPARE(box.width(), 32);
    // Only the rows painted were drawn, once each: repainting reuses them.
    const int visible = f.t.Tree()->viewport()->height() / 34 + 1;
    QVERIFY(visible < 40);
    const int cached = f.t.CachedTreePixmaps();
    QVERIFY(cached > 0 && cached <= visible);
    f.t.Tree()->viewport()->grab();
    QCOMPARE(f.t.CachedTreePixmaps(), cached);
    f.t.Workspace().SetModified(false);
  }

  void pageBoxDrawsTheSixteenPixelImageAtTwentyFourTwentySix() {
    Fixture f;
    if (!f.Add({WriteSolidIco(f.dir, "a.ico", {{16, kRed}, {32, kBlue}, {48, kBlue}})}))
      QSKIP("images do not decode in this build");
    f.t.Focus(0);
    QImage canvas(255, 68, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
      QPainter p(&canvas);
      p.setBrush(Qt::white);
      f.t.PageBoxDrawItem(p, 0, QRect(0, 0, 255, 68));
    }
    QCOMPARE(BoxOf(canvas, kRed), QRect(24, 26, 16, 16));
    f.t.Workspace().SetModified(false);
  }

  void aTwoHundredFiftySixPixelImageIsListedAsItIsAndDrawnWholeInItsItem() {
    Fixture f;
    if (!f.Add({WriteSolidIco(f.dir, "a.ico", {{256, kRed}, {48, kBlue}})}))
      QSKIP("images do not decode in this build");
    f.t.Focus(0);
    QCOMPARE(f.t.PageBox()->item(0)->text(), QStringLiteral("256 x 256 - 32bit"));
    QCOMPARE(f.t.PageBox()->item(1)->text(), QStringLiteral("48 x 48 - 32bit"));
    // The entry keeps the format's 0; the image column stays 64 wide, and
    // the image is scaled into it, centred down the 68-pixel item.
    QCOMPARE(f.w.Workspace().ScratchIcon().Images().Get(0)->Width, std::uint8_t(0));
    int height = 48;
    f.t.PageBoxMeasureItem(0, height);
    QCOMPARE(height, 68);
    QCOMPARE(BoxOf(DrawPageItem(f.t, 0, 68), kRed), QRect(0, 2, 64, 64));
    // Smaller images stay as they are.
    QCOMPARE(BoxOf(DrawPageItem(f.t, 1, 68), kBlue), QRect(8, 10, 48, 48));
    f.t.Workspace().SetModified(false);
  }

  void anImageWiderThanTheColumnKeepsItsAspect() {
    Fixture f;
    // comdlg32 has such an image: 76 x 24.
    tn::test::WriteFile(
        f.dir.file("wide.ico"),
        tn::test::MakeIco({{76, 24, 0, 0, 1, 32, tn::test::SolidDib32(76, 24, kRed)},
                           {16, 16, 0, 0, 1, 0, tn::test::SolidDib32(16, 16, kBlue)}}));
    if (!f.Add({QString::fromStdString(f.dir.file("wide.ico"))}))
      QSKIP("images do not decode in this build");
    f.t.Focus(0);
    QCOMPARE(f.t.PageBox()->item(0)->text(), QStringLiteral("76 x 24 - 32bit"));
    // A BitCount of 0 in the entry shows the depth the image states.
    QCOMPARE(f.t.PageBox()->item(1)->text(), QStringLiteral("16 x 16 - 32bit"));
    QCOMPARE(BoxOf(DrawPageItem(f.t, 0, 68), kRed), QRect(0, 24, 64, 20));
    f.t.Workspace().SetModified(false);
  }

  void largeImagesAreScaledSmoothlyWithoutDarkEdges() {
    Fixture f;
    // Opaque red left of column 130, transparent black right of it.
    const tn::test::Bytes half = tn::test::PaintedDib32(
        256, 256, [](int x, int) { return x < 130 ? 0xFFFF0000u : 0x00000000u; });
    tn::test::WriteFile(f.dir.file("half.ico"), tn::test::MakeIco({{0, 0, 0, 0, 1, 32, half}}));
    if (!f.Add({QString::fromStdString(f.dir.file("half.ico"))}))
      QSKIP("images do not decode in this build");
    f.t.Focus(0);
    const QImage item = DrawPageItem(f.t, 0, 68);
    bool blended = false;
    for (int y = 2; y < 66; ++y)
      for (int x = 0; x < 64; ++x) {
        const QColor c = item.pixelColor(x, y);
        // Red over white, never darkened by the transparent pixels' black.
        QVERIFY2(c.red() == 255 && c.green() == c.blue(),
                 qPrintable(QStringLiteral("%1,%2: %3").arg(x).arg(y).arg(c.name())));
        blended |= c.green() > 0 && c.green() < 255;
      }
    QVERIFY(blended); // a smooth filter, not every fourth pixel
    QCOMPARE(item.pixelColor(10, 30), QColor(255, 0, 0));
    QCOMPARE(item.pixelColor(50, 30), QColor(Qt::white));
    f.t.Workspace().SetModified(false);
  }

  void aTwoHundredFiftySixPixelRepresentativeIsScaledIntoTheSquare() {
    Fixture f;
    if (!f.Add({WriteSolidIco(f.dir, "big.ico", {{256, kRed}})}))
      QSKIP("images do not decode in this build");
    QCOMPARE(f.t.TreeModel()->Row(0).ImageIndex, 0);
    QCOMPARE(BoxOf(DrawTreeCell(f.t, 0, 1), kRed), QRect(10 + 1, 3 + 1, 32, 32));
    f.t.Workspace().SetModified(false);
  }

  void aDenseScreenTakesTheImageThatHasTheDevicePixels() {
    Fixture f;
    // d.ico: a 16-colour 32-pixel image, then a 32-bit 16-pixel one, which
    // is the representative.
    tn::test::WriteFile(
        f.dir.file("d.ico"),
        tn::test::MakeIco({tn::test::DibEntry(32, 32, 4),
                           {16, 16, 0, 0, 1, 32, tn::test::SolidDib32(16, 16, kRed)}}));
    if (!f.Add({WriteSolidIco(f.dir, "a.ico", {{32, kRed}, {64, kBlue}}),
                WriteSolidIco(f.dir, "b.ico", {{256, kGreen}, {48, kBlue}, {32, kRed}}),
                WriteSolidIco(f.dir, "c.ico", {{16, kBlue}, {32, kRed}}),
                QString::fromStdString(f.dir.file("d.ico"))}))
      QSKIP("images do not decode in this build");
    // At ratio 1 each row shows its 32-pixel representative image.
    for (int row = 0; row < 3; ++row)
      QCOMPARE(BoxOf(DrawTreeCell(f.t, row, 1), kRed), QRect(11, 4, 32, 32));
    // At ratio 2 the cell has 64 device pixels: the 64-pixel image, the
    // 256-pixel one scaled (the 48 has too few), or the 32 doubled when no
    // image has more pixels.
    const QRect device(22, 8, 64, 64);
    QCOMPARE(BoxOf(DrawTreeCell(f.t, 0, 2), kBlue), device);
    QCOMPARE(BoxOf(DrawTreeCell(f.t, 1, 2), kGreen), device);
    QCOMPARE(BoxOf(DrawTreeCell(f.t, 2, 2), kRed), device);
    // Fewer colours would show less: the 16-pixel representative is doubled
    // rather than replaced by the 16-colour 32-pixel image.
    QCOMPARE(f.t.TreeModel()->Row(3).ImageIndex, 1);
    QCOMPARE(BoxOf(DrawTreeCell(f.t, 3, 2), kRed), QRect(2 * 19, 2 * 12, 32, 32));
    f.t.Workspace().SetModified(false);
  }

  void selectedItemsAreFilledWithTheBrushAcrossTheirWidth() {
    Fixture f;
    f.dialogs.Choose({WriteSolidIco(f.dir, "a.ico", {{16, kRed}})});
    f.t.Command("mmAddLib");
    f.t.Focus(0);
    QImage canvas(255, 68, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
      QPainter p(&canvas);
      p.setBrush(QColor(0, 120, 215));
      p.setBackground(QColor(0, 120, 215));
      p.setBackgroundMode(Qt::OpaqueMode);
      p.setPen(Qt::white);
      f.t.PageBoxDrawItem(p, 0, QRect(0, 0, 255, 68));
    }
    QCOMPARE(canvas.pixel(254, 0), qRgb(0, 120, 215));
    QCOMPARE(canvas.pixel(0, 67), qRgb(0, 120, 215));
    f.t.Workspace().SetModified(false);
  }

  void savePageAsBitmapFillsTransparencyAndTheExtraRow() {
    Fixture f;
    if (!f.Add({WriteSolidIco(f.dir, "a.ico", {{16, kRed}})}))
      QSKIP("images do not decode in this build");
    f.t.Focus(0);
    f.t.PageBox()->SetItemIndex(0);
    // "Bitmaps" picked, a name typed without extension.
    f.dialogs.Choose({QString::fromStdString(f.dir.file("pic"))}, 2);
    f.dialogs.ColorAnswers.push_back(QColor(10, 200, 30));
    f.t.Command("mmSavePage");
    QVERIFY2(f.dialogs.Errors.isEmpty(), qPrintable(f.dialogs.Errors.join(';')));
    QVERIFY(!std::filesystem::exists(f.dir.file("pic")));
    QImage bmp(QString::fromStdString(f.dir.file("pic.bmp")));
    QVERIFY(!bmp.isNull());
    QCOMPARE(bmp.size(), QSize(16, 17));
    QCOMPARE(bmp.pixel(0, 16) & 0xFFFFFF, qRgb(10, 200, 30) & 0xFFFFFF);
    QCOMPARE(bmp.pixel(15, 16) & 0xFFFFFF, qRgb(10, 200, 30) & 0xFFFFFF);
    QCOMPARE(bmp.pixel(5, 5) & 0xFFFFFF, kRed & 0xFFFFFF);
    QCOMPARE(f.t.spd().FileName, QString::fromStdString(f.dir.file("pic.bmp")));
  }

  void savePageAsIconWritesOneImage() {
    Fixture f;
    if (!f.Add({WriteSolidIco(f.dir, "a.ico", {{16, kRed}, {32, kBlue}})}))
      QSKIP("images do not decode in this build");
    f.t.Focus(0);
    f.t.PageBox()->SetItemIndex(1);
    f.dialogs.Choose({QString::fromStdString(f.dir.file("one.dat"))}, 4); // "All files"
    f.t.Command("mmSavePage");
    QVERIFY2(f.dialogs.Errors.isEmpty(), qPrintable(f.dialogs.Errors.join(';')));
    TAdvancedIcon back;
    QVERIFY(back.LoadFromFile(f.dir.file("one.ico")));
    QCOMPARE(back.Images().Count(), 1);
    QCOMPARE(back.Images().Get(0)->Width, std::uint8_t(32));
    QVERIFY(!std::filesystem::exists(f.dir.file("one.dat")));
    QImage read(QString::fromStdString(f.dir.file("one.ico")));
    QCOMPARE(read.size(), QSize(32, 32));
    QCOMPARE(read.pixel(3, 3) & 0xFFFFFF, kBlue & 0xFFFFFF);
  }
};

QTEST_MAIN(PaintingTest)
#include "painting_test.moc"
