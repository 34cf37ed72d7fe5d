// The application object: its title, and no exception crossing the loop.
#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app/toolkit.h"

using namespace tn;

namespace {

// Throws from inside event delivery, but only for QEvent::User; other events take the normal path.
class TThrower final : public QObject {
public:
  bool event(QEvent *e) override {
    if (e->type() == QEvent::User)
      throw std::runtime_error("Resource 7 not found");
    return QObject::event(e);
  }
};

} // namespace

class ApplicationTest : public QObject {
  Q_OBJECT
private slots:
  void titleIsTheProgramName() {
    QCOMPARE(QApplication::applicationName(), QStringLiteral("Quenvik Tessellon"));
    QCOMPARE(kAppTitle, QStringLiteral("Quenvik Tessellon"));
    QVERIFY(!QApplication::windowIcon().isNull());
  }

  void anErrorLeavingAnEventEndsAtTheErrorBox() {
    TThrower thrower;
    QString shown;
    // The error box blocks sendEvent in an event loop of its own, so only a timer firing within
    // that loop can read the box and press Ok.
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, [&] {
      if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
        shown = box->windowTitle() + "|" + box->text();
        box->button(QMessageBox::Ok)->click();
      }
    });
    poll.start();
    QEvent e(QEvent::User);
    // The exception must be caught before sendEvent returns, and the event counts as not handled.
    // The box adds a full stop to the message.
    QCOMPARE(QApplication::sendEvent(&thrower, &e), false);
    QCOMPARE(shown, QStringLiteral("Quenvik Tessellon|Resource 7 not found."));
  }
};

// QTEST_MAIN would create a plain QApplication; the tests need TApplication, built before them.
int main(int argc, char **argv) {
  TApplication app(argc, argv);
  ApplicationTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "application_test.moc"
