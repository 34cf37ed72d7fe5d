// No row of the icon list, and no item of the image list, becomes current
// until the user chooses one: not at start, after Open or Add, nor after
// the last icon in set order was deleted. The commands that act on the
// current row stay disabled until then.
#include <QFocusEvent>
#include <QPainter>
#include <QTest>
#include <QTreeView>

#include "app/mainwindow.h"
#include "icofiles.h"
#include "scripteddialogs.h"
#include "windowaccess.h"

using namespace tn;
using tn::test::TScriptedDialogs;
using tn::test::WriteIco;
using tn::test::WriteSolidIco;

namespace {

const QString kModule = QStringLiteral(TESSELLON_FIXTURES "/pe/icons64.dll");

struct Fixture {
  tn::test::TempDir dir;
  TScriptedDialogs dialogs;
  Twnd_tn_Main w;
  TMainWindowTestAccess t{w};

  explicit Fixture(QStringList commandLine = {}) : w(std::move(commandLine), &dialogs) {}

  bool ShowActive() {
    w.show();
    if (!QTest::qWaitForWindowExposed(&w))
      return false;
    w.activateWindow();
    return QTest::qWaitForWindowActive(&w);
  }
  // The keyboard focus arrives as it does when the window becomes active
  // again or a dialog closes: the view's focus handling runs whether or not
  // the platform hands the focus over.
  static void FocusIn(QWidget *view, Qt::FocusReason reason = Qt::ActiveWindowFocusReason) {
    view->setFocus(reason);
    QFocusEvent in(QEvent::FocusIn, reason);
    QApplication::sendEvent(view, &in);
  }
  bool Enabled(const char *item) const {
    t.ApplicationEventsIdle();
    return w.MenuAction(QString::fromLatin1(item))->isEnabled();
  }
  // Nothing current, the row commands off, and Ctrl+Del, Ctrl+S and Ins
  // ask nothing.
  void ExpectNothingChosen() const {
    QCOMPARE(t.FocusedRow(), -1);
    QVERIFY(!t.Tree()->currentIndex().isValid());
    QVERIFY(!Enabled("mmSaveIcon"));
    QVERIFY(!Enabled("mmDeleteIcon"));
    QVERIFY(!Enabled("mmAddPage"));
    QTest::keyClick(t.Tree(), Qt::Key_Delete, Qt::ControlModifier);
    QTest::keyClick(t.Tree(), Qt::Key_S, Qt::ControlModifier);
    QTest::keyClick(t.Tree(), Qt::Key_Insert);
    QCOMPARE(dialogs.Confirms, QStringList());
    QCOMPARE(dialogs.FileDialogs, 0);
  }
};

} // namespace

class FocusTest : public QObject {
  Q_OBJECT
private slots:
  void startWithAFileLeavesEveryRowUnchosen() {
    Fixture f({kModule});
    QVERIFY(f.ShowActive());
    QTRY_COMPARE(f.t.TreeModel()->rowCount(), 5); // the file is loaded once shown
    Fixture::FocusIn(f.t.Tree());
    f.ExpectNothingChosen();
    if (QTest::currentTestFailed())
      return;
    QCOMPARE(f.w.Workspace().WorkSet().Icons().Count(), 5);
    // The user's own keys still choose: Down takes the first row.
    QTest::keyClick(f.t.Tree(), Qt::Key_Down);
    QCOMPARE(f.t.FocusedRow(), 0);
    QCOMPARE(f.t.Tree()->selectionModel()->selectedRows().size(), 1);
    QVERIFY(f.Enabled("mmDeleteIcon"));
    QVERIFY(f.t.PageBox()->count() > 0);
  }

  void openAndAddLeaveEveryRowUnchosen() {
    Fixture f;
    QVERIFY(f.ShowActive());
    f.dialogs.Choose({kModule});
    f.t.Command("mmOpen");
    Fixture::FocusIn(f.t.Tree());
    f.dialogs.FileDialogs = 0;
    f.ExpectNothingChosen();
    if (QTest::currentTestFailed())
      return;
    // A row chosen before Add is gone with the rebuilt rows.
    f.t.Tree()->setCurrentIndex(f.t.TreeModel()->index(2, 0));
    QCOMPARE(f.t.FocusedRow(), 2);
    f.dialogs.Choose({WriteIco(f.dir, "a.ico", {16})});
    f.t.Command("mmAddLib");
    Fixture::FocusIn(f.t.Tree(), Qt::TabFocusReason);
    f.dialogs.FileDialogs = 0;
    f.ExpectNothingChosen();
    if (QTest::currentTestFailed())
      return;
    QCOMPARE(f.t.TreeModel()->rowCount(), 6);
    f.t.Workspace().SetModified(false);
  }

  void deletingTheLastIconInSetOrderLeavesNoRowChosen() {
    Fixture f;
    QVERIFY(f.ShowActive());
    f.dialogs.Choose({kModule});
    f.t.Command("mmOpen");
    f.dialogs.FileDialogs = 0;
    f.t.Tree()->setCurrentIndex(f.t.TreeModel()->index(4, 0));
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
    f.t.Command("mmDeleteIcon");
    QCOMPARE(f.t.TreeModel()->rowCount(), 4);
    f.dialogs.Confirms.clear();
    // The confirmation box closes and the list has the focus again.
    Fixture::FocusIn(f.t.Tree());
    f.ExpectNothingChosen();
    if (QTest::currentTestFailed())
      return;
    QCOMPARE(f.w.Workspace().WorkSet().Icons().Count(), 4);
    f.t.Workspace().SetModified(false);
  }

  void theImageListLeavesItsItemsUnchosenToo() {
    Fixture f;
    QVERIFY(f.ShowActive());
    f.dialogs.Choose({WriteIco(f.dir, "a.ico", {16, 32})});
    f.t.Command("mmAddLib");
    f.t.Tree()->setCurrentIndex(f.t.TreeModel()->index(0, 0));
    QCOMPARE(f.t.PageBox()->count(), 2);
    Fixture::FocusIn(f.t.PageBox(), Qt::TabFocusReason);
    QVERIFY(!f.t.PageBox()->currentIndex().isValid());
    QCOMPARE(f.t.PageBox()->ItemIndex(), -1);
    QVERIFY(!f.Enabled("mmDeletePage"));
    QTest::keyClick(f.t.PageBox(), Qt::Key_Delete);
    QCOMPARE(f.dialogs.Confirms, QStringList());
    f.t.Workspace().SetModified(false);
  }

  void theSelectedPicturesKeepTheirColoursAndTheSelectionShowsAroundThem() {
    Fixture f;
    QVERIFY(f.ShowActive());
    constexpr QRgb kRed = qRgb(255, 0, 0);
    f.dialogs.Choose({WriteSolidIco(f.dir, "red.ico", {{16, kRed}, {32, kRed}})});
    f.t.Command("mmAddLib");
    // Chosen with the keyboard, so the styles draw their focus frames.
    for (QWidget *view :
         {static_cast<QWidget *>(f.t.Tree()), static_cast<QWidget *>(f.t.PageBox())})
      view->setAttribute(Qt::WA_KeyboardFocusChange);
    f.t.Tree()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.t.Tree(), Qt::Key_Down);
    QVERIFY(f.t.Tree()->hasFocus());
    QCOMPARE(f.t.FocusedRow(), 0);
    auto redPixels = [](const QImage &shot) {
      int n = 0;
      for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
          n += shot.pixel(x, y) == qRgb(255, 0, 0);
      return n;
    };
    const QImage tree =
        f.t.Tree()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(redPixels(tree), 32 * 32);
    // Around the picture the row shows it is selected (the highlight, under
    // whatever frame the style draws).
    const QColor highlight = f.t.Tree()->palette().color(QPalette::Active, QPalette::Highlight);
    auto nearHighlight = [&](const QImage &shot, int x, int y) {
      const QColor c = shot.pixelColor(x, y);
      return std::abs(c.red() - highlight.red()) < 40 &&
             std::abs(c.green() - highlight.green()) < 40 &&
             std::abs(c.blue() - highlight.blue()) < 40;
    };
    QVERIFY(nearHighlight(tree, 33, 17));
    QVERIFY(nearHighlight(tree, 17, 33));

    f.t.PageBox()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(f.t.PageBox(), Qt::Key_Down);
    QCOMPARE(f.t.PageBox()->ItemIndex(), 0);
    const QImage box =
        f.t.PageBox()->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(redPixels(box), 16 * 16 + 32 * 32);
    QVERIFY(nearHighlight(box, box.width() - 20, 10));
    f.t.Workspace().SetModified(false);
  }
};

QTEST_MAIN(FocusTest)
#include "focus_test.moc"
