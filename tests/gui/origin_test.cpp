// Where icons came from (the list's tooltip, the status line of the current
// row, the window title) and no silent surprises: a file without icons, a
// module cut short, Save all replacing files, a dropped PNG.
#include <QAbstractItemModel>
#include <QTest>
#include <filesystem>

#include "core/pe_builder.h"
#include "icofiles.h"
#include "windowfixture.h"

using namespace tn;
using tn::test::TWindowFixture;
using tn::test::WriteIco;

namespace {

// Ends in a slash, so tests add a bare file name.
const QString kModules = QStringLiteral(TESSELLON_FIXTURES "/pe/");

// Takes a row as displayed, which after sorting is not the icon's index in the set; RowOfIcon
// converts from one to the other.
QString toolTip(TWindowFixture &f, int row) {
  return f.t.TreeModel()->data(f.t.TreeModel()->index(row, 1), Qt::ToolTipRole).toString();
}

// The picture is 20 x 20, a width none of the .ico files here has, so the dropped image can be
// recognised by it.
QString pngFile(TWindowFixture &f, const std::string &name) {
  tn::test::WriteFile(f.dir.file(name), tn::test::MakePngImage(20, 20));
  return QString::fromStdString(f.dir.file(name));
}

} // namespace

// Drives the main window through added, opened and dropped files and reads back what it tells the
// user: tooltips, status pane 2, the window title and the recorded dialogs. Each test has its own
// window and temporary folder from TWindowFixture. Answers to questions are queued before the
// command that asks them, and the error, confirmation and message lists are checked afterwards, so
// a missing message fails a test as surely as a wrong one.
class OriginTest : public QObject {
  Q_OBJECT
private slots:
  void theTooltipAndTheStatusLineSayWhereAnIconCameFrom() {
    TWindowFixture f;
    const QString icons = kModules + "icons64.dll";
    const QString langs = kModules + "langs64.dll";
    const QString ico = WriteIco(f.dir, "a.ico", {16, 32});
    f.Add({icons, langs, ico});
    const TIconList &set = f.w.Workspace().WorkSet().Icons();
    // Icons stand in the order the files were added: icons64.dll gives rows 0 to 4, langs64.dll
    // rows 5 to 7, and a.ico row 8.
    QCOMPARE(set.Count(), 9);
    // Image counts are read from the set rather than written out, so the expected texts follow the
    // fixture files.
    const int mainImages = set.Objects(0)->Images().Count();
    // The tooltip gives the full path on a line of its own; the status line has just the file name
    // and fits all on one line.
    struct Case {
      int row;
      QString tip;
      QString line;
    };
    auto images = [](int n) {
      return n == 1 ? QStringLiteral("1 image") : QStringLiteral("%1 images").arg(n);
    };
    const Case cases[] = {
        {0,
         "ICONS64_0\nFrom " + icons + "\nResource \"MAINICON\", neutral language\n" +
             images(mainImages),
         "icons64.dll: resource \"MAINICON\", neutral language; " + images(mainImages)},
        {2,
         "ICONS64_2\nFrom " + icons + "\nResource 1, neutral language\n" +
             images(set.Objects(2)->Images().Count()),
         "icons64.dll: resource 1, neutral language; " + images(set.Objects(2)->Images().Count())},
        {5,
         "LANGS64_0\nFrom " + langs + "\nResource \"TOOLS\", language 1033\n" +
             images(set.Objects(5)->Images().Count()),
         "langs64.dll: resource \"TOOLS\", language 1033; " +
             images(set.Objects(5)->Images().Count())},
        {8, "A_0\nFrom " + ico + "\nThe icon of the .ico file\n2 images",
         "a.ico: the icon of the .ico file; 2 images"},
    };
    for (const Case &c : cases) {
      QCOMPARE(toolTip(f, c.row), c.tip);
      // The status line describes the current row, so the row needs the focus first; the tooltip
      // does not.
      f.t.Focus(c.row);
      QCOMPARE(f.w.StatusText(2), c.line);
    }
    // Sorted, each row still tells its own icon.
    f.t.TreeHeaderClick(1);
    const int row = f.RowOfIcon(8);
    // Makes sure that sorting really moved the icon. If it were still at row 8, the next check
    // would pass even with rows and icons mixed up.
    QVERIFY(row != 8);
    QVERIFY(toolTip(f, row).startsWith(QStringLiteral("A_0\n")));
    // With no icon chosen any more, the line about it goes.
    f.t.RefreshList();
    QCOMPARE(f.w.StatusText(2), QString());
    f.t.Workspace().SetModified(false);
  }

  void theTitleNamesTheFirstFileAndHowManyMore() {
    TWindowFixture f;
    QCOMPARE(f.w.windowTitle(), QStringLiteral("Quenvik Tessellon"));
    f.w.OpenFile(kModules + "icons64.dll");
    QCOMPARE(f.w.windowTitle(), QStringLiteral("icons64.dll \u2014 Quenvik Tessellon"));
    // icons64.dll is added a second time here. The title counts different files, so four additions
    // from three files give the first name and +2.
    f.Add({kModules + "langs64.dll", WriteIco(f.dir, "a.ico", {16}), kModules + "icons64.dll"});
    QCOMPARE(f.w.windowTitle(), QStringLiteral("icons64.dll +2 \u2014 Quenvik Tessellon"));
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
    f.t.Command("mmDeleteAll");
    QCOMPARE(f.w.windowTitle(), QStringLiteral("Quenvik Tessellon"));
    // Undo brings the icons back, and the title with them, including the order of the files.
    f.t.Command("mmUndo");
    QCOMPARE(f.w.windowTitle(), QStringLiteral("icons64.dll +2 \u2014 Quenvik Tessellon"));
    // The files the set still holds icons of.
    f.w.OpenFile(WriteIco(f.dir, "b.ico", {16}));
    QCOMPARE(f.w.windowTitle(), QStringLiteral("b.ico \u2014 Quenvik Tessellon"));
    f.t.Workspace().SetModified(false);
  }

  void openingAFileWithoutIconsSaysSoInTheStatusBar() {
    TWindowFixture f;
    tn::test::WriteFile(f.dir.file("notes.txt"), {'h', 'i', '\n'});
    const QString notes = QString::fromStdString(f.dir.file("notes.txt"));
    f.w.OpenFile(notes);
    QCOMPARE(f.w.StatusText(2), QStringLiteral("notes.txt holds no icons"));
    QVERIFY(f.dialogs.Errors.isEmpty());
    // A valid module without icons gets the same message as a text file, and neither is an error.
    f.w.OpenFile(kModules + "noicons64.dll");
    QCOMPARE(f.w.StatusText(2), QStringLiteral("noicons64.dll holds no icons"));
    // From the command line too.
    tn::test::TScriptedDialogs dialogs;
    // A second window with its own dialogs, given the file as a start argument. FormShow is called
    // directly, as the window is never shown, and the message is there once it has run.
    Twnd_tn_Main w({notes}, &dialogs);
    TMainWindowTestAccess(w).FormShow();
    QCOMPARE(w.StatusText(2), QStringLiteral("notes.txt holds no icons"));
    QVERIFY(dialogs.Errors.isEmpty());
  }

  void aModuleCutShortIsRefusedSayingWhatItLost() {
    TWindowFixture f;
    // One good icon goes in first, to show that the refused module leaves the set as it was.
    f.Add({WriteIco(f.dir, "a.ico", {16})});
    tn::test::PeSpec spec;
    const tn::test::Bytes image = tn::test::MakeDibImage(16, 16, 4);
    // The icon image comes first and its group last, so cutting the end of the file damages the
    // group and leaves the image whole.
    spec.resources = {
        {TResName(RT_ICON), TResName(1), 0, image},
        {TResName(RT_GROUP_ICON), TResName(std::string("IDI_SHELL_OPTIONS")), 0,
         tn::test::MakeGroup({{16, 4, static_cast<std::uint32_t>(image.size()), 1}})}};
    tn::test::PeImage pe = tn::test::BuildPe(spec);
    // Keeps two bytes of the last resource's data, so the group starts inside the file but runs
    // past its end.
    pe.bytes.resize(pe.data.back() + 2);
    const std::string path = f.dir.file("cut.dll");
    tn::test::WriteFile(path, pe.bytes);
    f.Add({QString::fromStdString(path)});
    QCOMPARE(f.dialogs.Errors,
             QStringList{QString::fromStdString(path) +
                         ": Cut short: resource IDI_SHELL_OPTIONS lies past the end of the file."});
    QCOMPARE(f.w.Workspace().WorkSet().Icons().Count(), 1);
    f.t.Workspace().SetModified(false);
  }

  void saveAllAsksOnceBeforeReplacingAndTellsWhatItWrote() {
    TWindowFixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16}), WriteIco(f.dir, "b.ico", {16}),
           WriteIco(f.dir, "c.ico", {16})});
    const std::string out = f.dir.file("out");
    std::filesystem::create_directory(out);
    // A_0 and C_0 exist and B_0 does not, so the question must say 2 files although 3 are to be
    // written.
    tn::test::WriteFile(out + "/A_0.ico", {'o', 'l', 'd'});
    tn::test::WriteFile(out + "/C_0.ico", {'o', 'l', 'd'});
    const QString folder = QString::fromStdString(out);
    const QString question =
        QStringLiteral("2 files in %1 will be replaced. Replace them?").arg(folder);
    // No: nothing is written, not even the new file.
    f.dialogs.FolderAnswers.push_back(folder);
    // The answer to the prefix question. Left empty, the files take the icons' names, such as
    // A_0.ico; with a prefix they are numbered instead, as x1.ico below.
    f.dialogs.InputAnswers.push_back(QString());
    f.dialogs.ConfirmAnswers.push_back(TModalResult::No);
    f.t.Command("mmSaveAll");
    QCOMPARE(f.dialogs.Confirms.last(), question);
    QCOMPARE(tn::test::ReadFile(out + "/A_0.ico"), (tn::test::Bytes{'o', 'l', 'd'}));
    // B_0.ico would have replaced nothing, yet No holds for the whole command.
    QVERIFY(!std::filesystem::exists(out + "/B_0.ico"));
    QVERIFY(f.dialogs.Informs.isEmpty());
    // Yes: all three, and then how many went where.
    f.dialogs.FolderAnswers.push_back(folder);
    f.dialogs.InputAnswers.push_back(QString());
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
    f.t.Command("mmSaveAll");
    QCOMPARE(f.dialogs.Confirms.last(), question);
    QVERIFY(tn::test::ReadFile(out + "/A_0.ico") != (tn::test::Bytes{'o', 'l', 'd'}));
    QVERIFY(std::filesystem::exists(out + "/B_0.ico"));
    // Compares the whole list, so it also shows that the refused run reported nothing.
    QCOMPARE(f.dialogs.Informs,
             QStringList{QStringLiteral("Save all icons: 3 files written to %1.").arg(folder)});
    QCOMPARE(f.w.StatusText(2), QStringLiteral("Ready"));
    // A fresh folder, one file to replace with a prefix: one question, "it".
    const int confirms = f.dialogs.Confirms.size();
    tn::test::WriteFile(out + "/x1.ico", {'o', 'l', 'd'});
    f.dialogs.FolderAnswers.push_back(folder);
    f.dialogs.InputAnswers.push_back(QStringLiteral("x"));
    f.dialogs.ConfirmAnswers.push_back(TModalResult::Yes);
    f.t.Command("mmSaveAll");
    QCOMPARE(f.dialogs.Confirms.size(), confirms + 1);
    QCOMPARE(f.dialogs.Confirms.last(),
             QStringLiteral("1 file in %1 will be replaced. Replace it?").arg(folder));
    const std::string fresh = f.dir.file("fresh");
    std::filesystem::create_directory(fresh);
    f.dialogs.FolderAnswers.push_back(QString::fromStdString(fresh));
    f.dialogs.InputAnswers.push_back(QString());
    f.t.Command("mmSaveAll");
    QCOMPARE(f.dialogs.Confirms.size(), confirms + 1); // nothing to replace, nothing asked
    QCOMPARE(f.dialogs.Informs.last(), QStringLiteral("Save all icons: 3 files written to %1.")
                                           .arg(QString::fromStdString(fresh)));
    QCOMPARE(f.dialogs.FolderTitles.first(), QStringLiteral("Save all icons into folder"));
    QVERIFY(f.dialogs.Unexpected.isEmpty());
    f.t.Workspace().SetModified(false);
  }

  void aDroppedPngBecomesAnImageOfTheChosenIcon() {
    TWindowFixture f;
    f.Add({WriteIco(f.dir, "a.ico", {16, 32}), WriteIco(f.dir, "b.ico", {16})});
    const QString png = pngFile(f, "picture.png");
    // No icon chosen: said, and nothing changes.
    f.t.Workspace().SetModified(false);
    f.Drop({png});
    QCOMPARE(f.w.StatusText(2), QStringLiteral("No icon is chosen to add picture.png to"));
    QCOMPARE(f.w.Workspace().WorkSet().Icons().Objects(0)->Images().Count(), 2);
    QVERIFY(!f.w.Workspace().Modified());
    // Chosen: the PNG is its last image, as Ins adds it; with an .ico in
    // the same drop, that one is added as an icon.
    f.t.Focus(1);
    f.Drop({png, WriteIco(f.dir, "c.ico", {24})});
    QVERIFY2(f.dialogs.Errors.isEmpty(), qPrintable(f.dialogs.Errors.join(';')));
    const TIconList &set = f.w.Workspace().WorkSet().Icons();
    // One image before, two now: the .ico from the same drop did not end up in this icon.
    QCOMPARE(set.Objects(1)->Images().Count(), 2);
    const TIconImage &added = *set.Objects(1)->Images().Get(1);
    QCOMPARE(added.Width, std::uint8_t(20));
    // The image is stored as PNG, not converted to a bitmap.
    QCOMPARE(added.Format(), std::optional(TImageFormat::Png));
    // B_0 keeps its name after gaining an image, and c.ico joins at the end as an icon of its own.
    QCOMPARE(f.Names(), (QStringList{"A_0", "B_0", "C_0"}));
    QVERIFY(f.w.Workspace().Modified());
    f.t.Workspace().SetModified(false);
  }
};

QTEST_MAIN(OriginTest)
#include "origin_test.moc"
