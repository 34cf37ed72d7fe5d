// The window on a dark desktop and the dialogs of today: the form's fixed
// colours stay legible on a dark palette, each dialog says what it is for,
// the file list shows its columns whole, and the folder picker of Save all
// makes a typed new folder.
#include <QApplication>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <cmath>

#include "app/aboutdlg.h"
#include "app/palettecolours.h"
#include "app/previewdialog.h"
#include "fakeaboutsource.h"
#include "icofiles.h"
#include "modalwatch.h"
#include "windowfixture.h"

using namespace tn;
using tn::test::TWindowFixture;
using tn::test::WriteIco;

namespace {

// Text wants 4.5.
double Contrast(const QColor &a, const QColor &b) { return ContrastRatio(a, b); }

// qt6ct's "darker" scheme, the roles that matter here.
QPalette DarkPalette() {
  // setColor without a colour group sets the role for active, inactive and disabled widgets alike,
  // so the contrast checks do not depend on which window has the focus.
  QPalette p;
  p.setColor(QPalette::Window, QColor(53, 53, 53));
  p.setColor(QPalette::WindowText, QColor(240, 240, 240));
  p.setColor(QPalette::Base, QColor(42, 42, 42));
  p.setColor(QPalette::Text, QColor(240, 240, 240));
  p.setColor(QPalette::Button, QColor(53, 53, 53));
  p.setColor(QPalette::ButtonText, QColor(240, 240, 240));
  p.setColor(QPalette::Highlight, QColor(42, 130, 218));
  p.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
  p.setColor(QPalette::Light, QColor(90, 90, 90));
  p.setColor(QPalette::Dark, QColor(25, 25, 25));
  return p;
}

// Sets the application's palette for a scope.
struct TPaletteScope {
  // The initialiser runs before the constructor's body, so this holds the palette in force before
  // the new one is set.
  QPalette Saved = QApplication::palette();
  // The widgets hear of a new palette through posted events.
  explicit TPaletteScope(const QPalette &p) {
    QApplication::setPalette(p);
    QCoreApplication::processEvents();
  }
  // The events are run here too, so a widget that outlives the scope has its old colours back
  // before the next statement reads them.
  ~TPaletteScope() {
    QApplication::setPalette(Saved);
    QCoreApplication::processEvents();
  }
};

// The label is found by its object name. Renaming it in the form makes findChild return null, and
// the callers use the result at once.
QLabel *Caption(Twnd_tn_Main &w) { return w.findChild<QLabel *>(QStringLiteral("Panel3")); }

// The caption as drawn: its background and the text colour farthest from it.
double DrawnContrast(QWidget *widget) {
  // The pixel at 2,2 stands for the background, so that spot must stay clear of text and frame.
  const QImage shot = widget->grab().toImage();
  const QColor background = shot.pixelColor(2, 2);
  double best = 1;
  // Smoothed glyph edges are blends of text and background and score lower than the full text
  // colour, so the highest ratio found is that of the text itself. The search starts at 1, the
  // ratio of two equal colours.
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      best = std::max(best, Contrast(background, shot.pixelColor(x, y)));
  return best;
}

} // namespace

// Each slot builds its own window or dialog and reads the colours, titles or columns off the live
// widgets. The palette belongs to the whole application, so a test changes it only through
// TPaletteScope, which keeps one test's colours out of the next.
class AppearanceTest : public QObject {
  Q_OBJECT
private slots:
  void onALightDesktopTheFormsColoursAreAsDesigned() {
    TWindowFixture f;
    QCOMPARE(Caption(f.w)->palette().color(QPalette::Window), QColor(235, 234, 219));
    QVERIFY(Contrast(Caption(f.w)->palette().color(QPalette::Window),
                     Caption(f.w)->palette().color(QPalette::WindowText)) >= 4.5);
  }

  void onADarkDesktopEveryFixedColourStaysLegible() {
    // Declared before the fixture and so destroyed after it: the window is built under the dark
    // palette and is gone before the old one returns.
    const TPaletteScope dark(DarkPalette());
    TWindowFixture f;
    f.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    QLabel *caption = Caption(f.w);
    const QColor back = caption->palette().color(QPalette::Window);
    // The designed 235, 234, 219 has a lightness of (235 + 219) / 2 / 255, about 0.89, and would
    // fail here; the palette's own 53, 53, 53 has about 0.21.
    QVERIFY2(back.lightnessF() < 0.3, qPrintable(back.name()));
    QVERIFY(Contrast(back, caption->palette().color(QPalette::WindowText)) >= 4.5);
    // The palette says only what the label was given. This measures what it really paints.
    QVERIFY(DrawnContrast(caption) >= 4.5);

    tn::test::TFakeAboutSource source;
    const auto about = CreateAboutBox(nullptr, 0, QString(), source);
    const QColor body = about->palette().color(QPalette::Window);
    // The ratio is taken against the dialog's background, not the label's own Window role, and a
    // failure names the label.
    for (QLabel *l : {about->lDesc, about->lVer, about->lCopy1, about->lComment, about->lOS,
                      about->lCPU, about->lMem})
      QVERIFY2(Contrast(l->palette().color(QPalette::WindowText), body) >= 4.5,
               qPrintable(l->objectName()));
    // The navy comment stays blue, a light one.
    const QColor comment = about->lComment->palette().color(QPalette::WindowText);
    // White or grey text would pass the contrast check above but has three equal channels, so it
    // fails here.
    QVERIFY(comment.blue() > comment.red() && comment.blue() > comment.green());
    // The header's colours are fixed together: they stay as designed.
    QCOMPARE(about->Panel4->palette().color(QPalette::Window), QColor(98, 134, 225));
    QCOMPARE(about->lproduct->palette().color(QPalette::WindowText), QColor(Qt::white));
  }

  void aPaletteChangedWhileTheWindowIsOpenIsFollowed() {
    TWindowFixture f;
    {
      // The window already exists, so the caption can only turn dark by reacting to the change;
      // the scope has run the posted events before the next line looks.
      const TPaletteScope dark(DarkPalette());
      QVERIFY(Caption(f.w)->palette().color(QPalette::Window).lightnessF() < 0.3);
    }
    // The exact colour must return. A caption recoloured from its darkened shade instead of the
    // designed one would drift away from it.
    QCOMPARE(Caption(f.w)->palette().color(QPalette::Window), QColor(235, 234, 219));
  }

  void eachDialogSaysWhatItIsFor() {
    TWindowFixture f;
    struct Case {
      const char *command;
      const char *title;
    };
    // Adding goes through a file dialog as well, so its title is checked first. The icon added
    // then serves the save commands below.
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    QCOMPARE(f.dialogs.LastFileDialog.Title, QStringLiteral("Add library or icon"));
    f.t.Focus(0);
    f.t.PageBox()->SetItemIndex(0);
    const Case cases[] = {{"mmOpen", "Open"},
                          {"mmAddPage", "Add icon image"},
                          {"mmSaveLib", "Save icon library"},
                          {"mmSaveIcon", "Save icon"},
                          {"mmSavePage", "Save icon image"}};
    // With the flag cleared, mmOpen has no unsaved change to ask about.
    f.t.Workspace().SetModified(false);
    for (const Case &c : cases) {
      // A cancelled dialog still leaves its title behind, and nothing is opened or saved, so every
      // case starts from the same selection.
      f.dialogs.CancelFile();
      f.t.Command(c.command);
      QCOMPARE(f.dialogs.LastFileDialog.Title, QString::fromLatin1(c.title));
    }
    f.dialogs.Choose({QString::fromStdString(f.dir.file("pic.bmp"))}, 2);
    // The empty answer declines the colour question. Answers are queued before the command, which
    // asks while it runs.
    f.dialogs.ColorAnswers.push_back(std::nullopt);
    f.t.Command("mmSavePage");
    QCOMPARE(f.dialogs.ColorTitles,
             QStringList{QStringLiteral("Choose the colour for transparent pixels")});
    QVERIFY(f.dialogs.Unexpected.isEmpty());
  }

  void theFolderPickerMakesATypedNewFolder() {
    tn::test::TempDir dir;
    const QString base = QString::fromStdString(dir.path().string());
    QString title;
    // Set up before BrowseFolder, which does not return until the dialog is closed.
    tn::test::WhenModal([&](QWidget *modal) {
      auto *dlg = qobject_cast<QFileDialog *>(modal);
      if (!dlg)
        return;
      title = dlg->windowTitle();
      dlg->setDirectory(base);
      // This line edit exists only in Qt's own dialog; a native one has no such child.
      auto *edit = dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
      // Neither level exists yet, so the parent has to be made as well.
      edit->setText(QStringLiteral("made/inside"));
      // accept is protected in QFileDialog but public in QDialog. The call is virtual, so the
      // override still runs.
      static_cast<QDialog *>(dlg)->accept();
    });
    QString folder;
    QVERIFY(
        TQtDialogs().BrowseFolder(nullptr, QStringLiteral("Save all icons into folder"), folder));
    QCOMPARE(title, QStringLiteral("Save all icons into folder"));
    // The canonical path resolves links, which a temporary folder may lie behind. It is empty for
    // a path that does not exist, so two missing folders would compare equal; the isDir check
    // rules that out.
    QCOMPARE(QFileInfo(folder).canonicalFilePath(),
             QFileInfo(base + "/made/inside").canonicalFilePath());
    QVERIFY(QFileInfo(base + "/made/inside").isDir());
  }

  void theFileListShowsItsSizeTypeAndDateWhole() {
    tn::test::TempDir dir;
    const QString ico = WriteIco(dir, "a.ico", {16});
    tn::test::WriteFile(dir.file("b.dll"), tn::test::Bytes(3000, 'M'));
    tn::test::WriteFile(dir.file("c.png"), tn::test::MakePngImage(4, 4));
    TFileDialogState od;
    od.Title = QStringLiteral("Open");
    od.Filters = {QStringLiteral("All files|*.*")};
    od.FileName = ico;
    od.Preview = true;
    QStringList cut;
    // Starts false, so the test fails if the hook never reaches its measurements.
    bool whole = false;
    tn::test::WhenModal([&](QWidget *modal) {
      auto *dlg = qobject_cast<QFileDialog *>(modal);
      if (!dlg)
        return;
      auto *list = dlg->findChild<QTreeView *>(QStringLiteral("treeView"));
      // The dialog's model reads the folder in the background, so the rows have to be waited for.
      QTRY_VERIFY(list && list->model()->rowCount(list->rootIndex()) >= 3);
      QTest::qWait(50);
      const QFontMetrics metrics(list->font());
      // Column 0, the name, is left out; only columns 1 to 3 have to fit their text.
      for (int row = 0; row < list->model()->rowCount(list->rootIndex()); ++row)
        for (int column = 1; column < 4; ++column) {
          const QString text =
              list->model()->index(row, column, list->rootIndex()).data().toString();
          if (metrics.horizontalAdvance(text) > list->header()->sectionSize(column))
            cut << text;
        }
      // Sections no wider in total than the viewport mean that no column needs scrolling into
      // view.
      whole = list->header()->length() <= list->viewport()->width();
      dlg->reject();
    });
    ExecutePreviewFileDialog(nullptr, od);
    QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(", "))));
    QVERIFY(whole);
  }
};

QTEST_MAIN(AppearanceTest)
#include "appearance_test.moc"
