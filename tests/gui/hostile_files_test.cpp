// The window and files that fail their load: one naming the same image
// thousands of times, one cut short while it is read. The error box shows
// the error naming the file; the set loaded before stays as it was, and the
// window's set holds bytes of its own, never views of a file.
#include <QTest>

#include <unistd.h>

#include "app/mainwindow.h"
#include "core/hostile_files.h"
#include "io/mappedfile.h"
#include "scripteddialogs.h"
#include "support/testsupport.h"
#include "windowaccess.h"

using namespace tn;
using tn::test::TScriptedDialogs;

namespace {

struct Fixture {
  tn::test::TempDir dir;
  TScriptedDialogs dialogs;
  Twnd_tn_Main w{{}, &dialogs};
  TMainWindowTestAccess t{w};

  QString Write(const std::string &name, const tn::test::Bytes &bytes) {
    tn::test::WriteFile(dir.file(name), bytes);
    return QString::fromStdString(dir.file(name));
  }
  void Add(const QStringList &files) {
    dialogs.Choose(files);
    t.Command("mmAddLib");
  }
};

} // namespace

class HostileFilesTest : public QObject {
  Q_OBJECT
private slots:
  void aFileNamingTooMuchIsRefusedAndTheSetStays() {
    Fixture f;
    f.Add({f.Write("a.ico", tn::test::MakeIco({tn::test::DibEntry(16, 16, 4)}))});
    QCOMPARE(f.t.TreeModel()->rowCount(), 1);
    const QString big = f.Write("shared.dll", tn::test::SharedImagePe(12000, 200000));
    f.Add({big, f.Write("b.ico", tn::test::MakeIco({tn::test::DibEntry(32, 32, 8)}))});
    QCOMPARE(f.dialogs.Errors,
             QStringList{big + ": Icon library names more resource bytes than it holds."});
    const TIconList &set = f.t.Workspace().WorkSet().Icons();
    QCOMPARE(set.Count(), 1);
    QCOMPARE(QString::fromStdString(set.Strings(0)), QStringLiteral("A_0"));
  }

  void aFileCutShortWhileItIsReadIsRefusedAndTheSetStays() {
    Fixture f;
    f.Add({f.Write("a.ico", tn::test::MakeIco({tn::test::DibEntry(16, 16, 4)}))});
    const tn::test::Bytes module = tn::test::ManyImagesPe(8, 64 * 1024);
    const QString cut = f.Write("many.dll", module);
    const std::string path = cut.toStdString();
    TMappedFile::SetMappedHook([&](const std::string &fileName) {
      if (fileName == path)
        QCOMPARE(::truncate(path.c_str(), static_cast<off_t>(module.size() / 4)), 0);
    });
    f.Add({cut});
    TMappedFile::SetMappedHook({});
    QCOMPARE(f.dialogs.Errors, QStringList{cut + ": Stream read error."});
    QCOMPARE(f.t.Workspace().WorkSet().Icons().Count(), 1);
  }

  void theWindowsSetHoldsItsOwnBytes() {
    Fixture f;
    f.Add({f.Write("shared.dll", tn::test::SharedImagePe(20, 3000))});
    const TIconList &set = f.t.Workspace().WorkSet().Icons();
    QCOMPARE(set.Count(), 1);
    const TIconImageList &images = set.Objects(0)->Images();
    QCOMPARE(images.Count(), 20);
    for (std::uint16_t k = 0; k < images.Count(); ++k) {
      QVERIFY(images.Get(k)->Data.OwnsBytes());
      QVERIFY(images.Get(k)->Data.SameBuffer(images.Get(0)->Data));
    }
  }
};

QTEST_MAIN(HostileFilesTest)
#include "hostile_files_test.moc"
