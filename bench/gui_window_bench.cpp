// The window as a user starts it with files: how long until its first screen
// with the loaded list is painted, and the memory it then holds. One process
// per measurement (bench/compare.sh runs it in turns, with and without a
// file); it prints one line:
//
//   files N images N image_bytes N first_paint S from_main S rss KB peak KB
//   copied S settled_rss KB
//
// first_paint counts from the process's start (the system's clock ticks,
// 10 ms), from_main from the entry; rss and peak are VmRSS and VmHWM right
// after that paint; copied and settled_rss are the time and VmRSS once the
// set's copies, which follow the first screen, are made. Without files the
// first paint of the empty list is taken.
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTreeView>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "app/mainwindow.h"
#include "bench/benchimages.h"
#include "gui/windowaccess.h"

namespace {

// Seconds since the process started.
double sinceProcessStart() {
  std::ifstream stat("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // Field 22, counted after the command's closing parenthesis (field 2).
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  for (int i = 3; i <= 22; ++i)
    rest >> field;
  timespec now{};
  ::clock_gettime(CLOCK_BOOTTIME, &now);
  const double started = std::stod(field) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9 - started;
}

long statusKb(const char *key) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(key, 0) == 0)
      return std::stol(line.substr(line.find(':') + 1));
  return -1;
}

class PaintWatch final : public QObject {
public:
  PaintWatch(const QTreeView *tree, bool needRows) : tree_(tree), needRows_(needRows) {}
  bool Painted() const { return painted_; }
  bool eventFilter(QObject *, QEvent *event) override {
    if (event->type() == QEvent::Paint && (!needRows_ || tree_->model()->rowCount() > 0))
      painted_ = true;
    return false;
  }

private:
  const QTreeView *tree_;
  bool needRows_;
  bool painted_ = false;
};

} // namespace

int main(int argc, char **argv) {
  QElapsedTimer sinceMain;
  sinceMain.start();
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList files = QApplication::arguments().mid(1);
  tn::Twnd_tn_Main window(files);
  tn::TMainWindowTestAccess access{window};
  PaintWatch watch(access.Tree(), !files.isEmpty());
  access.Tree()->viewport()->installEventFilter(&watch);
  window.show();
  // The paint happens inside the call that handles it: the time after the
  // call is the time the screen was complete.
  while (!watch.Painted()) {
    QApplication::processEvents();
    if (sinceMain.elapsed() > 60000) {
      std::fprintf(stderr, "no paint within a minute\n");
      return 1;
    }
  }
  const double fromStart = sinceProcessStart();
  const double fromMain = static_cast<double>(sinceMain.nsecsElapsed()) / 1e9;
  const long rss = statusKb("VmRSS");
  const long peak = statusKb("VmHWM");
  // The set's copies follow the first screen; then the memory as it stays.
  while (window.Workspace().CopiesPending()) {
    QApplication::processEvents();
    if (sinceMain.elapsed() > 60000) {
      std::fprintf(stderr, "no copies within a minute\n");
      return 1;
    }
  }
  const double copied = sinceProcessStart();
  const long settled = statusKb("VmRSS");

  const tn::bench::ImageTotals totals = tn::bench::TotalsOf(window.Workspace().WorkSet().Icons());
  std::printf(
      "files %d images %zu image_bytes %zu first_paint %.4f from_main %.4f rss %ld peak %ld "
      "copied %.4f settled_rss %ld\n",
      static_cast<int>(files.size()), totals.Images, totals.Bytes, fromStart, fromMain, rss, peak,
      copied, settled);
  return 0;
}
