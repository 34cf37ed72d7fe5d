#include <QApplication>
#include <QTimer>

#include "app/mainwindow.h"

int main(int argc, char **argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Quenvik Tessellon"));
  QStringList params = QApplication::arguments().mid(1);
  tn::Twnd_tn_Main window(params);
  window.show();
  QTimer::singleShot(0, &window, [&] { window.FormShow(); });
  return QApplication::exec();
}
