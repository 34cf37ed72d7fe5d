// Pictures in the two views and the image save paths, checked pixel by pixel
// on solid images whose colours are known.
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "app/mainwindow.h"
#include "iconmodel/iconimage.h"
#include "scripteddialogs.h"
#include "support/testsupport.h"
#include "windowaccess.h"

using namespace tn;
using tn::test::TScriptedDialogs;

namespace {

// A 32-bit DIB icon image of one opaque colour (alpha 255), AND mask clear.
tn::test::Bytes SolidDib32(int w, int h, QRgb colour) {
  tn::test::Bytes b;
  tn::test::append32(b, 40);
  tn::test::append32(b, static_cast<std::uint32_t>(w));
  tn::test::append32(b, static_cast<std::uint32_t>(2 * h));
  tn::test::append16(b, 1);
  tn::test::append16(b, 32);
  for (int i = 0; i < 6; ++i)
    tn::test::append32(b, 0);
  for (int i = 0; i < w * h; ++i)
    tn::test::append32(b, colour | 0xFF000000u);
  const int maskRow = ((w + 31) / 32) * 4;
  b.insert(b.end(), static_cast<std::size_t>(maskRow * h), 0);
  return b;
}

// An .ico of solid square images, one colour each.
QString WriteSolidIco(const tn::test::TempDir &dir, const std::string &name,
                      std::vector<std::pair<int, QRgb>> images) {
  std::vector<tn::test::IcoImage> entries;
  for (auto [size, colour] : images)
    entries.push_back({static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size), 0, 0, 1,
                       32, SolidDib32(size, size, colour)});
  tn::test::WriteFile(dir.file(name), tn::test::MakeIco(entries));
  return QString::fromStdString(dir.file(name));
}

struct Fixture {
  tn::test::TempDir dir;
  TScriptedDialogs dialogs;
  Twnd_tn_Main w{{}, &dialogs};
  TMainWindowTestAccess t{w};

  bool Decodes() {
    const auto &icons = w.Workspace().WorkSet().Icons();
    return icons.Count() > 0 && icons.Objects(0)->Images().Count() > 0 &&
           icons.Objects(0)->Images().Get(0)->GetHandle();
  }
  void Focus(int row) {
    t.Tree()->selectionModel()->setCurrentIndex(t.TreeModel()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
  }
};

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

} // namespace

class PaintingTest : public QObject {
  Q_OBJECT
private slots:
  void theRepresentativeImageIsCentredInAThirtyFourPixelSquare() {
    Fixture f;
    f.dialogs.Choose({WriteSolidIco(f.dir, "a.ico", {{16, kRed}, {48, kBlue}})});
    f.t.Command("mmAddLib");
    if (!f.Decodes())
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
    f.dialogs.Choose({WriteSolidIco(f.dir, "a.ico", {{16, kRed}, {32, kBlue}, {48, kBlue}})});
    f.t.Command("mmAddLib");
    if (!f.Decodes())
      QSKIP("images do not decode in this build");
    f.Focus(0);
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

  void selectedItemsAreFilledWithTheBrushAcrossTheirWidth() {
    Fixture f;
    f.dialogs.Choose({WriteSolidIco(f.dir, "a.ico", {{16, kRed}})});
    f.t.Command("mmAddLib");
    f.Focus(0);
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
    f.dialogs.Choose({WriteSolidIco(f.dir, "a.ico", {{16, kRed}})});
    f.t.Command("mmAddLib");
    if (!f.Decodes())
      QSKIP("images do not decode in this build");
    f.Focus(0);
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
    f.dialogs.Choose({WriteSolidIco(f.dir, "a.ico", {{16, kRed}, {32, kBlue}})});
    f.t.Command("mmAddLib");
    if (!f.Decodes())
      QSKIP("images do not decode in this build");
    f.Focus(0);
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
