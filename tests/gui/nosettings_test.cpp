// Qt's dialogs write no settings file and read none back: the program keeps no
// state between runs. Runs with its own configuration folder, set up before
// the application exists, holding what an earlier run of Qt would have left.
#include <QColorDialog>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <functional>

#include "app/previewdialog.h"
#include "app/toolkit.h"
#include "modalwatch.h"

using namespace tn;
using tn::test::WhenModal;

namespace {

QTemporaryDir *gConfig = nullptr;

QString ConfFile() { return gConfig->filePath(QStringLiteral("QtProject.conf")); }
QString Remembered() { return gConfig->filePath(QStringLiteral("remembered")); }

QByteArray ReadAll(const QString &name) {
  QFile f(name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class NoSettingsTest : public QObject {
  Q_OBJECT
private slots:
  void fileDialogsWriteNoSettings() {
    const QByteArray before = ReadAll(ConfFile());
    QVERIFY(before.contains("lastVisited"));
    WhenModal([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
    TFileDialogState od;
    od.Filters = {QStringLiteral("All files|*.*")};
    od.Preview = true;
    QVERIFY(!ExecutePreviewFileDialog(nullptr, od));
    WhenModal([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
    QString folder;
    QVERIFY(!TQtDialogs().BrowseFolder(nullptr, QString(), folder));
    QCOMPARE(ReadAll(ConfFile()), before);
    QCOMPARE(QDir(gConfig->path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QStringLiteral("QtProject.conf")});
  }

  void colourDialogReadsNoCustomColours() {
    WhenModal([](QWidget *w) { qobject_cast<QDialog *>(w)->reject(); });
    TColorDialogState cd;
    QVERIFY(!TQtDialogs().ExecuteColor(nullptr, cd));
    QVERIFY(QColorDialog::customColor(0) != QColor(Qt::red));
  }
};

int main(int argc, char **argv) {
  QTemporaryDir config;
  gConfig = &config;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
  QDir().mkpath(Remembered());
  {
    // What Qt's dialogs store when nothing stops them.
    QSettings s(QSettings::UserScope, QStringLiteral("QtProject"));
    s.setValue(QStringLiteral("FileDialog/lastVisited"),
               QUrl::fromLocalFile(Remembered()).toString());
    s.setValue(QStringLiteral("Qt/customColors/0"), QColor(Qt::red).rgb());
    s.sync();
  }
  QApplication app(argc, argv);
  NoSettingsTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "nosettings_test.moc"
