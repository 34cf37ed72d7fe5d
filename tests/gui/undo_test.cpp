// Edit > Undo and Redo in the window: every change of the set (Del, Ctrl+Del,
// Delete all, Ins, Add, a drop) is taken back exactly, with the modified
// state it had, and done again; the keys reach both.
#include <QAction>
#include <QTest>
#include <QTreeView>
#include <functional>

#include "icofiles.h"
#include "windowfixture.h"

using namespace tn;
using tn::test::TWindowFixture;
using tn::test::WriteIco;

namespace {

// Everything of the set Undo must bring back: each icon's name and, in
// order, its images' entry fields and bytes; and the rows, in set order.
struct Shot {
  // Icons is read from the set itself and Rows from the list's model, so a set that came back
  // without its rows being refreshed still compares unequal.
  QStringList Icons;
  QStringList Rows;
  // Part of the comparison, so an undo that restores the icons but leaves the wrong flag fails
  // too.
  bool Modified;
  bool operator==(const Shot &) const = default;
};

// Only reads the window, so a shot can be taken between any two steps. The image bytes go in as a
// hash with the default seed, which is stable within the run; shots are compared only with others
// of the same test.
Shot shotOf(const TWindowFixture &f) {
  Shot s{{}, f.Names(), f.w.Workspace().Modified()};
  const TIconList &icons = f.w.Workspace().WorkSet().Icons();
  for (int i = 0; i < icons.Count(); ++i) {
    QString line = QString::fromStdString(icons.Strings(i));
    const TIconImageList &images = icons.Objects(i)->Images();
    for (std::uint16_t k = 0; k < images.Count(); ++k) {
      const TIconImage &im = *images.Get(k);
      const auto bytes = im.Bytes();
      line += QStringLiteral(" | %1x%2 %3bit %4B %5")
                  .arg(im.Width)
                  .arg(im.Height)
                  .arg(im.BitCount)
                  .arg(im.BytesInRes)
                  .arg(qHashBits(bytes.data(), bytes.size()));
    }
    s.Icons << line;
  }
  return s;
}

// Writes a 24 x 24 PNG into the fixture's own folder, which goes away with the fixture. The path
// is returned in the form the file dialog and the drop take.
QString pngFile(TWindowFixture &f, const std::string &name) {
  tn::test::WriteFile(f.dir.file(name), tn::test::MakePngImage(24, 24));
  return QString::fromStdString(f.dir.file(name));
}

// Runs the idle update first, because the menu items get their state there and no event loop turns
// between the steps of a test. Without it the answer would be the state of an earlier step.
bool enabled(TWindowFixture &f, const char *item) {
  f.t.ApplicationEventsIdle();
  return f.w.MenuAction(QString::fromLatin1(item))->isEnabled();
}

} // namespace

class UndoTest : public QObject {
  Q_OBJECT
private slots:
  // Each case runs one change in a new window and walks its history: change, undo, redo, then undo
  // down to the opened file. Whole shots are compared, so a restored icon in the wrong place or
  // with altered bytes fails as surely as a missing one.
  void everyChangeOfTheSetIsUndoneExactlyAndRedone() {
    struct Case {
      const char *name;
      std::function<void(TWindowFixture &)> change;
      const char *undoCaption;
    };
    const Case cases[] = {
        {"Del",
         [](TWindowFixture &f) {
           // Row 0 is A_0 with images 16, 32 and 48; item 1 is the 32-pixel one, so undo has to
           // put it back between its neighbours and not at the end.
           f.t.Focus(0);
           f.t.PageBox()->SetItemIndex(1);
           // The answer is queued before the command, since the command asks its question while it
           // runs.
           f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
           f.t.Command("mmDeletePage");
         },
         "&Undo Delete icon image"},
        {"Ctrl+Del",
         [](TWindowFixture &f) {
           // Row 1 is "Icon 2", whose name was made up by the program, so undo must restore the
           // name as well as the images.
           f.t.Focus(1);
           f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
           f.t.Command("mmDeleteIcon");
         },
         "&Undo Delete icon"},
        {"Ctrl+Del on the last icon",
         [](TWindowFixture &f) {
           f.t.Focus(2);
           f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
           f.t.Command("mmDeleteIcon");
         },
         "&Undo Delete icon"},
        {"Delete all",
         [](TWindowFixture &f) {
           f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
           f.t.Command("mmDeleteAll");
         },
         "&Undo Delete all icons"},
        {"Ins",
         [](TWindowFixture &f) {
           f.t.Focus(0);
           f.dialogs.Choose({pngFile(f, "new.png")});
           f.t.Command("mmAddPage");
         },
         "&Undo Add icon image"},
        {"Add",
         [](TWindowFixture &f) {
           // This writes a.ico anew with a single image while the set still holds the three of the
           // old file. An undo that read the file again would bring back the wrong images.
           f.Add({WriteIco(f.dir, "d.ico", {16}), WriteIco(f.dir, "a.ico", {32})});
         },
         "&Undo Add library or icon"},
        {"a dropped file", [](TWindowFixture &f) { f.Drop({WriteIco(f.dir, "e.ico", {48})}); },
         "&Undo Add library or icon"},
        {"a dropped PNG",
         [](TWindowFixture &f) {
           // A dropped PNG goes into the focused icon as one more image, hence the caption of Ins
           // and not that of Add.
           f.t.Focus(2);
           f.Drop({pngFile(f, "dropped.png")});
         },
         "&Undo Add icon image"},
    };
    // A window for each case keeps one case's history and queued answers away from the next.
    for (const Case &c : cases) {
      TWindowFixture f;
      // Opened, so unmodified; the second icon's name is an automatic one.
      const QString a = WriteIco(f.dir, "a.ico", {16, 32, 48});
      f.w.OpenFile(a);
      f.Add({a, WriteIco(f.dir, "c.ico", {24}, 32)});
      // Clears the flag but keeps the history, as the check of Undo below shows. The shot before
      // the change is thus unmodified and the one after it modified, so undo has to switch the
      // flag back.
      f.t.Workspace().SetModified(false);
      QCOMPARE(f.Names(), (QStringList{"A_0", "Icon 2", "C_0"}));
      f.t.RefreshList();
      QVERIFY2(enabled(f, "mmUndo"), c.name); // the Add above
      const Shot before = shotOf(f);
      c.change(f);
      QVERIFY2(f.dialogs.Errors.isEmpty(), qPrintable(f.dialogs.Errors.join(';')));
      const Shot after = shotOf(f);
      // A change that did nothing would let the undo comparison below pass without testing
      // anything.
      QVERIFY2(after != before, c.name);
      QVERIFY2(after.Modified, c.name);
      f.t.ApplicationEventsIdle(); // the captions follow at idle time
      QCOMPARE(f.w.MenuAction(QStringLiteral("mmUndo"))->text(),
               QString::fromLatin1(c.undoCaption));
      // A new change leaves nothing to redo.
      QVERIFY2(!enabled(f, "mmRedo"), c.name);

      f.t.Command("mmUndo");
      QVERIFY2(shotOf(f) == before, c.name);
      QVERIFY2(enabled(f, "mmRedo"), c.name);
      // The expected caption comes from the undo one: "&Undo Delete icon" becomes "&Redo Delete
      // icon".
      QCOMPARE(f.w.MenuAction(QStringLiteral("mmRedo"))->text(),
               QString::fromLatin1(c.undoCaption)
                   .replace(QStringLiteral("&Undo"), QStringLiteral("&Redo")));
      f.t.Command("mmRedo");
      QVERIFY2(shotOf(f) == after, c.name);
      // Undoing every step, the Add before the change included, gives
      // back the opened file, unmodified.
      f.t.Command("mmUndo");
      // The first undo takes back the redone change, this one the Add. The flag must end
      // unmodified because that was the state before the Add.
      f.t.Command("mmUndo");
      QVERIFY2(!enabled(f, "mmUndo"), c.name);
      QCOMPARE(f.Names(), QStringList{"A_0"});
      QVERIFY2(!f.w.Workspace().Modified(), c.name);
      QVERIFY(f.dialogs.Unexpected.isEmpty());
      f.t.Workspace().SetModified(false);
    }
  }

  void undoShowsTheIconItTookBack() {
    TWindowFixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16, 32}), WriteIco(f.dir, "b.ico", {16}),
           WriteIco(f.dir, "c.ico", {16})});
    f.t.Focus(1);
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
    f.t.Command("mmDeleteIcon");
    f.t.Command("mmUndo");
    // The restored icon is chosen again, its images listed.
    QCOMPARE(f.t.FocusedRow(), f.RowOfIcon(1));
    // C_0 has one image as well, so the image count alone could not tell whether the right icon is
    // chosen.
    QCOMPARE(f.t.TreeModel()->Row(f.t.FocusedRow()).Name, std::string("B_0"));
    QCOMPARE(f.t.PageBox()->count(), 1);
    // An image taken back shows in the image list at once.
    f.t.Focus(0);
    f.t.PageBox()->SetItemIndex(0);
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
    f.t.Command("mmDeletePage");
    QCOMPARE(f.t.PageBox()->count(), 1);
    // The image count is checked in both views, as the image list and the row in the icon list are
    // separate displays of the same icon.
    QCOMPARE(f.t.TreeModel()->Row(0).ImageCount, 1);
    f.t.Command("mmUndo");
    QCOMPARE(f.t.FocusedRow(), 0);
    QCOMPARE(f.t.PageBox()->count(), 2);
    QCOMPARE(f.t.TreeModel()->Row(0).ImageCount, 2);
    f.t.Workspace().SetModified(false);
  }

  void theKeysReachUndoAndRedoAndCtrlAStaysAdd() {
    TWindowFixture f;
    f.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    f.w.activateWindow();
    // Shortcuts reach only the active window, so the test waits for that before it sends a key.
    QVERIFY(QTest::qWaitForWindowActive(&f.w));
    f.Add({WriteIco(f.dir, "a.ico", {16}), WriteIco(f.dir, "b.ico", {16})});
    f.t.Focus(0);
    // A key does not pass through Command(), which runs the idle update itself. It is run by hand
    // before these keys, as the shortcut of a disabled action does nothing.
    f.t.ApplicationEventsIdle();
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
    QTest::keyClick(f.t.Tree(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(f.Names(), QStringList{"B_0"});
    f.t.ApplicationEventsIdle();
    QTest::keyClick(f.t.Tree(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.Names(), (QStringList{"A_0", "B_0"}));
    f.t.ApplicationEventsIdle();
    // Ctrl+Shift+Z and, further down, Ctrl+Y both redo. The undo between them gives the second one
    // something to do again.
    QTest::keyClick(f.t.Tree(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.Names(), QStringList{"B_0"});
    f.t.ApplicationEventsIdle();
    QTest::keyClick(f.t.Tree(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.Names(), (QStringList{"A_0", "B_0"}));
    f.t.ApplicationEventsIdle();
    QTest::keyClick(f.t.Tree(), Qt::Key_Y, Qt::ControlModifier);
    QCOMPARE(f.Names(), QStringList{"B_0"});
    // Ctrl+A is still "Add library or icon...".
    f.dialogs.CancelFile();
    const int dialogs = f.dialogs.FileDialogs;
    // Qt's item views take Ctrl+A as Select All, so the key is sent to the tree, where the two
    // meanings would collide.
    QTest::keyClick(f.t.Tree(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(f.dialogs.FileDialogs, dialogs + 1);
    QVERIFY(f.dialogs.LastFileDialog.MultiSelect);
    QVERIFY(f.dialogs.Unexpected.isEmpty());
    f.t.Workspace().SetModified(false);
  }

  // The unmodified state belongs to a place in the history, not to the latest command: saving
  // moves it to the set without the image, so undo leaves it and redo returns to it.
  void aSavedLibraryIsTheUnmodifiedState() {
    TWindowFixture f;
    f.w.OpenFile(WriteIco(f.dir, "a.ico", {16, 32}));
    f.t.Focus(0);
    f.t.PageBox()->SetItemIndex(0);
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
    f.t.Command("mmDeletePage");
    f.dialogs.Type(QString::fromStdString(f.dir.file("lib")));
    f.t.Command("mmSaveLib");
    QVERIFY(!f.w.Workspace().Modified());
    f.t.Command("mmUndo"); // the set differs from the file now
    QVERIFY(f.w.Workspace().Modified());
    f.t.Command("mmRedo");
    QVERIFY(!f.w.Workspace().Modified());
    // Opening a file starts afresh: nothing to take back.
    f.w.OpenFile(WriteIco(f.dir, "b.ico", {16}));
    QVERIFY(!enabled(f, "mmUndo"));
    QVERIFY(!enabled(f, "mmRedo"));
    // With no step to name, the caption falls back to the bare word.
    QCOMPARE(f.w.MenuAction(QStringLiteral("mmUndo"))->text(), QStringLiteral("&Undo"));
    f.t.Workspace().SetModified(false);
  }

  void answeringNoRecordsNothing() {
    TWindowFixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    f.t.Workspace().SetModified(false);
    f.t.Focus(0);
    f.dialogs.ConfirmAnswers.push_back(TModalResult::No);
    f.t.Command("mmDeleteIcon");
    f.t.Command("mmUndo"); // takes back the Add, not a deletion that never was
    // Had the declined deletion been recorded, the one undo would have used it up and A_0 would
    // still be listed.
    QCOMPARE(f.Names(), QStringList{});
    QVERIFY(!enabled(f, "mmUndo"));
  }
};

QTEST_MAIN(UndoTest)
#include "undo_test.moc"
