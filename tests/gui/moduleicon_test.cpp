// File > Save icon into module...: the focused icon written into a chosen
// program, driven offscreen with scripted dialogs.
#include <QAction>
#include <QFile>
#include <QTest>
#include <filesystem>

#include "app/mainwindow.h"
#include "icofiles.h"
#include "iconmodel/advancedicon.h"
#include "modules/pemodule.h"
#include "modules/pewriter.h"
#include "scripteddialogs.h"
#include "support/testsupport.h"
#include "windowaccess.h"

using namespace tn;
using tn::test::Bytes;
using tn::test::TScriptedDialogs;

namespace {

// The trailing slash lets Module append a bare file name to this.
const std::string kFixtures = TESSELLON_FIXTURES "/exe/";

// Member order matters here: w is given the address of dialogs and t refers to w, so each must be
// declared after what it uses. As members are destroyed in reverse, the window goes before its
// dialogs, and the folder goes last.
struct Fixture {
  tn::test::TempDir dir;
  TScriptedDialogs dialogs;
  Twnd_tn_Main w{{}, &dialogs};
  TMainWindowTestAccess t{w};
  Bytes ico;

  // One icon in the set, focused.
  Fixture() {
    // Kept as bytes, so that a test can compare the whole .ico file with what IconOf rebuilds from
    // a written module.
    ico = tn::test::MakeIco({tn::test::DibEntry(16, 16, 32, 3), tn::test::DibEntry(32, 32, 8, 4)});
    tn::test::WriteFile(dir.file("new.ico"), ico);
    // Answers are queued before the command that needs them, because the command asks while it
    // runs. This one uses up a file dialog, which the tests that count FileDialogs must include.
    dialogs.Choose({QString::fromStdString(dir.file("new.ico"))});
    t.Command("mmAddLib");
    t.Focus(0);
  }
  // A copy of a fixture program in the test's folder.
  QString Module(const std::string &fixture) {
    // copy_file throws when the target exists, so a test can copy a given fixture only once.
    std::filesystem::copy_file(kFixtures + fixture, dir.file(fixture));
    return QString::fromStdString(dir.file(fixture));
  }
  // The target dialog answered with its proposal, or with name.
  void Target(const QString &name = {}) {
    // Queue this after the Choose that picks the module, as that dialog comes first. With an empty
    // name the proposed FileName stays untouched, and a test can then read it from LastFileDialog.
    dialogs.FileAnswers.push_back([name](TFileDialogState &d) {
      if (!name.isEmpty())
        d.FileName = name;
      return true;
    });
  }
  // The group icon of the module as the .ico file it makes.
  static Bytes IconOf(const QString &module, TResName group = TResName(1)) {
    // Reads the module again from disk, so the result shows what was really written. A module or
    // group that fails to load gives empty bytes, which never equal the fixture's ico.
    auto m = TPEModule::FromFile(QFile::encodeName(module).toStdString());
    if (!m)
      return {};
    TAdvancedIcon icon;
    if (!icon.LoadFromResource(*m, group))
      return {};
    TMemorySink s;
    icon.SaveToStream(s);
    return s.TakeBytes();
  }
};

} // namespace

// Runs the mmSaveIntoModule command from start to end. A test queues the answers, first the module
// and then the target file, runs the command, and checks the recorded dialogs and the files on
// disk. A signed module adds a confirmation between the two dialogs, and a module that can't take
// the icon ends in an error before the second one.
class ModuleIconTest : public QObject {
  Q_OBJECT
private slots:
  void theItemIsInTheFileMenuAndNeedsAFocusedIcon() {
    tn::test::TempDir dir;
    TScriptedDialogs dialogs;
    Twnd_tn_Main w{{}, &dialogs};
    TMainWindowTestAccess t{w};
    QAction *item = w.MenuAction(QStringLiteral("mmSaveIntoModule"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("Save icon into &module..."));
    // The item's state is brought up to date in the idle handler, so it is run before each look at
    // isEnabled.
    t.ApplicationEventsIdle();
    QVERIFY(!item->isEnabled());
    dialogs.Choose({tn::test::WriteIco(dir, "a.ico", {16})});
    t.Command("mmAddLib");
    t.ApplicationEventsIdle();
    // An icon in the list is not enough; it must have the focus.
    QVERIFY(!item->isEnabled());
    t.Focus(0);
    t.ApplicationEventsIdle();
    QVERIFY(item->isEnabled());
  }

  void writesANewFileBesideTheModuleByDefault() {
    Fixture f;
    const QString module = f.Module("icons64.exe");
    const Bytes before = tn::test::ReadFile(module.toStdString());
    f.dialogs.Choose({module});
    f.Target();
    f.t.Command("mmSaveIntoModule");
    QCOMPARE(f.dialogs.Errors, QStringList());
    QCOMPARE(f.dialogs.Unexpected, QStringList());
    // The second dialog proposed a new file and asks before replacing one.
    const QString written = QString::fromStdString(f.dir.file("icons64 (new icon).exe"));
    QCOMPARE(f.dialogs.LastFileDialog.FileName, written);
    QVERIFY(f.dialogs.LastFileDialog.Save && f.dialogs.LastFileDialog.OverwritePrompt);
    QCOMPARE(Fixture::IconOf(written), f.ico);
    // Group 2 must come out as it was: only the first group takes the new icon.
    QCOMPARE(Fixture::IconOf(written, TResName(2)), Fixture::IconOf(module, TResName(2)));
    QCOMPARE(tn::test::ReadFile(module.toStdString()), before);
  }

  void replacesTheModuleItselfWhenChosen() {
    Fixture f;
    const QString module = f.Module("nores32.exe");
    f.dialogs.Choose({module});
    // Overrides the proposed name with the module's own path, so the file is read and then
    // replaced in place.
    f.Target(module);
    f.t.Command("mmSaveIntoModule");
    QCOMPARE(f.dialogs.Errors, QStringList());
    QCOMPARE(Fixture::IconOf(module), f.ico);
  }

  void cancellingWritesNothing() {
    Fixture f;
    const QString module = f.Module("icons64.exe");
    // The first run is cancelled at the module dialog, the second at the target dialog.
    f.dialogs.CancelFile();
    f.t.Command("mmSaveIntoModule");
    f.dialogs.Choose({module});
    f.dialogs.CancelFile();
    f.t.Command("mmSaveIntoModule");
    QCOMPARE(f.dialogs.Errors, QStringList());
    QCOMPARE(f.dialogs.FileDialogs, 1 + 3); // the add, then one and two dialogs
    QVERIFY(!std::filesystem::exists(f.dir.file("icons64 (new icon).exe")));
  }

  void asksBeforeWritingASignedModuleUnsigned() {
    Fixture f;
    const QString module = f.Module("signed64.exe");
    f.dialogs.Choose({module});
    f.dialogs.ConfirmAnswers.push_back(TModalResult::No);
    f.t.Command("mmSaveIntoModule");
    QCOMPARE(f.dialogs.Confirms.size(), 1);
    QVERIFY(f.dialogs.Confirms[0].contains(QStringLiteral("signed64.exe is signed")));
    QCOMPARE(f.dialogs.FileDialogs, 2); // no second dialog after No
    f.dialogs.Choose({module});
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
    f.Target();
    f.t.Command("mmSaveIntoModule");
    const QString written = QString::fromStdString(f.dir.file("signed64 (new icon).exe"));
    QCOMPARE(Fixture::IconOf(written), f.ico);
    auto m = TPEModule::FromFile(written.toStdString());
    // After Yes the icon is written and the new file carries no signature.
    QVERIFY(m && !PEHasSignature(*m));
  }

  void whatCannotBeWrittenIsSaidBeforeANameIsAsked() {
    struct Case {
      std::string file;
      const char *says;
    };
    Fixture f;
    // No module at all, and an overlay the icon would have to move.
    tn::test::WriteFile(f.dir.file("text.dll"), Bytes(100, 'x'));
    f.Module("overlay64.exe");
    // 128 x 128 at 32 bits is 65536 bytes of pixels, against 1024 for each image of the fixture's
    // own icon. The size is what makes the overlay case fail.
    Bytes big = tn::test::MakeIco({tn::test::DibEntry(128, 128, 32, 5)});
    tn::test::WriteFile(f.dir.file("big.ico"), big);
    f.dialogs.Choose({QString::fromStdString(f.dir.file("big.ico"))});
    f.t.Command("mmAddLib");
    // The big icon was added second, so it is index 1.
    f.t.Focus(1);
    for (const Case &c : {Case{"text.dll", "is not a 32-bit or 64-bit Windows module"},
                          Case{"overlay64.exe", "would have to move"}}) {
      // Cleared for each case, so that a size of 1 below counts this case's error alone.
      f.dialogs.Errors.clear();
      const int before = f.dialogs.FileDialogs;
      f.dialogs.Choose({QString::fromStdString(f.dir.file(c.file))});
      f.t.Command("mmSaveIntoModule");
      // One more dialog, the module's: the error came before a target name was asked for.
      QCOMPARE(f.dialogs.FileDialogs, before + 1);
      QCOMPARE(f.dialogs.Errors.size(), 1);
      QVERIFY2(f.dialogs.Errors[0].contains(QString::fromStdString(c.file)) &&
                   f.dialogs.Errors[0].contains(QLatin1String(c.says)),
               qPrintable(f.dialogs.Errors[0]));
    }
    QCOMPARE(f.dialogs.Unexpected, QStringList());
  }
};

QTEST_MAIN(ModuleIconTest)
#include "moduleicon_test.moc"
