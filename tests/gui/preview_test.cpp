// The open dialog's preview: the program's text for library files, the
// dialog's own previews for the rest.
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTest>
#include <QToolButton>
#include <QTreeView>
#include <filesystem>

#include "app/mainwindow.h"
#include "app/previewdialog.h"
#include "modalwatch.h"
#include "scripteddialogs.h"
#include "support/testsupport.h"
#include "windowaccess.h"

using namespace tn;
using tn::test::WhenModal;

namespace {

// The name may hold a subfolder, as in "sub/other.dll"; the caller creates that folder first. The
// full path comes back as a QString, ready for BuildPreview or a dialog state.
QString Write(const tn::test::TempDir &dir, const std::string &name, const tn::test::Bytes &b) {
  tn::test::WriteFile(dir.file(name), b);
  return QString::fromStdString(dir.file(name));
}

// Past the two signature bytes there are only zeros, so a library name gives an empty description
// and a count of 0, while other names end in NoPreview.
tn::test::Bytes ModuleBytes() {
  // The start of a module: no text, no picture.
  tn::test::Bytes b(256, 0);
  b[0] = 'M';
  b[1] = 'Z';
  return b;
}

} // namespace

// Most tests build a main window on scripted dialogs and pass its open-dialog state, t.od(), to
// BuildPreview, so the window's own extension list and handler are what gets tested. Where the
// state has to be bent, a bare TFileDialogState is filled by hand. The pane is tested alone first,
// then inside a running file dialog.
class PreviewTest : public QObject {
  Q_OBJECT
private slots:
  void extensionIsTheLastThreeCharactersInLowerCase() {
    QCOMPARE(PreviewExtension(QStringLiteral("/x/shell32.dll")), QStringLiteral("dll"));
    QCOMPARE(PreviewExtension(QStringLiteral("/x/SHELL32.DLL")), QStringLiteral("dll"));
    // The last three characters of "filter.ax" take in the dot, so a two-letter extension is known
    // as ".ax", not "ax".
    QCOMPARE(PreviewExtension(QStringLiteral("/x/filter.ax")), QStringLiteral(".ax"));
  }

  void aModuleShowsDescriptionEmptyLineAndIconCount() {
    tn::test::TempDir dir;
    tn::test::TScriptedDialogs dialogs;
    Twnd_tn_Main w({}, &dialogs);
    TMainWindowTestAccess t{w};
    // Upper case and a second library extension must lead to the same text, since the extension is
    // lowered before it is looked up.
    for (const char *name : {"lib.dll", "LIB2.DLL", "x.icl"}) {
      const QString file = Write(dir, name, ModuleBytes());
      const TPreview p = BuildPreview(file, t.od());
      QCOMPARE(int(p.Kind), int(TPreview::TKind::Lines));
      // No version information: nothing after the colon and blank.
      QCOMPARE(p.Text, QStringLiteral("Description: \n\nIcon count: 0"));
    }
  }

  void realModulesShowTheirDescriptionAndTheShellsIconCount() {
    tn::test::TempDir dir;
    tn::test::TScriptedDialogs dialogs;
    Twnd_tn_Main w({}, &dialogs);
    TMainWindowTestAccess t{w};
    const std::string fixtures = TESSELLON_FIXTURES "/pe/";
    struct Case {
      const char *fixture, *as, *text;
    };
    // The second row differs from the first only in the case of the name. langs64 has icons but no
    // description and noicons64 the reverse, so neither line of the text can depend on the other.
    const Case cases[] = {
        {"icons64.dll", "icons64.dll", "Description: Icons, 64-bit\n\nIcon count: 5"},
        {"icons64.dll", "ICONS64.DLL", "Description: Icons, 64-bit\n\nIcon count: 5"},
        {"langs64.dll", "langs64.dll", "Description: \n\nIcon count: 3"},
        {"noicons64.dll", "noicons64.dll", "Description: No icons\n\nIcon count: 0"},
    };
    for (const Case &c : cases) {
      // The fixture is copied under the name to be tested, because the preview goes by the name as
      // well as by the bytes.
      const QString file = Write(dir, c.as, tn::test::ReadFile(fixtures + c.fixture));
      const TPreview p = BuildPreview(file, t.od());
      QCOMPARE(int(p.Kind), int(TPreview::TKind::Lines));
      QCOMPARE(p.Text, QString::fromUtf8(c.text));
    }
    // The same module as .ax gets no program text.
    const QString ax = Write(dir, "icons64.ax", tn::test::ReadFile(fixtures + "icons64.dll"));
    QCOMPARE(int(BuildPreview(ax, t.od()).Kind), int(TPreview::TKind::NoPreview));
  }

  void anAxFileGetsNoProgramTextButNoPreview() {
    tn::test::TempDir dir;
    tn::test::TScriptedDialogs dialogs;
    Twnd_tn_Main w({}, &dialogs);
    TMainWindowTestAccess t{w};
    const QString file = Write(dir, "filter.ax", ModuleBytes());
    const TPreview p = BuildPreview(file, t.od());
    QCOMPARE(int(p.Kind), int(TPreview::TKind::NoPreview));
    // The handler itself has its own test of the extension.
    QStringList lines;
    // Called directly, the handler does accept ".ax" and adds its three lines: description, empty
    // line, icon count. The NoPreview above is therefore decided before the handler's text could
    // count.
    t.odPreview(file, QStringLiteral(".ax"), lines);
    QCOMPARE(lines.size(), 3);
    lines.clear();
    // The extension passed in decides here, not the file's name: the same filter.ax called as
    // "txt" adds nothing.
    t.odPreview(file, QStringLiteral("txt"), lines);
    QVERIFY(lines.isEmpty());
  }

  void anIcoFileShowsThePictureATextFileItsStart() {
    tn::test::TempDir dir;
    tn::test::TScriptedDialogs dialogs;
    Twnd_tn_Main w({}, &dialogs);
    TMainWindowTestAccess t{w};
    const QString ico = Write(dir, "a.ico", tn::test::MakeIco({tn::test::DibEntry(32, 32, 8)}));
    TPreview p = BuildPreview(ico, t.od());
    QCOMPARE(int(p.Kind), int(TPreview::TKind::Picture));
    QCOMPARE(p.Picture.width(), 32);
    const std::string text = "first line\nsecond line\n";
    // The name yields ".me", so the text must be recognised without a usual text extension.
    const QString txt = Write(dir, "read.me", tn::test::Bytes(text.begin(), text.end()));
    p = BuildPreview(txt, t.od());
    QCOMPARE(int(p.Kind), int(TPreview::TKind::Text));
    QCOMPARE(p.Text, QString::fromStdString(text));
    // An existing file that is neither text nor picture gives NoPreview; the missing file below
    // gives Empty, even though its name ends in dll.
    const QString bin = Write(dir, "data.bin", ModuleBytes());
    QCOMPARE(int(BuildPreview(bin, t.od()).Kind), int(TPreview::TKind::NoPreview));
    QCOMPARE(int(BuildPreview(QString::fromStdString(dir.file("gone.dll")), t.od()).Kind),
             int(TPreview::TKind::Empty));
  }

  void anErrorInTheHandlerShowsNoPreviewAndNoLinesAnEmptyPane() {
    tn::test::TempDir dir;
    TFileDialogState d;
    // The list holds extensions in the form PreviewExtension returns them, lower case and here
    // without a dot; "a.dll" matches and reaches the handler.
    d.CustomPreviewExtensions = {"dll"};
    // The exception has to stop inside BuildPreview. If it got out, the test would fail before the
    // comparison.
    d.OnPreview = [](const QString &, const QString &, QStringList &) {
      throw std::runtime_error("broken");
    };
    const QString file = Write(dir, "a.dll", ModuleBytes());
    QCOMPARE(int(BuildPreview(file, d).Kind), int(TPreview::TKind::NoPreview));
    // A handler that runs but adds no lines is not a failure, so the result is Empty and not
    // NoPreview.
    d.OnPreview = [](const QString &, const QString &, QStringList &) {};
    QCOMPARE(int(BuildPreview(file, d).Kind), int(TPreview::TKind::Empty));
    // With ShowPreview off the result stays Empty, although this handler would supply a line.
    d.ShowPreview = false;
    d.OnPreview = [](const QString &, const QString &, QStringList &l) { l << "x"; };
    QCOMPARE(int(BuildPreview(file, d).Kind), int(TPreview::TKind::Empty));
  }

  void thePaneShowsWhatThePreviewSays() {
    tn::test::TempDir dir;
    tn::test::TScriptedDialogs dialogs;
    Twnd_tn_Main w({}, &dialogs);
    TMainWindowTestAccess t{w};
    TPreviewPane pane(t.od(), nullptr);
    // Current() is read straight after ShowFile with no event loop between, so the preview has to
    // be ready when ShowFile returns.
    pane.ShowFile(Write(dir, "lib.dll", ModuleBytes()));
    QCOMPARE(int(pane.Current().Kind), int(TPreview::TKind::Lines));
  }

  void thePaneShowsNothingOnceTheUserGoesIntoAnotherFolder() {
    tn::test::TempDir dir;
    std::filesystem::create_directory(dir.path() / "sub");
    const QString sub = QString::fromStdString(dir.file("sub"));
    // This is a library file too, so choosing it gives Lines and stands apart from the Empty
    // expected on entering the folder.
    const QString other = Write(dir, "sub/other.dll", ModuleBytes());
    const QString lib = Write(dir, "lib.dll", ModuleBytes());
    tn::test::TScriptedDialogs dialogs;
    Twnd_tn_Main w({}, &dialogs);
    TMainWindowTestAccess t{w};
    // A copy, so the proposed name set below does not alter the window's own state.
    TFileDialogState od = t.od();
    od.FileName = lib;
    QList<int> kinds;
    // Set up before the dialog is opened, because ExecutePreviewFileDialog blocks until the dialog
    // closes.
    WhenModal([&](QWidget *modal) {
      auto *dlg = qobject_cast<QFileDialog *>(modal);
      auto *pane = dlg->findChild<TPreviewPane *>();
      // "treeView" and "backButton" are object names inside Qt's own widget dialog; a native
      // dialog has no such children to find.
      auto *list = dlg->findChild<QTreeView *>(QStringLiteral("treeView"));
      auto *files = dlg->findChild<QFileSystemModel *>();
      auto *back = dlg->findChild<QToolButton *>(QStringLiteral("backButton"));
      // QVERIFY and QTRY_VERIFY return from the function they stand in. Inside this lambda a
      // failure leaves only browse, and the reject after it still closes the dialog.
      auto browse = [&] {
        QVERIFY(pane && list && files && back);
        kinds << int(pane->Current().Kind); // the proposed file
        // In as a double click goes in: nothing is chosen there yet.
        QTRY_VERIFY(files->index(sub).isValid());
        // The index had to become valid first: QFileSystemModel reads folders in the background,
        // so a path may not be known at once.
        emit list->activated(files->index(sub));
        kinds << int(pane->Current().Kind);
        // A file chosen there, then back with the dialog's button.
        QTRY_VERIFY(files->index(other).isValid());
        list->setCurrentIndex(files->index(other));
        kinds << int(pane->Current().Kind);
        back->click();
        kinds << int(pane->Current().Kind);
        // A click on a file shows it again.
        QTRY_VERIFY(files->index(lib).isValid());
        list->setCurrentIndex(files->index(lib));
        kinds << int(pane->Current().Kind);
      };
      browse();
      dlg->reject();
    });
    ExecutePreviewFileDialog(nullptr, od);
    const int lines = int(TPreview::TKind::Lines), empty = int(TPreview::TKind::Empty);
    // In order: the proposed lib.dll, inside sub, other.dll chosen, back again, lib.dll chosen. If
    // browse stopped early the list is shorter and this comparison fails too.
    QCOMPARE(kinds, (QList<int>{lines, empty, lines, empty, lines}));
  }

  void filtersBecomeQtNameFilters() {
    QCOMPARE(QtNameFilter(QStringLiteral("Icons|*.ico")), QStringLiteral("Icons (*.ico)"));
    QCOMPARE(QtNameFilter(QStringLiteral("Icon libraries|*.icl;*.dll")),
             QStringLiteral("Icon libraries (*.icl *.dll)"));
    // "*.*" becomes "*", since as a wildcard it would match only names that contain a dot.
    QCOMPARE(QtNameFilter(QStringLiteral("All files|*.*")), QStringLiteral("All files (*)"));
  }

  void theDialogsAreSetAsTheFormSetsThem() {
    tn::test::TScriptedDialogs dialogs;
    Twnd_tn_Main w({}, &dialogs);
    TMainWindowTestAccess t{w};
    QCOMPARE(t.od().Filters.size(), 4);
    // Only the start of the combined filter is fixed here; further patterns may follow it.
    QVERIFY(t.od().Filters[0].startsWith(QStringLiteral("Supported files|*.ico;*.icl;*.dll")));
    QCOMPARE(t.od().CustomPreviewExtensions.size(), 12);
    QVERIFY(t.od().Preview && t.od().ShowPreview && t.od().WordWrapAndScale);
    // The order counts as well as the content, because FilterIndex picks a filter by its position.
    QCOMPARE(t.spd().Filters,
             (QStringList{"Icons|*.ico", "Bitmaps|*.bmp", "PNG images|*.png", "All files|*.*"}));
    QVERIFY(t.spd().Save && t.spd().OverwritePrompt && t.spd().DefaultExt.isEmpty());
    QCOMPARE(t.sd().Filters, (QStringList{"Icon libraries|*.icl", "All files|*.*"}));
    QCOMPARE(t.sd().DefaultExt, QStringLiteral("ico"));
    QVERIFY(t.sd().Save && t.sd().OverwritePrompt && !t.sd().Preview);
  }
};

// QTEST_MAIN supplies the application object and runs the private slots in order. The .moc include
// is needed because a Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(PreviewTest)
#include "preview_test.moc"
