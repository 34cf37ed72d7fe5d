#include "app/mainwindow.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QStatusBar>

namespace tn {

Twnd_tn_Main::Twnd_tn_Main(QStringList commandLine, QWidget *parent)
    : QMainWindow(parent), commandLine_(std::move(commandLine)) {
  setWindowTitle(QStringLiteral("Quenvik Tessellon"));
  resize(628, 532);
  list_ = new QListWidget(this);
  setCentralWidget(list_);
  const int widths[3] = {100, 50, 50};
  for (int i = 0; i < 3; ++i) {
    panels_[i] = new QLabel(this);
    panels_[i]->setMinimumWidth(widths[i]);
    statusBar()->addWidget(panels_[i], i == 2 ? 1 : 0);
  }
  panels_[0]->setText(QStringLiteral("Icon count: 0"));
}

void Twnd_tn_Main::FormShow() {
  std::vector<std::string> params;
  for (const QString &p : commandLine_)
    params.push_back(p.toStdString());
  try {
    for (const auto &name : RejoinCommandLine(params, IsExistingFile))
      ws_.LoadFile(name);
    RefreshList();
  } catch (const std::exception &e) {
    QMessageBox::critical(this, QStringLiteral("Quenvik Tessellon"),
                          QString::fromStdString(e.what()));
  }
}

void Twnd_tn_Main::RefreshList() {
  list_->clear();
  for (const auto &row : ws_.BuildRows())
    list_->addItem(QString::fromStdString(row.Name));
  panels_[0]->setText(QStringLiteral("Icon count: %1").arg(ws_.FWorkSet.Icons().Count()));
}

QString Twnd_tn_Main::StatusText(int panel) const { return panels_[panel]->text(); }

} // namespace tn
