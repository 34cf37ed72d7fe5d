#include "app/mainwindow.h"
#include "app/toolkit.h"

int main(int argc, char **argv) {
  tn::TApplication app(argc, argv);
  // The program's own path is not a parameter.
  tn::Twnd_tn_Main window(tn::TApplication::arguments().mid(1));
  window.show();
  return tn::TApplication::exec();
}
