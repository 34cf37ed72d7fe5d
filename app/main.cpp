#include <iostream>
#include <string_view>

#include "app/aboutdlg.h"
#include "app/mainwindow.h"
#include "app/toolkit.h"
#include "sysinfo/routines.h"
#include "sysinfo/versioninfo.h"

int main(int argc, char **argv) {
  // Asked from a terminal, these answer there and open no window.
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--version") {
      std::cout << "tessellon " << tn::ProgramVersion() << "\n";
      return 0;
    }
    if (arg == "--help" || arg == "-h") {
      std::cout << "Usage: tessellon [FILE...]\n"
                   "Opens Quenvik Tessellon with the icons of the files (.ico files, icon\n"
                   "libraries, modules). tessellon-cli does the same work without the window.\n\n"
                   "  -h, --help  Print this help and exit\n"
                   "  --version   Print the program's version and exit\n";
      return 0;
    }
  }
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
