#include "app/aboutdlg.h"
#include "app/mainwindow.h"
#include "app/toolkit.h"
#include "sysinfo/routines.h"

int main(int argc, char **argv) {
  // The OS, computer name and memory figures are read once, before the window.
  tn::Routines();
  tn::TApplication app(argc, argv);
  // The program's own path is not a parameter.
  tn::Twnd_tn_Main window(tn::TApplication::arguments().mid(1));
  // Help > About...: English texts, no comment of our own.
  window.AboutHandler = [&window] { tn::ShowAboutBox(&window, 0, QString()); };
  window.show();
  return tn::TApplication::exec();
}
