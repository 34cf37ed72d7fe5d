#pragma once
#include <QMainWindow>

#include "library/workspace.h"

class QListWidget;
class QLabel;

namespace tn {

// The main window over the workspace.
class Twnd_tn_Main final : public QMainWindow {
  Q_OBJECT
public:
  explicit Twnd_tn_Main(QStringList commandLine, QWidget *parent = nullptr);

  TWorkspace &Workspace() { return ws_; }
  void FormShow();
  void RefreshList();
  QString StatusText(int panel) const;

private:
  TWorkspace ws_;
  QStringList commandLine_;
  QListWidget *list_ = nullptr;
  QLabel *panels_[3] = {};
};

} // namespace tn
