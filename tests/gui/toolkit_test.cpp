// The real dialogs behind the toolkit interface, answered by timers that act
// on the modal widget, and the application-level error guard.
#include <QAbstractButton>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QEventLoop>
#include <QFileDialog>
#include <QHeaderView>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include "app/previewdialog.h"
#include "app/toolkit.h"
#include "io/savefile.h"
#include "modalwatch.h"
#include "scripteddialogs.h"
#include "support/testsupport.h"

using namespace tn;
using tn::test::WhenModal;

namespace {

// Gives null when the box has no such button, so callers may click only buttons the box was asked
// to show.
QAbstractButton *ButtonOf(QMessageBox *box, QMessageBox::StandardButton which) {
  return box->button(which);
}

} // namespace

// A real dialog blocks its caller, so each test first hands WhenModal a callback, then opens the
// dialog; the callback reads the widget and closes it. Results are kept in locals and mostly
// compared after the call returns. The later tests cover the status panel, the wait cursor and the
// idle hook, which need no dialog.
class ToolkitTest : public QObject {
  Q_OBJECT
private slots:
  void aFileThatCannotBeReplacedSafelyIsWrittenInPlaceOnlyWhenTheUserSaysYes() {
    const std::string file = "/home/u/ro/SHELL32_0.ico";
    const std::string why = "a new file cannot keep its owner and group";
    const QString question = QStringLiteral(
        "/home/u/ro/SHELL32_0.ico cannot be replaced safely: a new file cannot keep its owner "
        "and group.\n\nWrite over it in place? If the save is stopped before it ends, the file "
        "could be left damaged.");
    test::TScriptedDialogs dialogs;
    QVERIFY(!MayWriteInPlace(file, why)); // nobody asked: refused
    {
      // Questions can be asked only while this object lives. Before and after its scope
      // MayWriteInPlace refuses without asking.
      const TInPlaceQuestion asking(nullptr, dialogs);
      // Taken from the front: the first call gets No and returns false, the second gets Yes and
      // returns true.
      dialogs.ConfirmAnswers = {TModalResult::No, TModalResult::Yes};
      const THourglass busy; // a save shows it; the question does not
      QVERIFY(!MayWriteInPlace(file, why));
      QVERIFY(MayWriteInPlace(file, why));
      // The wait cursor must be back once the questions are answered, since the save would still
      // be running.
      QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    QCOMPARE(dialogs.Confirms, QStringList({question, question}));
    // The count stays at 2, which shows that this refusal came without a third question.
    QVERIFY(!MayWriteInPlace(file, why));
    QCOMPARE(dialogs.Confirms.size(), 2);
    QVERIFY(dialogs.Unexpected.isEmpty());
  }

  void confirmBoxHasQuestionIconCaptionAndButtons() {
    TQtDialogs dialogs;
    QString caption;
    // Starts at a value the test does not expect, so a callback that never ran cannot pass
    // unnoticed.
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
    WhenModal([&](QWidget *w) {
      auto *box = qobject_cast<QMessageBox *>(w);
      caption = box->windowTitle();
      icon = box->icon();
      buttons = static_cast<int>(box->buttons().size());
      // Clicking ends the dialog, so everything wanted from the box is read before this.
      ButtonOf(box, QMessageBox::Yes)->click();
    });
    QCOMPARE(int(dialogs.Confirm(nullptr, QStringLiteral("Delete all icons?"), false)),
             int(TModalResult::Yes));
    QCOMPARE(caption, QStringLiteral("Confirm"));
    QCOMPARE(icon, QMessageBox::Question);
    QCOMPARE(buttons, 2);
  }

  void closingTheConfirmBoxCountsAsTheLastButton() {
    TQtDialogs dialogs;
    // Without Cancel the last button is No, so Escape must give No here; with Cancel offered,
    // closing gives Cancel.
    WhenModal([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
    QCOMPARE(int(dialogs.Confirm(nullptr, QStringLiteral("Delete icon?"), false)),
             int(TModalResult::No));
    int buttons = 0;
    // This time the window is closed instead of a key being pressed, and three buttons are
    // expected: Yes, No and Cancel.
    WhenModal([&](QWidget *w) {
      buttons = static_cast<int>(qobject_cast<QMessageBox *>(w)->buttons().size());
      w->close();
    });
    QCOMPARE(int(dialogs.Confirm(nullptr, QStringLiteral("Save changes?"), true)),
             int(TModalResult::Cancel));
    QCOMPARE(buttons, 3);
    // With Cancel on offer, a clicked No must still come back as No and not be taken for closing
    // the box.
    WhenModal(
        [](QWidget *w) { ButtonOf(qobject_cast<QMessageBox *>(w), QMessageBox::No)->click(); });
    QCOMPARE(int(dialogs.Confirm(nullptr, QStringLiteral("Save changes?"), true)),
             int(TModalResult::No));
  }

  void errorBoxShowsTheTitleAStopIconAndOk() {
    TQtDialogs dialogs;
    QString caption, text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    WhenModal([&](QWidget *w) {
      auto *box = qobject_cast<QMessageBox *>(w);
      caption = box->windowTitle();
      text = box->text();
      icon = box->icon();
      QVERIFY(box->button(QMessageBox::Ok));
      box->button(QMessageBox::Ok)->click();
    });
    // RunGuarded catches the exception and shows its message through the dialogs passed in. The
    // message has no full stop, the box does: "Cannot open file x" becomes "Cannot open file x."
    RunGuarded(nullptr, dialogs, [] { throw std::runtime_error("Cannot open file x"); });
    QCOMPARE(caption, QStringLiteral("Quenvik Tessellon"));
    QCOMPARE(text, QStringLiteral("Cannot open file x."));
    QCOMPARE(icon, QMessageBox::Critical);
  }

  void inputQueryReturnsTheTextOrCancel() {
    TQtDialogs dialogs;
    WhenModal([](QWidget *w) {
      w->findChild<QLineEdit *>()->setText(QStringLiteral("icon"));
      QTest::keyClick(w, Qt::Key_Return);
    });
    QString value;
    QVERIFY(dialogs.InputQuery(nullptr, QStringLiteral("Save all icons"),
                               QStringLiteral("Filename prefix (use icon name if empty):"), value));
    QCOMPARE(value, QStringLiteral("icon"));
    // The value still holds "icon" from the first query; cancelling must return false and leave it
    // alone.
    WhenModal([](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
    QVERIFY(!dialogs.InputQuery(nullptr, QStringLiteral("c"), QStringLiteral("p"), value));
    QCOMPARE(value, QStringLiteral("icon"));
  }

  void previewOpenDialogReturnsEveryChosenFileAndTheFilter() {
    tn::test::TempDir dir;
    // These are real icon files, so that the pane can show the proposed one as a picture and both
    // names typed below exist.
    for (const char *n : {"a.ico", "b.ico"})
      tn::test::WriteFile(dir.file(n), tn::test::MakeIco({tn::test::DibEntry(16, 16, 8)}));
    TFileDialogState od;
    od.Filters = {QStringLiteral("Supported files|*.ico;*.dll"), QStringLiteral("Icons|*.ico"),
                  QStringLiteral("All files|*.*")};
    // The index counts from 1: 2 means "Icons|*.ico", which the dialog shows as "Icons (*.ico)".
    od.FilterIndex = 2;
    od.MultiSelect = true;
    od.Preview = true;
    od.FileName = QString::fromStdString(dir.file("a.ico"));
    QString shownFilter;
    bool paneThere = false;
    // -1 stands for no pane found, which the comparison with Picture then reports.
    int paneKind = -1;
    WhenModal([&](QWidget *w) {
      auto *dlg = qobject_cast<QFileDialog *>(w);
      shownFilter = dlg->selectedNameFilter();
      auto *pane = dlg->findChild<TPreviewPane *>();
      paneThere = pane != nullptr;
      if (pane) // the proposed file shows before any browsing
        paneKind = int(pane->Current().Kind);
      auto *edit = dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
      // Qt's dialog reads several quoted names from this field and looks for them in the folder it
      // shows.
      edit->setText(QStringLiteral("\"a.ico\" \"b.ico\""));
      // accept() is protected in QFileDialog but public in QDialog. The cast makes it callable,
      // and being virtual it still runs the file dialog's version.
      static_cast<QDialog *>(dlg)->accept();
    });
    QVERIFY(ExecutePreviewFileDialog(nullptr, od));
    QCOMPARE(shownFilter, QStringLiteral("Icons (*.ico)"));
    QVERIFY(paneThere);
    QCOMPARE(paneKind, int(TPreview::TKind::Picture));
    QCOMPARE(od.Files.size(), 2);
    // The state carries the answer back: all chosen files in Files, the first of them also in
    // FileName.
    QCOMPARE(od.FileName, od.Files.first());
    QCOMPARE(od.FilterIndex, 2);
  }

  void saveDialogAddsTheDefaultExtension() {
    tn::test::TempDir dir;
    TFileDialogState sd;
    sd.Save = true;
    sd.OverwritePrompt = true;
    // The chosen filter is "All files", which names no extension, so the ".ico" in "lib.ico" can
    // come only from here.
    sd.DefaultExt = QStringLiteral("ico");
    sd.Filters = {QStringLiteral("Icon libraries|*.icl"), QStringLiteral("All files|*.*")};
    sd.FilterIndex = 2;
    // Sets the starting folder as well as the proposed name. The typed "lib" replaces "x" but
    // lands in the same folder; no lib.ico exists there, so no overwrite question gets in the way.
    sd.FileName = QString::fromStdString(dir.file("x"));
    WhenModal([&](QWidget *w) {
      auto *dlg = qobject_cast<QFileDialog *>(w);
      dlg->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->setText(QStringLiteral("lib"));
      static_cast<QDialog *>(dlg)->accept();
    });
    QVERIFY(ExecutePreviewFileDialog(nullptr, sd));
    QCOMPARE(sd.FileName, QString::fromStdString(dir.file("lib.ico")));
    QCOMPARE(sd.FilterIndex, 2);
  }

  void cancelledFileDialogChangesNothing() {
    TFileDialogState od;
    od.FileName = QStringLiteral("/kept");
    WhenModal([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
    // The state is both input and output, so after a cancel it must still hold what the caller put
    // in.
    QVERIFY(!ExecutePreviewFileDialog(nullptr, od));
    QCOMPARE(od.FileName, QStringLiteral("/kept"));
  }

  void fileDialogsOpenWideEnoughForTheirSizeAndDateColumns() {
    tn::test::TempDir dir;
    // The long name makes the first column compete for the width that the size and date columns
    // need.
    tn::test::WriteFile(dir.file("a file with a rather long name.ico"),
                        tn::test::MakeIco({tn::test::DibEntry(16, 16, 8)}));
    for (bool save : {false, true}) {
      TFileDialogState state;
      state.Save = save;
      state.Preview = true;
      state.Filters = {QStringLiteral("All files|*.*")};
      state.FileName = QString::fromStdString(dir.file("x.ico"));
      QStringList cut;
      WhenModal([&](QWidget *w) {
        auto *list = w->findChild<QTreeView *>(QStringLiteral("treeView"));
        QVERIFY(list);
        QHeaderView *header = list->header();
        const QFontMetrics metrics(list->font());
        // Two-digit day, month, hour and minute make the date text about as long as it gets.
        const QDateTime late(QDate(2000, 12, 28), QTime(23, 59, 59));
        // Indexed by column: 1 is the size and 3 the date, while 0 and 2 stay empty because they
        // are not measured. The product 999 * 1024 * 1024 is 1047527424, which still fits an int.
        const QString samples[] = {QString(), QLocale().formattedDataSize(999 * 1024 * 1024),
                                   QString(), QLocale().toString(late, QLocale::ShortFormat)};
        for (int c : {1, 3}) {
          // Whole: inside the list, and wide enough for its text.
          if (header->sectionViewportPosition(c) + header->sectionSize(c) >
                  list->viewport()->width() ||
              header->sectionSize(c) < metrics.horizontalAdvance(samples[c]))
            cut << QStringLiteral("column %1 (%2 of %3 at %4)")
                       .arg(c)
                       .arg(header->sectionSize(c))
                       .arg(list->viewport()->width())
                       .arg(header->sectionViewportPosition(c));
        }
        qobject_cast<QDialog *>(w)->reject();
      });
      ExecutePreviewFileDialog(nullptr, state);
      QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));
    }
  }

  void statusPanelRepaintsAtOnce() {
    QWidget host;
    // Declared after its parent, so it is destroyed first and takes itself off the host; the other
    // way round the host would delete an object on the stack.
    TStatusPanel panel(50, Qt::AlignLeft, false, &host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    panel.SetTextNow(QStringLiteral("Saving icons: 1"));
    // No events are processed between the two calls. The width keeps the 50 given at construction,
    // however long the text.
    QCOMPARE(panel.text(), QStringLiteral("Saving icons: 1"));
    QCOMPARE(panel.width(), 50);
  }

  void hourglassIsRestoredOnEveryPath() {
    // Qt returns null when no override cursor is set, so this also shows that no earlier test left
    // one behind.
    QVERIFY(!QApplication::overrideCursor());
    try {
      THourglass h;
      QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
      // Leaving the block by an exception still runs the destructor of h, which has to take the
      // wait cursor away.
      throw std::runtime_error("x");
    } catch (const std::exception &) {
    }
    QVERIFY(!QApplication::overrideCursor());
  }

  void idleHookRunsWhenTheQueueEmpties() {
    QObject context;
    int runs = 0;
    InstallIdleHook(&context, [&] { ++runs; });
    // Only a loop that waits for events blocks, as the application's does.
    QEventLoop loop;
    // For 30 ms the loop has little to do, so it waits for events and the hook gets its chance;
    // then the timer ends it.
    QTimer::singleShot(30, &loop, &QEventLoop::quit);
    loop.exec();
    // How often a loop goes idle is not fixed, so only a count above zero is asked for.
    QVERIFY(runs > 0);
  }
};

// The tests need widgets and override cursors, and so the QApplication that QTEST_MAIN creates.
QTEST_MAIN(ToolkitTest)
#include "toolkit_test.moc"
