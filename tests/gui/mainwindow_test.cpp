// The main window's commands, driven offscreen with scripted dialogs.
#include <QAbstractButton>
#include <QAction>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <filesystem>

#include <unistd.h>

#include "app/mainwindow.h"
#include "core/hostile_files.h"
#include "icofiles.h"
#include "iconmodel/iconimage.h"
#include "io/mappedfile.h"
#include "modalwatch.h"
#include "scripteddialogs.h"
#include "support/testsupport.h"
#include "windowaccess.h"
#include "windowfixture.h"

using namespace tn;
using tn::test::TScriptedDialogs;
using tn::test::WriteIco;

namespace {

using Fixture = tn::test::TWindowFixture;

} // namespace

// Drives the main window through menu commands, key clicks and hand-made events, then checks what
// the user would see against what the workspace holds. A slot queues the dialog answers first and
// runs the command afterwards, because the command takes its answers while it runs. Enabled states
// and the "Modified" panel are read after ApplicationEventsIdle. Whether the set is marked
// modified decides if Open and closing ask "Save changes?", so slots set or clear that flag to
// choose the path they take. No window or dialog script is shared between slots.
class MainWindowTest : public QObject {
  Q_OBJECT
private slots:
  void startsEmptyWithCaptionAndPanels() {
    Fixture f;
    QCOMPARE(f.w.windowTitle(), QStringLiteral("Quenvik Tessellon"));
    QCOMPARE(f.w.StatusText(0), QStringLiteral("Icon count: 0"));
    QCOMPARE(f.w.StatusText(1), QString());
    QCOMPARE(f.t.TreeModel()->rowCount(), 0);
    QVERIFY(!f.w.Workspace().Modified());
    // -1 means that no column has been sorted by; the rows then stand in set order.
    QCOMPARE(f.t.SortColumn(), -1);
    // The picture column is as wide as a 32-pixel picture with one pixel on either side; the rows
    // have the same 34 pixels in height.
    QCOMPARE(f.t.Tree()->header()->sectionSize(0), 34);
    QCOMPARE(f.t.Tree()->header()->sectionSize(1), 150);
    QCOMPARE(f.t.Tree()->header()->sectionSize(2), 75);
    QCOMPARE(f.t.Tree()->header()->sectionSize(3), 75);
  }

  // Compares the menu against a table of internal name, caption and shortcut. An entry with an
  // empty key sequence is checked too: giving "Save all icons..." or "Delete all icons" a shortcut
  // fails this test until the table is changed with it.
  void menuHasEveryItemWithCaptionAndShortcut() {
    Fixture f;
    struct Item {
      const char *name, *caption;
      QKeySequence key;
    };
    // Captions as shown, with their mnemonics; every shortcut the form
    // gives, and those for saving the library, Exit and About.
    const Item items[] = {
        {"mmOpen", "&Open...", QKeySequence(Qt::CTRL | Qt::Key_O)},
        {"mmSaveLib", "Save icon &library...", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"mmSaveIcon", "&Save icon...", QKeySequence(Qt::CTRL | Qt::Key_S)},
        {"mmSavePage", "Save icon &image...", QKeySequence(Qt::CTRL | Qt::Key_E)},
        {"mmSaveAll", "Save &all icons...", {}},
        {"mmExit", "E&xit", QKeySequence(Qt::CTRL | Qt::Key_Q)},
        {"mmAddLib", "&Add library or icon...", QKeySequence(Qt::CTRL | Qt::Key_A)},
        {"mmAddPage", "Add icon image...", QKeySequence(Qt::Key_Insert)},
        {"mmDeleteIcon", "&Delete icon", QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {"mmDeletePage", "Delete icon i&mage", QKeySequence(Qt::Key_Delete)},
        {"mmDeleteAll", "De&lete all icons", {}},
        {"mmAbout", "&About...", QKeySequence(Qt::Key_F1)},
    };
    for (const Item &item : items) {
      // MenuAction is asked by the internal name. The check for null comes before the caption is
      // read, and it prints the name that was not found.
      QAction *a = f.w.MenuAction(QString::fromLatin1(item.name));
      QVERIFY2(a, item.name);
      QCOMPARE(a->text(), QString::fromLatin1(item.caption));
      QCOMPARE(a->shortcut(), item.key);
    }
    // The menus themselves open with Alt and their letter.
    QStringList menus;
    for (QAction *menu : f.w.menuBar()->actions())
      menus << menu->text();
    QCOMPARE(menus, (QStringList{"&File", "&Edit", "&View", "&Help"}));
    // "Add icon image..." is in no menu; its shortcut alone reaches it.
    QAction *addPage = f.w.MenuAction(QStringLiteral("mmAddPage"));
    // A shortcut works only while its action is attached to some widget, so the count cannot be 0;
    // an entry in a menu would attach the action to that menu as well and make it 2.
    QVERIFY(addPage->associatedObjects().size() == 1);
  }

  // Walks through the three conditions that switch commands on: a set that holds icons, a focused
  // row, and a chosen image. One step is added at a time, and after it the commands of the next
  // step must still be off.
  void idleEnablesByFocusImageAndSetSize() {
    Fixture f;
    // No event loop runs in this slot, so the idle step that refreshes the enabled states is
    // called by hand before they are read.
    f.t.ApplicationEventsIdle();
    auto enabled = [&](const char *n) {
      return f.w.MenuAction(QString::fromLatin1(n))->isEnabled();
    };
    for (const char *n : {"mmDeleteIcon", "mmAddPage", "mmSaveIcon", "mmDeletePage", "mmSavePage",
                          "mmSaveLib", "mmDeleteAll", "mmSaveAll"})
      QVERIFY2(!enabled(n), n);
    // These four depend on neither the set nor a selection, so they are on even in an empty
    // window.
    for (const char *n : {"mmOpen", "mmExit", "mmAddLib", "mmAbout"})
      QVERIFY2(enabled(n), n);
    f.Add({WriteIco(f.dir, "a.ico", {16, 32})});
    f.t.ApplicationEventsIdle();
    QVERIFY(enabled("mmSaveLib") && enabled("mmDeleteAll") && enabled("mmSaveAll"));
    // Adding gives the set an icon but focuses no row, so the commands for the whole set come on
    // while those for a single icon stay off.
    QVERIFY(!enabled("mmDeleteIcon"));
    QCOMPARE(f.w.StatusText(1), QStringLiteral("Modified"));
    f.t.Focus(0);
    f.t.ApplicationEventsIdle();
    QVERIFY(enabled("mmDeleteIcon") && enabled("mmAddPage") && enabled("mmSaveIcon"));
    // Focusing a row fills the image list without choosing an image in it, so the image commands
    // wait for SetItemIndex.
    QVERIFY(!enabled("mmDeletePage") && !enabled("mmSavePage"));
    f.t.PageBox()->SetItemIndex(1);
    f.t.ApplicationEventsIdle();
    QVERIFY(enabled("mmDeletePage") && enabled("mmSavePage"));
  }

  // Sends real key clicks to the icon list instead of triggering the actions, so the shortcut, the
  // enabled state and the command behind them are tested together. The same Del key is tried
  // twice: with no image chosen it must ask nothing, with one chosen it must ask about the image.
  void shortcutsFireOnlyWhileEnabledAndTheHiddenOneWorks() {
    Fixture f;
    f.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    // Qt matches a window's shortcuts only while that window is the active one; without this the
    // key clicks would reach no command.
    f.w.activateWindow();
    QTest::qWait(0);
    f.Add({WriteIco(f.dir, "a.ico", {16, 32})});
    f.t.ApplicationEventsIdle();
    // Del with no image selected: disabled, nothing is asked.
    QTest::keyClick(f.t.Tree(), Qt::Key_Delete);
    QCOMPARE(f.dialogs.Confirms.size(), 0);
    f.t.Focus(0);
    f.t.ApplicationEventsIdle();
    // Ins reaches the hidden "Add icon image...": its dialog opens.
    f.dialogs.CancelFile();
    // The count is taken relative to this point because Add has already shown a file dialog of its
    // own.
    const int before = f.dialogs.FileDialogs;
    QTest::keyClick(f.t.Tree(), Qt::Key_Insert);
    QCOMPARE(f.dialogs.FileDialogs, before + 1);
    // Ctrl+A is "Add library or icon...", not the list's select-all.
    f.dialogs.CancelFile();
    QTest::keyClick(f.t.Tree(), Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(f.dialogs.FileDialogs, before + 2);
    QVERIFY(f.dialogs.LastFileDialog.MultiSelect);
    // Ctrl+Del asks to delete the icon.
    f.dialogs.ConfirmAnswers.push_back(TModalResult::No);
    QTest::keyClick(f.t.Tree(), Qt::Key_Delete, Qt::ControlModifier);
    QCOMPARE(f.dialogs.Confirms, QStringList{QStringLiteral("Delete selected icon from library?")});
    // Ctrl+S saves the icon, Ctrl+E the selected image, Ctrl+O opens.
    f.t.Workspace().SetModified(false);
    f.t.PageBox()->SetItemIndex(0);
    f.t.ApplicationEventsIdle();
    // One cancelled dialog for each of the three keys that follow; with the two dialogs before
    // them that makes the total of five checked below.
    for (int i = 0; i < 3; ++i)
      f.dialogs.CancelFile();
    QTest::keyClick(f.t.Tree(), Qt::Key_S, Qt::ControlModifier);
    QCOMPARE(f.dialogs.LastFileDialog.FileName, QStringLiteral("A_0"));
    QTest::keyClick(f.t.Tree(), Qt::Key_E, Qt::ControlModifier);
    // The proposal for an image is the icon's name, an underscore and the image's index: icon A_0,
    // image 0.
    QCOMPARE(f.dialogs.LastFileDialog.FileName, QStringLiteral("A_0_0"));
    QTest::keyClick(f.t.Tree(), Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(f.dialogs.FileDialogs, before + 5);
    // Del with an image selected asks to delete the image.
    f.dialogs.ConfirmAnswers.push_back(TModalResult::No);
    QTest::keyClick(f.t.Tree(), Qt::Key_Delete);
    QCOMPARE(f.dialogs.Confirms.last(), QStringLiteral("Delete selected page from icon?"));
    QVERIFY(f.dialogs.Unexpected.isEmpty());
    f.t.Workspace().SetModified(false);
  }

  // A path with a space arrives as two arguments. Neither "<base>/My" nor "Icons/a.ico" is a file
  // by itself, but joined with a space they name the file written above. The last argument names
  // nothing and adds no icon, so the two files give two icons, in the order of the arguments.
  void commandLineRejoinsASplitPathAndLoadsInOrder() {
    tn::test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "My Icons");
    QString a = WriteIco(dir, "My Icons/a.ico", {16});
    QString b = WriteIco(dir, "b.ico", {32});
    const QString base = QString::fromStdString(dir.path().string());
    TScriptedDialogs dialogs;
    Twnd_tn_Main w({base + "/My", "Icons/a.ico", b, "nothing-here"}, &dialogs);
    TMainWindowTestAccess t{w};
    // The constructor only takes the arguments; the files are loaded when the form is shown, which
    // is called directly here.
    t.FormShow();
    QCOMPARE(w.Workspace().WorkSet().Icons().Count(), 2);
    QCOMPARE(QString::fromStdString(w.Workspace().WorkSet().Icons().Strings(0)),
             QStringLiteral("A_0"));
    QCOMPARE(QString::fromStdString(w.Workspace().WorkSet().Icons().Strings(1)),
             QStringLiteral("B_0"));
    QCOMPARE(w.StatusText(0), QStringLiteral("Icon count: 2"));
    // Files named on the command line are a starting set, as with Open, so there is nothing to
    // save yet. Add, in contrast, marks the set modified.
    QVERIFY(!w.Workspace().Modified());
    Q_UNUSED(a);
  }

  // Arguments that match no file, alone or joined, are passed over without an error box. Open
  // treats a missing file differently: there the user chose the name, and the error is shown.
  void commandLineOfNoFilesLoadsNothing() {
    TScriptedDialogs dialogs;
    Twnd_tn_Main w({"no", "such", "file"}, &dialogs);
    TMainWindowTestAccess t{w};
    t.FormShow();
    QCOMPARE(w.StatusText(0), QStringLiteral("Icon count: 0"));
    QVERIFY(dialogs.Errors.isEmpty());
  }

  // Goes through the three delete commands with "No" as the answer. A row and an image are chosen
  // beforehand so that each command has something to delete and really asks; the list of questions
  // proves that it did.
  void everyConfirmationAnsweredNoChangesNothing() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16, 32}), WriteIco(f.dir, "b.ico", {48})});
    // Cleared after Add so that the last check can tell whether one of the refused commands set
    // the flag again.
    f.t.Workspace().SetModified(false);
    f.t.Focus(0);
    f.t.PageBox()->SetItemIndex(0);
    const QStringList names = f.Names();
    for (const char *item : {"mmDeleteIcon", "mmDeletePage", "mmDeleteAll"}) {
      f.dialogs.ConfirmAnswers.push_back(TModalResult::No);
      f.t.Command(item);
    }
    QCOMPARE(f.dialogs.Confirms,
             (QStringList{"Delete selected icon from library?", "Delete selected page from icon?",
                          "Delete all icons?"}));
    QCOMPARE(f.Names(), names);
    QCOMPARE(f.w.Workspace().WorkSet().Icons().Objects(0)->Images().Count(), 2);
    QCOMPARE(f.t.PageBox()->count(), 2);
    QVERIFY(!f.w.Workspace().Modified());
    QVERIFY(f.dialogs.Errors.isEmpty());
  }

  // The question comes before the file dialog, so Cancel ends the command with no dialog shown,
  // and the set and its flag stay as they were. The number of dialogs is compared with the one
  // before, as Add has used one.
  void openWithCancelAtSaveChangesShowsNoDialogAndChangesNothing() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    QVERIFY(f.w.Workspace().Modified());
    const int dialogsBefore = f.dialogs.FileDialogs;
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Cancel);
    f.t.Command("mmOpen");
    QCOMPARE(f.dialogs.Confirms, QStringList{"Save changes?"});
    QCOMPARE(f.dialogs.FileDialogs, dialogsBefore);
    QCOMPARE(f.Names(), QStringList{"A_0"});
    QVERIFY(f.w.Workspace().Modified());
  }

  // "No" to the save question gives up the two added icons. The opened file then replaces them
  // instead of joining them, and the set counts as unmodified.
  void openReplacesTheSetAndClearsModified() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16}), WriteIco(f.dir, "b.ico", {16})});
    f.dialogs.ConfirmAnswers.push_back(TModalResult::No);
    f.dialogs.Choose({WriteIco(f.dir, "c.ico", {32})});
    f.t.Command("mmOpen");
    QCOMPARE(f.dialogs.LastFileDialog.FilterIndex, 1);
    QVERIFY(!f.dialogs.LastFileDialog.MultiSelect);
    QCOMPARE(f.Names(), QStringList{"C_0"});
    QCOMPARE(f.w.StatusText(0), QStringLiteral("Icon count: 1"));
    QVERIFY(!f.w.Workspace().Modified());
  }

  // Open empties the workspace before it reads the new file, so a load that fails leaves an empty,
  // unmodified set and not the former one. This is where Open differs from Add, whose failure
  // keeps the icons that were there.
  void openOfAMissingFileLeavesAnEmptyWorkspace() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    // Without this Open would ask "Save changes?" before it gets to the file.
    f.t.Workspace().SetModified(false);
    f.dialogs.Choose({QString::fromStdString(f.dir.file("gone.ico"))});
    f.t.Command("mmOpen");
    QCOMPARE(f.dialogs.Errors.size(), 1);
    QVERIFY(f.dialogs.Errors[0].endsWith(QLatin1Char('.')));
    QCOMPARE(f.w.Workspace().WorkSet().Icons().Count(), 0);
    QCOMPARE(f.t.TreeModel()->rowCount(), 0);
    QCOMPARE(f.w.StatusText(0), QStringLiteral("Icon count: 0"));
    QVERIFY(!f.w.Workspace().Modified());
  }

  // Follows the texts of the status panel through one Add of three files: a line for each path in
  // the order chosen, then the closing step, then "Ready".
  void addWithThreeFilesShowsEachPathThenFinalizingThenReady() {
    Fixture f;
    QString a = WriteIco(f.dir, "one.ico", {16});
    QString b = WriteIco(f.dir, "two.ico", {16, 32});
    QString c = WriteIco(f.dir, "three.ico", {48});
    f.Add({a, b, c});
    QCOMPARE(f.status2, (QStringList{"Loading file: " + a, "Loading file: " + b,
                                     "Loading file: " + c, "Finalizing...", "Ready"}));
    QCOMPARE(f.Names(), (QStringList{"ONE_0", "TWO_0", "THREE_0"}));
    QVERIFY(f.dialogs.LastFileDialog.MultiSelect);
    // The dialog was shown with multiple selection, but the window's own dialog object has it off
    // again afterwards. Open uses single selection, so a setting left on would carry over to it.
    QVERIFY(!f.t.od().MultiSelect);
    QCOMPARE(f.dialogs.LastFileDialog.FilterIndex, 1);
    QVERIFY(f.w.Workspace().Modified());
    QCOMPARE(f.w.StatusText(0), QStringLiteral("Icon count: 3"));
  }

  // Names in the set must not repeat. The module's second copy would bring ICONS64_0 to ICONS64_4
  // again, so its icons are named after their position counted from one: five icons are there
  // already, and the new ones become "Icon 6" to "Icon 10".
  void addingAModuleTwiceGivesTheSecondCopyAutomaticNames() {
    Fixture f;
    const QString module = QStringLiteral(TESSELLON_FIXTURES "/pe/icons64.dll");
    f.Add({module});
    QCOMPARE(f.Names(),
             (QStringList{"ICONS64_0", "ICONS64_1", "ICONS64_2", "ICONS64_3", "ICONS64_4"}));
    f.Add({module});
    QCOMPARE(f.Names().mid(5), (QStringList{"Icon 6", "Icon 7", "Icon 8", "Icon 9", "Icon 10"}));
    QCOMPARE(f.w.StatusText(0), QStringLiteral("Icon count: 10"));
  }

  // Works out the expected image by loading the module separately and asking SummarizeIcon which
  // image represents its first icon. The image added through the window must then match it in
  // directory entry and in bytes.
  void addPageFromAModuleTakesTheFirstIconsRepresentativeImage() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    f.t.Focus(0);
    const std::string module = TESSELLON_FIXTURES "/pe/icons64.dll";
    TIconLibrary lib;
    lib.LoadFromFile(module);
    QVERIFY(lib.Icons().Count() > 0);
    int index = -1, size = 0;
    SummarizeIcon(*lib.Icons().Objects(0), index, size);
    // Must hold before the cast below: -1, the index for an icon without images, would become
    // 65535 as a 16-bit number.
    QVERIFY(index >= 0);
    const TIconImage *expected =
        lib.Icons().Objects(0)->Images().Get(static_cast<std::uint16_t>(index));
    f.dialogs.Choose({QString::fromStdString(module)});
    f.t.Command("mmAddPage");
    QVERIFY2(f.dialogs.Errors.isEmpty(), qPrintable(f.dialogs.Errors.join(';')));
    // The icon had one image at index 0, so the added one stands at index 1.
    const TIconImage *added = f.w.Workspace().WorkSet().Icons().Objects(0)->Images().Get(1);
    QVERIFY(added);
    QCOMPARE(added->EntryInfo() == expected->EntryInfo(), true);
    QCOMPARE(added->Data == expected->Data, true);
  }

  // A cancelled dialog still ends with "Ready" in the status panel and with multiple selection
  // switched off, so both happen on the way out whether or not files were chosen.
  void addCancelledShowsReadyAndChangesNothing() {
    Fixture f;
    f.dialogs.CancelFile();
    f.t.Command("mmAddLib");
    QCOMPARE(f.status2, QStringList{"Ready"});
    QVERIFY(!f.w.Workspace().Modified());
    QVERIFY(!f.t.od().MultiSelect);
  }

  // A file that holds no icons is no error for Add. The flag is set because the command ran to its
  // end, not because the set grew: there are still no rows, yet the set counts as modified.
  void addOfFilesWithoutIconsStillSetsModified() {
    Fixture f;
    const std::string text = f.dir.file("notes.txt");
    tn::test::WriteFile(text, {'h', 'e', 'l', 'l', 'o', ' ', 'y', 'o', 'u', '\n'});
    f.Add({QString::fromStdString(text)});
    QCOMPARE(f.t.TreeModel()->rowCount(), 0);
    QVERIFY(f.w.Workspace().Modified());
    QVERIFY(f.dialogs.Errors.isEmpty());
  }

  // The first file loads and the second is missing. The error ends the command before the list is
  // rebuilt and before the flag is set, but what was loaded up to then is not taken back; only the
  // dialog's multiple selection is restored on this path too.
  void addThatFailsKeepsSingleSelectionAndModifiedUnset() {
    Fixture f;
    QString a = WriteIco(f.dir, "a.ico", {16});
    f.Add({a, QString::fromStdString(f.dir.file("missing.ico"))});
    QCOMPARE(f.dialogs.Errors.size(), 1);
    QVERIFY(!f.t.od().MultiSelect);
    QVERIFY(!f.w.Workspace().Modified());
    // The first file's icon is in the set, listed at the next refresh.
    QCOMPARE(f.w.Workspace().WorkSet().Icons().Count(), 1);
    // One icon in the set and no row for it: the two agree again only once RefreshList has run.
    QCOMPARE(f.t.TreeModel()->rowCount(), 0);
  }

  // A drop must end exactly as Add does: same naming, same flag, same closing status text. The
  // events are built by hand and sent with sendEvent, which returns after they are handled, so the
  // result can be checked at once.
  void droppedFilesAreAddedLikeAddLibrary() {
    Fixture f;
    QString a = WriteIco(f.dir, "drop.ico", {16});
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(a)});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f.w, &enter);
    // Qt delivers a drop only to a widget that accepted the drag when it entered, so this
    // acceptance is a precondition for the drop that follows.
    QVERIFY(enter.isAccepted());
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&f.w, &drop);
    QVERIFY2(f.dialogs.Errors.isEmpty(), qPrintable(f.dialogs.Errors.join(';')));
    QCOMPARE(f.Names(), QStringList{"DROP_0"});
    QVERIFY(f.w.Workspace().Modified());
    QVERIFY(!f.status2.isEmpty());
    QCOMPARE(f.status2.last(), QStringLiteral("Ready"));
  }

  // Checks the fixed settings of the icon list and its link to the image list: selecting a row
  // lists that icon's images with size and colour depth but chooses none, and clearing the
  // selection empties the image list.
  void selectingARowFillsTheImageList() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16, 32, 48}, 8)});
    f.t.Focus(0);
    QCOMPARE(f.t.Tree()->visualRect(f.t.TreeModel()->index(0, 1)).height(), 34);
    QCOMPARE(f.t.Tree()->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(f.t.Tree()->selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(!f.t.Tree()->rootIsDecorated());
    QHeaderView *header = f.t.Tree()->header();
    QVERIFY(header->sectionsMovable() && header->isFirstSectionMovable());
    QVERIFY(!header->stretchLastSection());
    QCOMPARE(header->sectionResizeMode(0), QHeaderView::Interactive);
    QCOMPARE(f.t.PageBox()->count(), 3);
    QCOMPARE(f.t.PageBox()->item(0)->text(), QStringLiteral("16 x 16 - 8bit"));
    QCOMPARE(f.t.PageBox()->item(2)->text(), QStringLiteral("48 x 48 - 8bit"));
    QCOMPARE(f.t.PageBox()->ItemIndex(), -1);
    f.t.Tree()->clearSelection();
    QCOMPARE(f.t.PageBox()->count(), 0);
  }

  // After a deletion the focus goes to the icon that took the deleted one's place in the set, not
  // to the one below it on screen. The name sort is there to make the two differ.
  void deleteIconAfterANameSortFocusesTheNextIconInSetOrder() {
    Fixture f;
    // Set order C_0, A_0, D_0, B_0; by name A_0, B_0, C_0, D_0.
    QStringList files;
    for (const char *n : {"c.ico", "a.ico", "d.ico", "b.ico"})
      files << WriteIco(f.dir, n, {16});
    f.Add(files);
    f.t.TreeHeaderClick(1);
    QCOMPARE(f.Names(), (QStringList{"A_0", "B_0", "C_0", "D_0"}));
    f.t.Workspace().SetModified(false);
    // Delete A_0 (set position 1): on screen B_0 follows, in set order D_0.
    f.t.Focus(0);
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
    f.t.Command("mmDeleteIcon");
    QCOMPARE(f.Names(), (QStringList{"C_0", "D_0", "B_0"})); // rebuilt in set order
    // The set C_0, A_0, D_0, B_0 loses position 1, and D_0 moves up into it. As the rows are
    // rebuilt in set order, set position 1 is also row 1.
    QCOMPARE(f.t.FocusedRow(), 1);
    QCOMPARE(f.t.TreeModel()->Row(f.t.FocusedRow()).Name, std::string("D_0"));
    QCOMPARE(f.t.Tree()->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(f.t.PageBox()->count(), 1);
    QCOMPARE(f.w.Workspace().DeletedIndex(), 1);
    QVERIFY(f.w.Workspace().Modified());
    // The header keeps its arrow; the rows are not re-sorted.
    QCOMPARE(f.t.SortColumn(), 1);
  }

  // Position 1 is deleted from a set of two. Nothing moves up into that place, so no row gets the
  // focus and the image list is left empty.
  void deleteTheLastIconLeavesNoFocus() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16}), WriteIco(f.dir, "b.ico", {16})});
    f.t.Focus(1);
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
    f.t.Command("mmDeleteIcon");
    QCOMPARE(f.Names(), QStringList{"A_0"});
    QCOMPARE(f.t.FocusedRow(), -1);
    QCOMPARE(f.t.PageBox()->count(), 0);
  }

  // An icon may be left with no images; it keeps its row and the focus. Such a row has count 0,
  // size 0 and image index -1, which callers must test for before they ask for an image.
  void deleteTheLastImageKeepsTheIconWithoutImages() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    f.t.Workspace().SetModified(false);
    f.t.Focus(0);
    f.t.PageBox()->SetItemIndex(0);
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
    f.t.Command("mmDeletePage");
    QCOMPARE(f.t.TreeModel()->rowCount(), 1);
    const TIconNodeData &row = f.t.TreeModel()->Row(0);
    QCOMPARE(row.ImageCount, 0);
    QCOMPARE(row.Size, 0);
    QCOMPARE(row.ImageIndex, -1);
    QCOMPARE(f.w.Workspace().WorkSet().Icons().Objects(0)->Images().Count(), 0);
    QCOMPARE(f.t.PageBox()->count(), 0);
    QCOMPARE(f.t.FocusedRow(), 0);
    QVERIFY(f.w.Workspace().Modified());
    // The count column shows the figure 0 for such an icon and is not left blank.
    QCOMPARE(f.t.TreeModel()->data(f.t.TreeModel()->index(0, 2), Qt::DisplayRole).toString(),
             QStringLiteral("0"));
  }

  // Deleting an image changes only the figures of its row. A rebuilt list would fall back to set
  // order, A_0 before B_0, so the unchanged order shows that the list was not rebuilt.
  void deletePageUpdatesTheRowInPlace() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16, 32}), WriteIco(f.dir, "b.ico", {16})});
    f.t.TreeHeaderClick(3); // sizes: B_0 first
    QCOMPARE(f.Names(), (QStringList{"B_0", "A_0"}));
    // With the size sort on, row 1 is A_0, which is at position 0 in the set. The checks below
    // therefore read the row by its place on screen and the icon by its place in the set.
    f.t.Focus(1);
    f.t.PageBox()->SetItemIndex(1);
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
    f.t.Command("mmDeletePage");
    QCOMPARE(f.Names(), (QStringList{"B_0", "A_0"})); // order unchanged
    const TIconNodeData &row = f.t.TreeModel()->Row(1);
    QCOMPARE(row.ImageCount, 1);
    // The 32-pixel image was deleted, so the row is represented by the remaining one at index 0,
    // and its size is that image's bytes alone.
    QCOMPARE(row.ImageIndex, 0);
    QCOMPARE(f.w.Workspace().WorkSet().Icons().Objects(0)->Images().Count(), 1);
    const auto *left = f.w.Workspace().WorkSet().Icons().Objects(0)->Images().Get(0);
    QCOMPARE(row.Size, static_cast<int>(left->BytesInRes));
    QCOMPARE(left->Width, std::uint8_t(16));
    QCOMPARE(f.t.PageBox()->count(), 1);
  }

  // Only one image is taken from the chosen file, and it is not simply the first: the 32-pixel one
  // stands last in the file on purpose. It goes to the end of the focused icon's images.
  void addPageAppendsTheImageAnIcoFileShows() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    f.t.Focus(0);
    // The 32-pixel image is the one shown at the large-icon size.
    f.dialogs.Choose({WriteIco(f.dir, "more.ico", {16, 48, 32})});
    f.t.Command("mmAddPage");
    QVERIFY2(f.dialogs.Errors.isEmpty(), qPrintable(f.dialogs.Errors.join(';')));
    const auto &images = f.w.Workspace().WorkSet().Icons().Objects(0)->Images();
    QCOMPARE(images.Count(), 2);
    QCOMPARE(images.Get(1)->Width, std::uint8_t(32));
    QCOMPARE(f.t.TreeModel()->rowCount(), 1);
    QCOMPARE(f.t.TreeModel()->Row(0).ImageCount, 2);
    // The row's picture moves to the new image as well, since 32 pixels suits it better than the
    // 16-pixel image that was there.
    QCOMPARE(f.t.TreeModel()->Row(0).ImageIndex, 1);
    QCOMPARE(f.t.PageBox()->count(), 2);
    QCOMPARE(f.t.PageBox()->ItemIndex(), -1);
    QVERIFY(f.w.Workspace().Modified());
  }

  // A PNG file is added byte for byte, not decoded and written anew, so the stored data must equal
  // the file.
  void addPageTakesAPngFileAsOneImageHeldAsPng() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    f.t.Focus(0);
    const tn::test::Bytes png = tn::test::MakePngImage(256, 256);
    tn::test::WriteFile(f.dir.file("big.png"), png);
    f.dialogs.Choose({QString::fromStdString(f.dir.file("big.png"))});
    f.t.Command("mmAddPage");
    QVERIFY2(f.dialogs.Errors.isEmpty(), qPrintable(f.dialogs.Errors.join(';')));
    // Its dialog lists PNG images beside icons and modules.
    const QStringList filters = f.dialogs.LastFileDialog.Filters;
    QVERIFY(filters.first().startsWith(QStringLiteral("Supported files|*.ico;*.png;*.icl;")));
    QVERIFY(filters.contains(QStringLiteral("PNG images|*.png")));
    QCOMPARE(f.dialogs.LastFileDialog.FilterIndex, 1);
    const TIconImage *added = f.w.Workspace().WorkSet().Icons().Objects(0)->Images().Get(1);
    QVERIFY(added);
    QCOMPARE(added->Data == png, true);
    QCOMPARE(added->Format() == TImageFormat::Png, true);
    // The width in an icon's directory entry is a single byte and cannot hold 256; by the format 0
    // stands for it. The image list still shows the full size.
    QCOMPARE(added->Width, std::uint8_t(0));
    QCOMPARE(added->BitCount, std::uint16_t(32));
    QCOMPARE(f.t.PageBox()->item(1)->text(), QStringLiteral("256 x 256 - 32bit"));
    // Open and Add read no PNG files: their dialog does not offer them.
    f.dialogs.CancelFile();
    f.t.Command("mmAddLib");
    QVERIFY(!f.dialogs.LastFileDialog.Filters.join(';').contains(QStringLiteral("png")));
    f.t.Workspace().SetModified(false);
  }

  // Add passes over a file without icons, but this command needs an image to append, so here it is
  // an error that names the file. The icon and the flag stay untouched.
  void addPageFromAFileWithoutIconsIsAClearError() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    f.t.Workspace().SetModified(false);
    f.t.Focus(0);
    const std::string text = f.dir.file("notes.txt");
    tn::test::WriteFile(text, {'h', 'e', 'l', 'l', 'o', ' ', 'y', 'o', 'u', '\n'});
    f.dialogs.Choose({QString::fromStdString(text)});
    f.t.Command("mmAddPage");
    QCOMPARE(f.dialogs.Errors,
             QStringList{QString::fromStdString("File " + text + " contains no icon image.")});
    QCOMPARE(f.w.Workspace().WorkSet().Icons().Objects(0)->Images().Count(), 1);
    QVERIFY(!f.w.Workspace().Modified());
  }

  // A size outside what icon readers expect is a notice, not an error: the image is added
  // unchanged, no error box appears, and the reason is given in the status panel. At 256 x 257 the
  // image is both not square and one pixel too high.
  void addPageOfAnOddSizeKeepsItAndSaysSo() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    f.t.Focus(0);
    const tn::test::Bytes png = tn::test::MakePngImage(256, 257);
    tn::test::WriteFile(f.dir.file("tall.png"), png);
    const QString file = QString::fromStdString(f.dir.file("tall.png"));
    f.dialogs.Choose({file});
    f.t.Command("mmAddPage");
    QVERIFY2(f.dialogs.Errors.isEmpty(), qPrintable(f.dialogs.Errors.join(';')));
    QCOMPARE(f.w.Workspace().WorkSet().Icons().Objects(0)->Images().Get(1)->Data == png, true);
    QCOMPARE(f.w.StatusText(2),
             file + QStringLiteral(": the image is 256 x 257 pixels; icon readers expect square "
                                   "images of 256 pixels at most"));
    f.t.Workspace().SetModified(false);
  }

  // Deleting the icons is itself a change to save, so an empty set can be modified. Saving it is
  // refused, and a refused save must keep the window open, since closing would drop the change
  // after the user had asked to keep it.
  void deleteAllThenExitWithYesShowsTheErrorAndStaysOpen() {
    Fixture f;
    f.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
    f.t.Command("mmDeleteAll");
    QCOMPARE(f.w.StatusText(0), QStringLiteral("Icon count: 0"));
    f.t.ApplicationEventsIdle();
    QCOMPARE(f.w.StatusText(1), QStringLiteral("Modified"));
    QCOMPARE(f.t.PageBox()->count(), 0);
    // Exit: "Save changes?" Yes, a name in the save dialog, then the error.
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
    f.dialogs.Type(QString::fromStdString(f.dir.file("lib")));
    f.t.Command("mmExit");
    QCOMPARE(f.dialogs.Errors, QStringList{"Unable to write Iconlibrary with no icons."});
    QVERIFY(f.w.isVisible());
    QVERIFY(f.w.Workspace().Modified());
    // The refusal leaves no file behind under the name that would have been written.
    QVERIFY(!std::filesystem::exists(f.dir.file("lib.icl")));
    // No closes it.
    f.dialogs.ConfirmAnswers.push_back(TModalResult::No);
    f.t.Command("mmExit");
    QVERIFY(!f.w.isVisible());
  }

  // Closes the same window three times with the three possible answers. close() returns false when
  // the window turns the request down, which it does after Cancel and also after a "Yes" whose
  // save dialog was cancelled.
  void closeWithCancelStaysAndYesThenCancelledSaveStays() {
    Fixture f;
    f.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Cancel);
    QVERIFY(!f.w.close());
    QVERIFY(f.w.isVisible());
    // Yes, then the save dialog cancelled: nothing was saved, so nothing is lost.
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
    f.dialogs.CancelFile();
    QVERIFY(!f.w.close());
    QVERIFY(f.w.isVisible());
    QVERIFY(f.w.Workspace().Modified());
    f.dialogs.ConfirmAnswers.push_back(TModalResult::No);
    QVERIFY(f.w.close());
    QVERIFY(!f.w.isVisible());
    QCOMPARE(f.dialogs.Confirms, (QStringList{"Save changes?", "Save changes?", "Save changes?"}));
    QVERIFY(f.dialogs.Errors.isEmpty());
  }

  void openWithYesThenCancelledSaveKeepsTheSet() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
    f.dialogs.CancelFile(); // the save dialog; the open dialog is never shown
    f.t.Command("mmOpen");
    // The one queued answer is used up, which shows that the save dialog did appear and was the
    // one cancelled.
    QVERIFY(f.dialogs.FileAnswers.empty());
    QCOMPARE(f.w.Workspace().WorkSet().Icons().Count(), 1);
    QCOMPARE(QString::fromStdString(f.w.Workspace().WorkSet().Icons().Strings(0)), QString("A_0"));
    QVERIFY(f.w.Workspace().Modified());
  }

  void closeWithoutChangesAsksNothing() {
    Fixture f;
    f.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    QVERIFY(f.w.close());
    QVERIFY(f.dialogs.Confirms.isEmpty());
  }

  // The extension of a saved library is not the user's choice: whatever is typed, the file becomes
  // an .icl, and the dialog state takes over the corrected name.
  void saveLibraryForcesTheIclExtension() {
    // "lib" (the dialog adds .ico) and "lib.dat" both become lib.icl.
    for (const char *typed : {"lib", "lib.dat"}) {
      Fixture f;
      f.Add({WriteIco(f.dir, "a.ico", {16})});
      f.dialogs.Type(QString::fromStdString(f.dir.file(typed)));
      f.t.Command("mmSaveLib");
      QCOMPARE(f.dialogs.LastFileDialog.FilterIndex, 2);
      QCOMPARE(f.t.sd().FileName, QString::fromStdString(f.dir.file("lib.icl")));
      QVERIFY2(f.dialogs.Errors.isEmpty(), qPrintable(f.dialogs.Errors.join(';')));
      QVERIFY(!f.w.Workspace().Modified());
      // Read back with a library object of its own, so the check concerns the file on disk and not
      // what the window still holds.
      TIconLibrary back;
      back.LoadFromFile(f.dir.file("lib.icl"));
      QCOMPARE(back.Icons().Count(), 1);
      QCOMPARE(back.Icons().Objects(0)->Images().Count(), 1);
      // Neither the name the dialog completed nor the typed one may appear as a file beside the
      // library.
      QVERIFY(!std::filesystem::exists(f.dir.file("lib.ico")));
      QVERIFY(!std::filesystem::exists(f.dir.file("lib.dat")));
    }
  }

  // A cancelled save must not clear the flag, or the later question about unsaved changes would
  // not come. The folder holds a.ico already, so it is searched for .icl files only.
  void saveLibraryCancelledWritesNothingAndStaysModified() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    f.dialogs.CancelFile();
    f.t.Command("mmSaveLib");
    f.t.ApplicationEventsIdle();
    QCOMPARE(f.w.StatusText(1), QStringLiteral("Modified"));
    QVERIFY(f.w.Workspace().Modified());
    for (const auto &e : std::filesystem::directory_iterator(f.dir.path()))
      QVERIFY(e.path().extension() != ".icl");
  }

  // Saving an icon writes an .ico even with the bitmap filter picked and "out.bmp" typed, because
  // an icon can hold several images and both must come back when the file is read.
  void saveIconProposesItsNameAndAlwaysWritesIco() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16, 32})});
    f.t.Focus(0);
    QString proposed;
    int filter = 0;
    // This answer is a function, so it sees the dialog state as the window prepared it before it
    // puts in the user's input. It runs during the command below, while the captured variables
    // still exist.
    f.dialogs.FileAnswers.push_back([&](TFileDialogState &d) {
      proposed = d.FileName;
      filter = d.FilterIndex;
      d.FileName = QString::fromStdString(f.dir.file("out.bmp"));
      d.FilterIndex = 2; // "Bitmaps" picked: still an .ico file
      return true;
    });
    f.t.Workspace().SetModified(false);
    f.t.Command("mmSaveIcon");
    QCOMPARE(proposed, QStringLiteral("A_0"));
    QCOMPARE(filter, 1);
    QVERIFY(f.dialogs.Errors.isEmpty());
    const auto bytes = tn::test::ReadFile(f.dir.file("out.ico"));
    TAdvancedIcon back;
    QVERIFY(back.LoadFromFile(f.dir.file("out.ico")));
    QCOMPARE(back.Images().Count(), 2);
    QVERIFY(!std::filesystem::exists(f.dir.file("out.bmp")));
    QCOMPARE(f.t.spd().FileName, QString::fromStdString(f.dir.file("out.ico")));
    // Saving one icon leaves the modified flag as it was; it had been cleared above.
    QVERIFY(!f.w.Workspace().Modified());
    QVERIFY(!bytes.empty());
  }

  // The icon's only image is deleted first. Saving it then ends without an error and without a
  // file, so no .ico with an empty directory is made.
  void saveIconOfAnIconWithoutImagesWritesNothing() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    f.t.Focus(0);
    f.t.PageBox()->SetItemIndex(0);
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
    f.t.Command("mmDeletePage");
    f.dialogs.Choose({QString::fromStdString(f.dir.file("empty.ico"))});
    f.t.Command("mmSaveIcon");
    QVERIFY(f.dialogs.Errors.isEmpty());
    QVERIFY(!std::filesystem::exists(f.dir.file("empty.ico")));
  }

  // A bitmap has no transparency, so this save asks for a background colour, and cancelling that
  // question cancels the save. The command is run three times to follow what is remembered between
  // uses.
  void savePageProposesNameAndIndexAndBitmapNeedsAColour() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16, 32})});
    f.t.Focus(0);
    f.t.PageBox()->SetItemIndex(1);
    // Bitmaps picked, colour dialog cancelled: nothing is written.
    QString proposed;
    int filter = 0;
    f.dialogs.FileAnswers.push_back([&](TFileDialogState &d) {
      proposed = d.FileName;
      d.FileName = QString::fromStdString(f.dir.file("pic"));
      d.FilterIndex = 2;
      return true;
    });
    f.dialogs.ColorAnswers.push_back(std::nullopt);
    f.t.Command("mmSavePage");
    QCOMPARE(proposed, QStringLiteral("A_0_1"));
    QVERIFY(f.dialogs.Errors.isEmpty());
    QCOMPARE(f.dialogs.ColorStarts.size(), 1);
    // Before a colour has been chosen the dialog starts from the palette's button colour.
    QCOMPARE(f.dialogs.ColorStarts[0], QApplication::palette().color(QPalette::Button));
    QVERIFY(!std::filesystem::exists(f.dir.file("pic.bmp")));
    QVERIFY(!std::filesystem::exists(f.dir.file("pic.ico")));
    // The next use opens with the filter of the last one, and the colour
    // dialog with the colour chosen last.
    f.dialogs.FileAnswers.push_back([&](TFileDialogState &d) {
      filter = d.FilterIndex;
      d.FileName = QString::fromStdString(f.dir.file("pic"));
      return true;
    });
    // This second use gives a colour, so a file is written; the name and the filter kept from the
    // first use lead to pic.bmp.
    f.dialogs.ColorAnswers.push_back(QColor(10, 20, 30));
    f.t.Command("mmSavePage");
    QCOMPARE(filter, 2);
    QCOMPARE(f.t.spd().FileName, QString::fromStdString(f.dir.file("pic.bmp")));
    f.dialogs.FileAnswers.push_back([&](TFileDialogState &d) {
      d.FileName = QString::fromStdString(f.dir.file("pic"));
      return true;
    });
    f.dialogs.ColorAnswers.push_back(std::nullopt);
    f.t.Command("mmSavePage");
    QCOMPARE(f.dialogs.ColorStarts.size(), 3);
    // The third use starts from the colour given in the second. That it is cancelled does not
    // matter, as the start colour is noted when the dialog is asked for.
    QCOMPARE(f.dialogs.ColorStarts[2], QColor(10, 20, 30));
  }

  // Runs a table of typed names and filters through one window. "x.png" with filter 1 stays a PNG,
  // "z" with filter 3 becomes z.png, and "j.jpg" with filter 1 becomes j.ico. The case of a typed
  // extension is kept, as with y.PNG.
  void savePageTheTypedExtensionDecidesTheFormat() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16, 32}, 32)});
    f.t.Focus(0);
    f.t.PageBox()->SetItemIndex(1);
    struct Case {
      const char *typed;
      int filter;
      const char *written;
      bool askColour;
    };
    // A typed .png, .bmp or .ico decides whatever the filter; a name
    // without it takes the filter's; any other extension is replaced.
    const Case cases[] = {
        {"x.png", 1, "x.png", false}, {"y.PNG", 2, "y.PNG", false}, {"z", 3, "z.png", false},
        {"b.bmp", 1, "b.bmp", true},  {"c.BMP", 3, "c.BMP", true},  {"i.ico", 3, "i.ico", false},
        {"j.jpg", 1, "j.ico", false}, {"k.jpg", 3, "k.png", false}, {"n", 4, "n.ico", false},
    };
    for (const Case &c : cases) {
      f.dialogs.Choose({QString::fromStdString(f.dir.file(c.typed))}, c.filter);
      // The colour question is counted for each case: it must come once for a bitmap and not at
      // all for PNG and icon files.
      const int coloursBefore = static_cast<int>(f.dialogs.ColorStarts.size());
      if (c.askColour)
        f.dialogs.ColorAnswers.push_back(QColor(1, 2, 3));
      f.t.Command("mmSavePage");
      QVERIFY2(f.dialogs.Errors.isEmpty(), qPrintable(f.dialogs.Errors.join(';')));
      QCOMPARE(static_cast<int>(f.dialogs.ColorStarts.size()) - coloursBefore, c.askColour ? 1 : 0);
      QCOMPARE(f.t.spd().FileName, QString::fromStdString(f.dir.file(c.written)));
      const tn::test::Bytes bytes = tn::test::ReadFile(f.dir.file(c.written));
      // Guards the single bytes read below, which tell the formats apart by their first few bytes
      // and not by the file's name.
      QVERIFY2(bytes.size() > 8, c.written);
      const QString kind = QString::fromLatin1(c.written).section('.', -1).toLower();
      if (kind == "png") {
        QCOMPARE(bytes[1], std::uint8_t('P'));
        QImage back(QString::fromStdString(f.dir.file(c.written)), "PNG");
        // Image 1 of the icon was chosen, the 32-pixel one, so a picture of 16 x 16 would mean the
        // wrong image was saved.
        QCOMPARE(back.size(), QSize(32, 32));
      } else if (kind == "bmp") {
        QCOMPARE(bytes[0], std::uint8_t('B'));
      } else {
        QCOMPARE(bytes[2], std::uint8_t(1)); // an icon directory
      }
      // Where the extension was added or replaced, no second file may exist under the name as
      // typed.
      if (std::string(c.typed) != c.written)
        QVERIFY(!std::filesystem::exists(f.dir.file(c.typed)));
    }
    QVERIFY(f.dialogs.Unexpected.isEmpty());
  }

  void savePageProposalForIconThree() {
    Fixture f;
    // Three files of the same name: the later ones take automatic names.
    QString a = WriteIco(f.dir, "x.ico", {16});
    f.Add({a, a, a});
    QCOMPARE(f.Names(), (QStringList{"X_0", "Icon 2", "Icon 3"}));
    f.t.Focus(2);
    f.t.PageBox()->SetItemIndex(0);
    f.dialogs.CancelFile();
    f.t.Command("mmSavePage");
    // The proposal takes the automatic name as it stands, with its space: icon "Icon 3", image 0.
    QCOMPARE(f.dialogs.LastFileDialog.FileName, QStringLiteral("Icon 3_0"));
  }

  // With a prefix the files are numbered from zero without padding, x0.ico to x11.ico; twelve
  // icons are used so that the number reaches two digits. The status panel counts with the same
  // index, so its last figure is 11, not 12.
  void saveAllWithPrefixCountsAndEndsReady() {
    Fixture f;
    QStringList files;
    for (int i = 0; i < 12; ++i)
      files << WriteIco(f.dir, "f" + std::to_string(i) + ".ico", {16});
    f.Add(files);
    tn::test::TempDir out;
    // Drops the texts that Add left, so the comparison below covers this command alone.
    f.status2.clear();
    f.dialogs.FolderAnswers.push_back(QString::fromStdString(out.path().string()));
    f.dialogs.InputAnswers.push_back(QStringLiteral("x"));
    f.t.Workspace().SetModified(false);
    f.t.Command("mmSaveAll");
    QCOMPARE(f.dialogs.InputCaptions, QStringList{"Save all icons"});
    QCOMPARE(f.dialogs.InputPrompts, QStringList{"Filename prefix (use icon name if empty):"});
    QCOMPARE(f.dialogs.InputStart, QString());
    QStringList expected;
    for (int i = 0; i < 12; ++i) {
      QVERIFY(std::filesystem::exists(out.path() / ("x" + std::to_string(i) + ".ico")));
      expected << QStringLiteral("Saving icons: %1").arg(i);
    }
    expected << "Ready";
    QCOMPARE(f.status2, expected);
    QVERIFY(!f.w.Workspace().Modified());
  }

  // A prefix of spaces counts as empty, so the files are named after their icons. An icon without
  // images is passed over without an error, and the others are still written.
  void saveAllWithoutPrefixNamesFilesAfterIcons() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16}), WriteIco(f.dir, "b.ico", {16})});
    // B_0 loses its images: it is skipped.
    f.t.Focus(1);
    f.t.PageBox()->SetItemIndex(0);
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
    f.t.Command("mmDeletePage");
    tn::test::TempDir out;
    f.dialogs.FolderAnswers.push_back(QString::fromStdString(out.path().string()));
    f.dialogs.InputAnswers.push_back(QStringLiteral("  "));
    f.t.Command("mmSaveAll");
    QVERIFY(f.dialogs.Errors.isEmpty());
    QVERIFY(std::filesystem::exists(out.path() / "A_0.ico"));
    QVERIFY(!std::filesystem::exists(out.path() / "B_0.ico"));
    QVERIFY(!std::filesystem::exists(out.path() / "  0.ico"));
  }

  // The folder is asked for before the prefix, and cancelling either ends the command. After the
  // first Cancel the prefix question never appears; after both runs the status panel has shown
  // nothing, not even "Ready".
  void saveAllCancelledAtEitherQuestionWritesNothing() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    f.status2.clear();
    f.dialogs.FolderAnswers.push_back(std::nullopt);
    f.t.Command("mmSaveAll");
    QVERIFY(f.dialogs.InputCaptions.isEmpty());
    tn::test::TempDir out;
    f.dialogs.FolderAnswers.push_back(QString::fromStdString(out.path().string()));
    f.dialogs.InputAnswers.push_back(std::nullopt);
    f.t.Command("mmSaveAll");
    QVERIFY(std::filesystem::is_empty(out.path()));
    QVERIFY(f.status2.isEmpty());
  }

  // The folder is not created for the user. The first file fails, the error is shown once, and the
  // status panel still returns to "Ready" instead of staying at a count.
  void saveAllIntoAMissingFolderShowsTheErrorAndReady() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    f.status2.clear();
    f.dialogs.FolderAnswers.push_back(QString::fromStdString(f.dir.file("no/such")));
    f.dialogs.InputAnswers.push_back(QString());
    f.t.Command("mmSaveAll");
    QCOMPARE(f.dialogs.Errors.size(), 1);
    QVERIFY(f.dialogs.Errors[0].startsWith(QStringLiteral("Cannot create file")));
    QCOMPARE(f.status2, QStringList{"Ready"});
  }

  // Clicking the same column again turns the direction round; clicking another column starts
  // ascending. Rows with equal keys keep the order they had, so a sort by size after one by name
  // leaves equal sizes in name order.
  void sortCycleNameNameSize() {
    Fixture f;
    // Set order: B (2 images), a (1), C (1), A (2).
    f.Add({WriteIco(f.dir, "b.ico", {16, 32}), WriteIco(f.dir, "c.ico", {16}),
           WriteIco(f.dir, "aa.ico", {16, 32})});
    // The name is changed in the set itself, behind the list's back, so the rows show it only
    // after RefreshList.
    f.t.Workspace().WorkSet().Icons().SetString(1, "c_0");
    f.t.RefreshList();
    QCOMPARE(f.Names(), (QStringList{"B_0", "c_0", "AA_0"}));
    f.t.TreeHeaderClick(1);
    QCOMPARE(f.t.SortColumn(), 1);
    QCOMPARE(f.t.SortDirection(), Qt::AscendingOrder);
    const QStringList ascending = f.Names();
    f.t.TreeHeaderClick(1);
    QCOMPARE(f.t.SortDirection(), Qt::DescendingOrder);
    QStringList reversed = ascending;
    std::reverse(reversed.begin(), reversed.end());
    QCOMPARE(f.Names(), reversed);
    f.t.TreeHeaderClick(3);
    QCOMPARE(f.t.SortColumn(), 3);
    QCOMPARE(f.t.SortDirection(), Qt::AscendingOrder);
    // c_0 is smallest; B_0 and AA_0 have equal sizes and keep the order
    // the descending name sort left them in.
    QStringList bySize = f.Names();
    QCOMPARE(bySize.size(), 3);
    QCOMPARE(bySize.first(), QStringLiteral("c_0"));
    // The filter keeps the order of the list it is applied to, so this is the descending name
    // order without c_0. From c_0, B_0, AA_0 it leaves B_0, AA_0, which must be what follows the
    // smallest icon.
    QCOMPARE(bySize.mid(1), reversed.filter(QRegularExpression("^(B_0|AA_0)$")));
    QCOMPARE(f.t.Tree()->header()->sortIndicatorSection(), 3);
    // RefreshList rebuilds in set order, the arrow stays.
    f.t.RefreshList();
    QCOMPARE(f.Names(), (QStringList{"B_0", "c_0", "AA_0"}));
    // After a refresh the arrow tells which column was sorted last, not how the rows stand now.
    QCOMPARE(f.t.Tree()->header()->sortIndicatorSection(), 3);
  }

  // Uses real mouse clicks, as the header's own click handling is what is tested. The picture
  // column has nothing to sort by, so a click there leaves the order, the sort column and the
  // arrow alone; the same click on the name column shows that clicks do arrive.
  void clickOnTheHeaderOfColumnZeroDoesNothing() {
    Fixture f;
    f.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    f.Add({WriteIco(f.dir, "b.ico", {16}), WriteIco(f.dir, "a.ico", {16})});
    QHeaderView *header = f.t.Tree()->header();
    // Five pixels into the section is clear of its edge, where a press would start resizing the
    // column instead.
    const int x = header->sectionViewportPosition(0) + 5;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    QCOMPARE(f.t.SortColumn(), -1);
    QCOMPARE(header->sortIndicatorSection(), -1);
    QCOMPARE(f.Names(), (QStringList{"B_0", "A_0"}));
    const int x1 = header->sectionViewportPosition(1) + 5;
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x1, 5));
    QCOMPARE(f.t.SortColumn(), 1);
    QCOMPARE(f.Names(), (QStringList{"A_0", "B_0"}));
    QCOMPARE(header->sortIndicatorSection(), 1);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    f.t.Workspace().SetModified(false);
  }

  // The items of one icon share a height taken from its tallest image, not from their own. For 128
  // pixels that is 128 + 4 = 132, and the 16-pixel image beside it gets 132 too. An icon up to 48
  // pixels gets 68 and not 52, which matches a least height of 64 + 4.
  void pageBoxItemsTakeTheTallestImagePlusFour() {
    Fixture f;
    f.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    f.Add({WriteIco(f.dir, "a.ico", {16, 32, 48}), WriteIco(f.dir, "big.ico", {16, 128})});
    f.t.Focus(0);
    // Lets the view lay out its items; their rectangles are only meaningful after that.
    QCoreApplication::processEvents();
    QCOMPARE(f.t.PageBox()->count(), 3);
    for (int i = 0; i < 3; ++i)
      QCOMPARE(f.t.PageBox()->ItemRect(i).height(), 68);
    f.t.Focus(1);
    QCoreApplication::processEvents();
    QCOMPARE(f.t.PageBox()->count(), 2);
    for (int i = 0; i < 2; ++i)
      QCOMPARE(f.t.PageBox()->ItemRect(i).height(), 132);
    int h = 48;
    // The icon has two images, so index 5 is out of range and the height passed in must come back
    // unchanged.
    f.t.PageBoxMeasureItem(5, h);
    QCOMPARE(h, 48);
    f.t.Workspace().SetModified(false);
  }

  // Draws one item on a white canvas and looks for dark pixels to find where the two text lines
  // begin. The item is 68 pixels high, as for an icon with images up to 48 pixels.
  void pageBoxDrawsTwoLinesRightOfTheImageColumn() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16, 32, 48})});
    f.t.Focus(0);
    // A font 13 pixels high.
    QFont font = f.t.PageBox()->font();
    int px = 6;
    // The expected rows hold for a text height of 13 only, and which pixel size gives that depends
    // on the installed font. The sizes are tried in turn, and the test is skipped if none fits.
    for (; px < 30; ++px) {
      font.setPixelSize(px);
      if (QFontMetrics(font).height() == 13)
        break;
    }
    if (QFontMetrics(font).height() != 13)
      QSKIP("no font size gives a text height of 13 here");
    QImage canvas(255, 68, QImage::Format_ARGB32);
    canvas.fill(Qt::white);
    {
      // The painter lives in a block of its own so that it has finished with the canvas before the
      // pixels are read.
      QPainter p(&canvas);
      p.setFont(font);
      p.setBrush(Qt::white);
      p.setPen(Qt::black);
      p.setBackground(Qt::white);
      p.setBackgroundMode(Qt::OpaqueMode);
      f.t.PageBoxDrawItem(p, 0, QRect(0, 0, 255, 68));
    }
    // Rows with ink: line 1 within [21, 34), line 2 within [36, 49).
    auto inkRows = [&](int top, int bottom, int &first, int &left) {
      // The starting values fail the checks if no ink is found: -1 lies above either band of rows,
      // and 1000 is beyond the canvas width of 255.
      first = -1;
      left = 1000;
      // Right of the 16-pixel image (x 24 to 39), which draws too.
      for (int y = top; y < bottom; ++y)
        for (int x = 44; x < canvas.width(); ++x)
          if (qGray(canvas.pixel(x, y)) < 128) {
            if (first < 0)
              first = y;
            left = std::min(left, x);
          }
    };
    int first = 0, left = 0;
    // The search covers the upper half, not just the expected band, so a line drawn too high is
    // found and reported. The left edge may lie up to three pixels right of 64, as a letter need
    // not start at its very edge.
    inkRows(0, 35, first, left);
    QVERIFY2(first >= 21 && first < 34, qPrintable(QString::number(first)));
    QVERIFY2(left >= 64 && left < 68, qPrintable(QString::number(left)));
    inkRows(35, 68, first, left);
    QVERIFY2(first >= 36 && first < 49, qPrintable(QString::number(first)));
    QVERIFY2(left >= 64 && left < 68, qPrintable(QString::number(left)));
    f.t.Workspace().SetModified(false);
  }

  // First checks the menu letters as data, then opens menus and runs commands by key. The order
  // matters: an open menu takes the keyboard, so it is closed, and seen to be closed, before the
  // next key is sent.
  void everyMenuOpensFromTheKeyboardAndTheNewShortcutsRun() {
    Fixture f;
    f.w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&f.w));
    f.w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.w));
    // Within a menu no two items share their letter.
    for (QAction *menuAction : f.w.menuBar()->actions()) {
      QSet<QChar> letters;
      for (QAction *item : menuAction->menu()->actions()) {
        const qsizetype amp = item->text().indexOf(QLatin1Char('&'));
        if (item->isSeparator())
          continue;
        QVERIFY2(amp >= 0, qPrintable(item->text()));
        // Compared in lower case, because the keyboard does not tell "&S" from "&s" when a menu is
        // open.
        const QChar letter = item->text().at(amp + 1).toLower();
        QVERIFY2(!letters.contains(letter), qPrintable(item->text()));
        letters.insert(letter);
      }
    }
    // Alt with a menu's letter, and F10, open the menus.
    QMenu *fileMenu = f.w.menuBar()->actions().at(0)->menu();
    QMenu *helpMenu = f.w.menuBar()->actions().last()->menu();
    QTest::keyClick(f.t.Tree(), Qt::Key_H, Qt::AltModifier);
    QTRY_VERIFY(helpMenu->isVisible());
    helpMenu->close();
    QTRY_VERIFY(!helpMenu->isVisible());
    QTest::keyClick(f.t.Tree(), Qt::Key_F10);
    QTRY_VERIFY(fileMenu->isVisible());
    fileMenu->close();
    QTRY_VERIFY(!fileMenu->isVisible());
    // Closing a menu may leave the window inactive, and the shortcuts below work only in the
    // active window.
    f.w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&f.w));
    // F1 is About, Ctrl+Shift+S saves the library, Ctrl+Q exits.
    int about = 0;
    f.w.AboutHandler = [&] { ++about; };
    QTest::keyClick(f.t.Tree(), Qt::Key_F1);
    QCOMPARE(about, 1);
    // Saving the library is enabled only for a set with icons, and the idle step has to notice the
    // new icon before the key is sent.
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    f.t.ApplicationEventsIdle();
    f.dialogs.CancelFile();
    const int dialogs = f.dialogs.FileDialogs;
    QTest::keyClick(f.t.Tree(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(f.dialogs.FileDialogs, dialogs + 1);
    QCOMPARE(f.dialogs.LastFileDialog.Filters.first(), QStringLiteral("Icon libraries|*.icl"));
    // With the flag still set, Ctrl+Q would stop at "Save changes?" and the window would stay
    // open.
    f.t.Workspace().SetModified(false);
    QTest::keyClick(f.t.Tree(), Qt::Key_Q, Qt::ControlModifier);
    QTRY_VERIFY(!f.w.isVisible());
    QVERIFY(f.dialogs.Unexpected.isEmpty());
  }

  // Runs the window with Qt's own file dialogs, since the replace question belongs to them. The
  // extension may change between the typed name and the written file, so the question must name
  // the file that will really be overwritten, and must not come when only the typed name exists.
  void theReplaceQuestionConcernsTheFileThatIsWritten() {
    // Qt's own dialogs, answered as a user answers them.
    tn::test::TempDir dir;
    Twnd_tn_Main w({});
    TMainWindowTestAccess t{w};
    w.LoadFile(WriteIco(dir, "a.ico", {16}));
    t.RefreshList();
    t.Workspace().SetModified(true);
    // Puts a short marker into a file. Together with the check below it tells whether a save has
    // overwritten the file or left it alone.
    auto write = [&](const std::string &name) {
      tn::test::WriteFile(dir.file(name), {'o', 'l', 'd'});
    };
    auto old = [&](const std::string &name) {
      return tn::test::ReadFile(dir.file(name)) == tn::test::Bytes{'o', 'l', 'd'};
    };
    // Types a name into the next file dialog once it lists its folder, as a
    // user does; answers a replace question with `replace`, noting what it
    // asked.
    QStringList asked;
    // Must be called before the command: the command does not return while its dialog is open, so
    // the answers have to be waiting already. The outer watcher fills in the file dialog, the
    // inner one answers the question it may raise.
    auto type = [&](const QString &name, bool replace) {
      tn::test::WhenModal([&asked, name, replace](QWidget *modal) {
        // A guarded pointer, because the inner watcher can outlive the dialog; it then reads null
        // instead of a dangling address.
        QPointer<QFileDialog> dlg = qobject_cast<QFileDialog *>(modal);
        if (!dlg)
          return;
        auto *list = dlg->findChild<QTreeView *>(QStringLiteral("treeView"));
        QTRY_VERIFY(list && list->model()->rowCount(list->rootIndex()) > 0);
        // Typed with the focus in the name field, as a user types: only then
        // does the dialog drop the proposed file it may have selected, which
        // would otherwise outweigh the typed name.
        auto *edit = dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        QApplication::setActiveWindow(dlg);
        edit->setFocus();
        QTRY_VERIFY(edit->hasFocus());
        // Set up before accept(), which shows the question and waits in it; after that call it
        // would be too late to answer.
        tn::test::WhenModal([&asked, replace, dlg](QWidget *box) {
          auto *question = qobject_cast<QMessageBox *>(box);
          // A watcher left from a dialog that asked nothing meets another's box.
          if (!question || !dlg || question->parentWidget() != dlg)
            return;
          asked << question->text();
          question->button(replace ? QMessageBox::Yes : QMessageBox::No)->click();
          // After "No" the file dialog stays open for another name. It is closed through the event
          // queue, so that the question box has finished first.
          if (!replace)
            QTimer::singleShot(0, dlg, &QDialog::reject);
        });
        edit->setText(name);
        // accept() is protected in QFileDialog but public in QDialog. It is virtual, so the call
        // through the base class still runs the file dialog's own version with its replace
        // question.
        static_cast<QDialog *>(dlg)->accept();
      });
    };
    // Gives the dialog its starting folder, so the bare names typed below land in the temporary
    // directory.
    t.sd().FileName = QString::fromStdString(dir.file("start"));
    // lib2 (the dialog adds .ico) writes lib2.icl: that is the file asked about.
    write("lib2.icl");
    type(QStringLiteral("lib2"), false);
    t.Command("mmSaveLib");
    QCOMPARE(asked, QStringList{"lib2.icl already exists.\nDo you want to replace it?"});
    QVERIFY(old("lib2.icl"));
    QVERIFY(w.Workspace().Modified());
    type(QStringLiteral("lib2"), true);
    t.Command("mmSaveLib");
    QCOMPARE(asked.size(), 2);
    QVERIFY(!old("lib2.icl"));
    QVERIFY(!w.Workspace().Modified());
    // An existing lib3.ico is not what is written: nothing to ask.
    write("lib3.ico");
    type(QStringLiteral("lib3"), false);
    t.Command("mmSaveLib");
    // Still two questions: lib3.icl did not exist, so nothing was to be replaced, and the watcher
    // for the question was left unused.
    QCOMPARE(asked.size(), 2);
    QVERIFY(std::filesystem::exists(dir.file("lib3.icl")));
    QVERIFY(old("lib3.ico"));
    // The same for the image and icon saves: "pic" as a bitmap is pic.bmp,
    // an icon is always an .ico.
    t.Tree()->setCurrentIndex(t.TreeModel()->index(0, 0));
    t.PageBox()->SetItemIndex(0);
    // Selects bitmaps in the dialog state that both saves share. The image save follows it and
    // asks about pic.bmp; the icon save asks about A_0.ico all the same.
    t.spd().FilterIndex = 2;
    const struct {
      const char *command, *typed, *written;
    } saves[] = {{"mmSavePage", "pic", "pic.bmp"}, {"mmSaveIcon", "A_0", "A_0.ico"}};
    for (const auto &save : saves) {
      write(save.written);
      type(QString::fromLatin1(save.typed), false);
      t.Command(save.command);
      QCOMPARE(asked.last(), QString::fromLatin1(save.written) +
                                 QStringLiteral(" already exists.\nDo you want to replace it?"));
      QVERIFY(old(save.written));
    }
    // Two questions from the library and one from each of the two saves here.
    QCOMPARE(asked.size(), 4);
  }

  void aboutRunsTheHandlerTheEntrySets() {
    Fixture f;
    int calls = 0;
    f.w.AboutHandler = [&] { ++calls; };
    f.w.MenuAction(QStringLiteral("mmAbout"))->trigger();
    QCOMPARE(calls, 1);
  }

  // Files that fail their load end at the error box naming the file; the
  // set loaded before stays as it was.
  void aFileNamingTooMuchIsRefusedAndTheSetStays() {
    // The failing file comes first and a good one after it. The error ends the whole Add, so b.ico
    // is not loaded either and the set keeps its one icon.
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    const QString big = QString::fromStdString(f.dir.file("shared.dll"));
    tn::test::WriteFile(big.toStdString(), tn::test::SharedImagePe(12000, 200000));
    f.Add({big, WriteIco(f.dir, "b.ico", {32})});
    QCOMPARE(f.dialogs.Errors,
             QStringList{big + ": Icon library names more resource bytes than it holds."});
    QCOMPARE(f.w.Workspace().WorkSet().Icons().Count(), 1);
    QCOMPARE(f.Names(), QStringList{"A_0"});
  }

  void aFileCutShortWhileItIsReadIsRefusedAndTheSetStays() {
    Fixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    const tn::test::Bytes module = tn::test::ManyImagesPe(8, 64 * 1024);
    const std::string path = f.dir.file("many.dll");
    tn::test::WriteFile(path, module);
    // The file layer's seam cuts the file between its mapping and the walk.
    TMappedFile::SetMappedHook([&](const std::string &fileName) {
      if (fileName == path)
        QCOMPARE(::truncate(path.c_str(), static_cast<off_t>(module.size() / 4)), 0);
    });
    f.Add({QString::fromStdString(path)});
    // Removed again at once: later slots map files too, and the hook refers to local variables of
    // this one.
    TMappedFile::SetMappedHook({});
    QCOMPARE(f.dialogs.Errors, QStringList{QString::fromStdString(path) + ": Stream read error."});
    QCOMPARE(f.w.Workspace().WorkSet().Icons().Count(), 1);
  }

  // The files named to the window show before their copies are made: the
  // rows and pictures are the same before and after, and the set then holds
  // bytes of its own.
  void theFirstScreenComesBeforeTheCopiesAndShowsWhatTheyHold() {
    tn::test::TempDir dir;
    const QString a = tn::test::WriteSolidIco(dir, "a.ico", {{16, 0xFF0000u}, {32, 0x0000FFu}});
    const std::string many = dir.file("many.dll");
    tn::test::WriteFile(many, tn::test::ManyImagesPe(6, 64 * 1024));
    TScriptedDialogs dialogs;
    Twnd_tn_Main w({a, QString::fromStdString(many)}, &dialogs);
    TMainWindowTestAccess t{w};
    const auto screen = [&] {
      QStringList rows;
      QList<QImage> pictures;
      t.RefreshList(); // pictures drawn again, from the bytes held now
      for (int r = 0; r < t.TreeModel()->rowCount(); ++r) {
        QStringList cells;
        // Starts at column 1, as column 0 has no text; its picture is painted separately below.
        for (int c = 1; c < TIconTreeModel::kColumnCount; ++c)
          cells << t.TreeModel()->index(r, c).data().toString();
        rows << cells.join(QLatin1Char('|'));
        QImage canvas(40, 40, QImage::Format_ARGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        // The cell is 34 pixels square at (3, 3) on a canvas of 40, which leaves three pixels
        // around it, so painting outside the cell would show in the comparison as well.
        t.TreeAfterCellPaint(p, r, 0, QRect(3, 3, 34, 34));
        // The painting must be finished before the image is put into the list.
        p.end();
        pictures << canvas;
      }
      return std::make_pair(rows, pictures);
    };
    t.FormShow();
    // Nothing has run the event loop since FormShow, so the copies cannot have been made yet. The
    // first screen has to be taken before the waiting check below lets them happen.
    QVERIFY(w.Workspace().CopiesPending());
    const auto before = screen();
    // One icon from a.ico and six from the module.
    QCOMPARE(before.first.size(), 7);
    QTRY_VERIFY(!w.Workspace().CopiesPending());
    QCOMPARE(screen(), before);
    QCOMPARE(w.StatusText(0), QStringLiteral("Icon count: 7"));
    QVERIFY(!w.Workspace().Modified());
    QVERIFY(dialogs.Errors.isEmpty());
    const TIconList &set = w.Workspace().WorkSet().Icons();
    for (int i = 0; i < set.Count(); ++i)
      for (std::uint16_t k = 0; k < set.Objects(i)->Images().Count(); ++k)
        QVERIFY(set.Objects(i)->Images().Get(k)->Data.OwnsBytes());
  }

  // A file cut after the first screen, before its copies: the error box
  // names it, and the set and list hold what came before it.
  void aFileCutBeforeItsCopiesIsRefusedAfterTheFirstScreen() {
    for (bool command : {false, true}) {
      tn::test::TempDir dir;
      const QString a = WriteIco(dir, "a.ico", {16});
      const tn::test::Bytes module = tn::test::ManyImagesPe(8, 64 * 1024);
      const std::string path = dir.file("many.dll");
      tn::test::WriteFile(path, module);
      const QString b = WriteIco(dir, "b.ico", {32});
      TScriptedDialogs dialogs;
      Twnd_tn_Main w({a, QString::fromStdString(path), b}, &dialogs);
      TMainWindowTestAccess t{w};
      t.FormShow();
      // One icon, eight from the module, and one from b.ico: on the first screen the three files
      // are complete.
      QCOMPARE(t.TreeModel()->rowCount(), 10);
      // Shortens the file to a quarter while the window still relies on it, so the fault comes to
      // light only when the copies are made.
      QCOMPARE(::truncate(path.c_str(), static_cast<off_t>(module.size() / 4)), 0);
      if (command) // a command before the copies are done makes them first
        t.Focus(0);
      QTRY_VERIFY(!w.Workspace().CopiesPending());
      QCOMPARE(dialogs.Errors, QStringList{QString::fromStdString(path) + ": Stream read error."});
      // Only the icon from the file before the damaged one is left. The icon of b.ico goes too,
      // although it had been on screen and its file is intact.
      QCOMPARE(w.Workspace().WorkSet().Icons().Count(), 1);
      QCOMPARE(t.TreeModel()->rowCount(), 1);
      QCOMPARE(w.StatusText(0), QStringLiteral("Icon count: 1"));
      QVERIFY(!w.Workspace().Modified());
    }
  }

  void theWindowsSetHoldsBytesOfItsOwn() {
    // Never views of a file, which may change under the window; images
    // that shared bytes share their copy.
    Fixture f;
    const std::string path = f.dir.file("shared.dll");
    tn::test::WriteFile(path, tn::test::SharedImagePe(20, 3000));
    f.Add({QString::fromStdString(path)});
    const TIconList &set = f.w.Workspace().WorkSet().Icons();
    QCOMPARE(set.Count(), 1);
    const TIconImageList &images = set.Objects(0)->Images();
    QCOMPARE(images.Count(), 20);
    for (std::uint16_t k = 0; k < images.Count(); ++k) {
      QVERIFY(images.Get(k)->Data.OwnsBytes());
      // The module's twenty images name the same bytes, so comparing each buffer with that of
      // image 0 shows that one copy serves them all.
      QVERIFY(images.Get(k)->Data.SameBuffer(images.Get(0)->Data));
    }
  }

  // Error texts are thrown without a closing stop and get one on the way to the box; a text that
  // ends in one is left alone, and an empty text becomes a single stop.
  void errorsEndAtTheErrorBoxWithAFullStop() {
    QCOMPARE(ErrorBoxText(QStringLiteral("Cannot open file x")),
             QStringLiteral("Cannot open file x."));
    QCOMPARE(ErrorBoxText(QStringLiteral("Done.")), QStringLiteral("Done."));
    QCOMPARE(ErrorBoxText(QString()), QStringLiteral("."));
    TScriptedDialogs dialogs;
    RunGuarded(nullptr, dialogs,
               [] { throw EICLReadError("Unable to write Iconlibrary with no icons"); });
    // Running out of memory gets a wording of its own instead of the exception's text. As with the
    // other exception, RunGuarded lets nothing out to the caller: the test goes on and finds both
    // texts in order.
    RunGuarded(nullptr, dialogs, [] { throw std::bad_alloc(); });
    QCOMPARE(dialogs.Errors,
             (QStringList{"Unable to write Iconlibrary with no icons.", "Out of memory."}));
  }
};

// Supplies main() with the QApplication the widgets need. The include after it is required because
// the test class with its Q_OBJECT is declared in a .cpp file.
QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"
