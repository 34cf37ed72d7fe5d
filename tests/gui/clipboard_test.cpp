// Edit > Copy and dragging out: what the clipboard and a drop target get
// from the selected image or icon, and the files a drag leaves only for as
// long as the window lives.
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QTreeView>

#include "app/mainwindow.h"
#include "app/mimedata.h"
#include "icofiles.h"
#include "iconmodel/i2bconvert.h"
#include "imaging/pngcodec.h"
#include "scripteddialogs.h"
#include "windowaccess.h"

using namespace tn;
using namespace tn::test;

namespace {

// Straight alpha over a 32 x 32 image: a transparent top row, half-covered
// pixels and opaque ones of every hue.
std::uint32_t painted(int x, int y) {
  // Row 0 has alpha 0, rows 1 to 7 have 0x80 and the rest 0xFF. Red and green reach at most 31 * 8
  // = 248, so neither spills into the next channel. For example, x = 3, y = 10 gives 0xFF185040.
  const std::uint32_t alpha = y == 0 ? 0 : y < 8 ? 0x80 : 0xFF;
  return alpha << 24 | static_cast<std::uint32_t>(x * 8) << 16 |
         static_cast<std::uint32_t>(y * 8) << 8 | 0x40;
}

// The order of the members matters: the window takes the dialogs' address and the access object
// refers to the window, so each is built after what it uses and destroyed before it.
struct Fixture {
  TempDir dir;
  TScriptedDialogs dialogs;
  std::unique_ptr<Twnd_tn_Main> w = std::make_unique<Twnd_tn_Main>(QStringList{}, &dialogs);
  TMainWindowTestAccess t{*w};

  // A.ico: 16 x 16 at 8 bits, the painted 32 x 32 at 32 bits, 48 x 48.
  QString ico() {
    WriteFile(dir.file("a.ico"), MakeIco({DibEntry(16, 16, 8),
                                          {32, 32, 0, 0, 1, 32, PaintedDib32(32, 32, painted)},
                                          DibEntry(48, 48, 8, 3)}));
    return QString::fromStdString(dir.file("a.ico"));
  }
  // Focusing node 0 chooses the icon without choosing an image. A test that wants no icon chosen
  // calls OpenFile directly.
  void Open(const QString &file) {
    w->OpenFile(file);
    t.Focus(0);
  }
  const TAdvancedIcon &Icon() const { return *t.Workspace().WorkSet().Icons().Objects(0); }
};

// A missing data object and one without formats both count as empty.
bool clipboardEmpty() {
  const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
  return !mime || mime->formats().isEmpty();
}

Bytes bytesOf(const QByteArray &a) { return Bytes(a.begin(), a.end()); }

// Writes the icon through its own SaveToStream, to give the bytes that copied and dragged data
// must equal.
Bytes icoBytes(const TAdvancedIcon &icon) {
  TMemorySink stream;
  icon.SaveToStream(stream);
  return stream.TakeBytes();
}

// The painted picture came through: its size, every covered pixel as
// painted, the transparent ones transparent.
void checkPainted(const QByteArray &png, const QImage &image) {
  // A failing check returns from this function only; the calling test is marked failed but runs
  // on.
  TBitmapData b;
  QVERIFY(DecodePng(bytesOf(png), 64, b));
  QCOMPARE(b.Width, 32);
  QCOMPARE(b.Height, 32);
  QCOMPARE(image.size(), QSize(32, 32));
  QVERIFY(image.hasAlphaChannel());
  // Straight ARGB32 has the same layout as painted, so pixels compare directly whatever format the
  // image arrived in.
  const QImage straight = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // Under zero alpha the PNG must hold no colour either: painted(5, 0) is 0x00280040, yet 0 is
      // expected.
      const std::uint32_t want = (painted(x, y) >> 24) == 0 ? 0 : painted(x, y);
      const std::uint32_t got = b.Pixels[static_cast<std::size_t>(y * 32 + x)];
      QVERIFY2(got == want,
               qPrintable(QStringLiteral("PNG %1,%2: %3").arg(x).arg(y).arg(got, 0, 16)));
      // Qt's image is held to less: where alpha is 0, the colour beneath is not compared.
      if (want == 0)
        QCOMPARE(qAlpha(straight.pixel(x, y)), 0);
      else
        QCOMPARE(straight.pixel(x, y), want);
    }
}

} // namespace

// Most tests open an icon in a real window, choose an icon or one of its images, run the command
// or ask for the drag data, and compare the result byte by byte or pixel by pixel. Dialogs are
// scripted, so an error message ends up in a list instead of stopping the run.
class ClipboardTest : public QObject {
  Q_OBJECT
private slots:
  // Qt Test calls this before each test. The clipboard outlives a fixture, so data left by one
  // test could otherwise satisfy the next.
  void init() { QGuiApplication::clipboard()->clear(); }

  void copyWithAnImageSelectedGivesItsPngWithAlphaAndQtsImage() {
    Fixture f;
    f.Open(f.ico());
    // Image 1 is the painted one; the other two would not match checkPainted.
    f.t.PageBox()->SetItemIndex(1);
    f.t.Command("mmCopy");
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime);
    QVERIFY(mime->hasFormat(kPngMimeType));
    QVERIFY(mime->hasImage());
    // With an image selected the icon's file must be absent, or a paste could yield the whole icon
    // instead of the image.
    QVERIFY(!mime->hasFormat(kIcoMimeType));
    checkPainted(mime->data(kPngMimeType), qvariant_cast<QImage>(mime->imageData()));
    QVERIFY(f.dialogs.Errors.isEmpty());
  }

  void copyWithOnlyAnIconGivesItsIcoFileAndItsRepresentativeImage() {
    Fixture f;
    f.Open(f.ico());
    // No image is selected, and that is what makes Copy take the whole icon.
    QCOMPARE(f.t.PageBox()->ItemIndex(), -1);
    f.t.Command("mmCopy");
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime);
    // The whole icon, as "Save icon..." writes it: here the very file.
    QCOMPARE(bytesOf(mime->data(kIcoMimeType)), ReadFile(f.dir.file("a.ico")));
    QCOMPARE(bytesOf(mime->data(kIcoMimeType)), icoBytes(f.Icon()));
    // Its representative image is the 32-pixel one the list shows.
    QCOMPARE(f.t.TreeModel()->Row(0).ImageIndex, 1);
    checkPainted(mime->data(kPngMimeType), qvariant_cast<QImage>(mime->imageData()));
  }

  void anIconWithoutARepresentativeImageIsShownByItsLargest() {
    Fixture f;
    // The largest stands in the middle, so taking the first or the last image would fail. Each
    // size has its own colour, which shows which image was taken.
    f.Open(WriteSolidIco(f.dir, "big.ico", {{48, 0x112233}, {64, 0x445566}, {40, 0x778899}}));
    QCOMPARE(f.t.TreeModel()->Row(0).ImageIndex, -1);
    f.t.Command("mmCopy");
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    QVERIFY(mime && mime->hasFormat(kIcoMimeType));
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    QCOMPARE(image.size(), QSize(64, 64));
    // 0x445566 belongs to the 64-pixel image; the leading FF is full alpha.
    QCOMPARE(image.pixel(10, 10), 0xFF445566u);
  }

  void copyNeedsAChosenIconAndReportsAnImageThatCannotBeDrawn() {
    Fixture f;
    f.w->OpenFile(f.ico());
    // The idle handler brings the menu's enabled state up to date, so it has to run before the
    // action is looked at.
    f.t.ApplicationEventsIdle();
    QVERIFY(!f.w->MenuAction(QStringLiteral("mmCopy"))->isEnabled());
    // The command is run although its action is disabled: it must do nothing by itself.
    f.t.Command("mmCopy");
    QVERIFY(clipboardEmpty());
    IcoImage broken = DibEntry(16, 16, 8);
    // The length stays as it was while the bitmap's header is overwritten, so the file still lists
    // an image but its data makes no sense.
    broken.data.assign(broken.data.size(), 0x55);
    WriteFile(f.dir.file("broken.ico"), MakeIco({broken}));
    f.Open(QString::fromStdString(f.dir.file("broken.ico")));
    f.t.PageBox()->SetItemIndex(0);
    f.t.Command("mmCopy");
    QCOMPARE(f.dialogs.Errors, QStringList{QStringLiteral("Icon image is not valid.")});
    // An image that cannot be drawn must leave nothing on the clipboard, not even a part of the
    // formats.
    QVERIFY(clipboardEmpty());
  }

  void ctrlCCopiesFromEitherList() {
    Fixture f;
    f.w->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
    // Key presses reach a shortcut only in an active window, so the window is shown and activated
    // first.
    f.w->activateWindow();
    QTest::qWait(0);
    f.Open(f.ico());
    // Copy has to be enabled before the key is pressed, as a disabled action ignores its shortcut.
    f.t.ApplicationEventsIdle();
    f.t.Tree()->setFocus();
    // Not the list's own Ctrl+C, which copies the text of a cell.
    QTest::keyClick(f.t.Tree(), Qt::Key_C, Qt::ControlModifier);
    QVERIFY(QGuiApplication::clipboard()->mimeData()->hasFormat(kIcoMimeType));
    f.t.PageBox()->SetItemIndex(1);
    f.t.PageBox()->setFocus();
    QTest::keyClick(f.t.PageBox(), Qt::Key_C, Qt::ControlModifier);
    const QMimeData *mime = QGuiApplication::clipboard()->mimeData();
    // The icon copied a moment ago is gone, so the second key press did replace the clipboard.
    QVERIFY(!mime->hasFormat(kIcoMimeType));
    checkPainted(mime->data(kPngMimeType), qvariant_cast<QImage>(mime->imageData()));
  }

  void dragsCarryFilesNamedAsTheSaveDialogsProposeWithTheirData() {
    Fixture f;
    // A name with a control character, as file names may hold them.
    WriteFile(f.dir.file("a\tb.ico"), ReadFile(f.ico().toStdString()));
    f.Open(QString::fromStdString(f.dir.file("a\tb.ico")));
    f.t.PageBox()->SetItemIndex(1);

    std::unique_ptr<QMimeData> image = f.t.PageBoxDragItem(1);
    QVERIFY(image);
    QCOMPARE(image->urls().size(), 1);
    const QFileInfo png(image->urls().front().toLocalFile());
    // The name is in capitals with the tab turned into an underscore, followed by the icon's index
    // 0 and the image's index 1.
    QCOMPARE(png.fileName(), QStringLiteral("A_B_0_1.png"));
    // A target may take either the file or the data, so both must hold the same bytes.
    QCOMPARE(ReadFile(png.filePath().toStdString()), bytesOf(image->data(kPngMimeType)));
    checkPainted(image->data(kPngMimeType), qvariant_cast<QImage>(image->imageData()));

    std::unique_ptr<QMimeData> icon = f.t.TreeDragNode(0);
    QVERIFY(icon);
    QCOMPARE(icon->urls().size(), 1);
    const QFileInfo file(icon->urls().front().toLocalFile());
    QCOMPARE(file.fileName(), QStringLiteral("A_B_0.ico"));
    QCOMPARE(ReadFile(file.filePath().toStdString()), icoBytes(f.Icon()));
    QCOMPARE(bytesOf(icon->data(kIcoMimeType)), icoBytes(f.Icon()));
    QVERIFY(icon->hasImage());

    // The same image dragged again gets a file of its own: a drop target
    // may still read the first.
    std::unique_ptr<QMimeData> again = f.t.PageBoxDragItem(1);
    // Image 1 is dragged a second time while the first data object is still alive; the new file
    // must neither reuse nor remove the old one.
    QVERIFY(again->urls().front() != image->urls().front());
    QVERIFY(png.exists());
    QVERIFY(f.dialogs.Errors.isEmpty());
  }

  void theDragFolderIsPrivateAndGoesWithTheWindow() {
    Fixture f;
    f.Open(f.ico());
    QVERIFY(f.t.DragFolder().isEmpty()); // nothing made before a drag
    std::unique_ptr<QMimeData> icon = f.t.TreeDragNode(0);
    QVERIFY(icon);
    // Copied now, because the access object refers to the window and cannot be asked once that is
    // gone.
    const QString folder = f.t.DragFolder();
    QVERIFY(
        QFileInfo(icon->urls().front().toLocalFile()).absoluteFilePath().startsWith(folder + "/"));
    // The mask drops the owner's bits; nothing may remain for the group or for others.
    QCOMPARE(QFileInfo(folder).permissions() &
                 (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                  QFile::WriteOther | QFile::ExeOther),
             QFile::Permissions());
    // Destroying the window removes the folder with its files, even though the drag's data object
    // is still alive.
    f.w.reset();
    QVERIFY(!QDir(folder).exists());
  }

  void bothListsStartADragFromTheRowPressed() {
    Fixture f;
    f.w->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.w.get()));
    f.Open(f.ico());
    // For the tree only the flag that allows dragging is checked; the mouse is tried on the other
    // list.
    QVERIFY(f.t.TreeModel()->flags(f.t.TreeModel()->index(0, 1)) & Qt::ItemIsDragEnabled);
    // The window's hook is replaced by one that only notes the row: no drag
    // is run.
    int asked = -1;
    f.t.PageBox()->SetDragRow([&](int row) {
      asked = row;
      return std::unique_ptr<QMimeData>();
    });
    // A scrolling widget gets its mouse events through its viewport, so they are sent there.
    QWidget *viewport = f.t.PageBox()->viewport();
    const QPoint at = f.t.PageBox()->ItemRect(2).center();
    QTest::mousePress(viewport, Qt::LeftButton, {}, at);
    // The pointer moves 80 pixels in two steps, well beyond the distance at which Qt takes a press
    // for a drag.
    QTest::mouseMove(viewport, at + QPoint(40, 0));
    QTest::mouseMove(viewport, at + QPoint(80, 0));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, at + QPoint(80, 0));
    // The row must be the one under the press, not the one where the pointer ended.
    QCOMPARE(asked, 2);
  }
};

QTEST_MAIN(ClipboardTest)
#include "clipboard_test.moc"
