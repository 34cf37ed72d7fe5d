#pragma once
// The main window as the window tests set it up: scripted dialogs, a
// temporary folder for the files it loads and writes, and the texts its
// last status panel shows, in order.
#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QStringList>
#include <QUrl>

#include "app/mainwindow.h"
#include "scripteddialogs.h"
#include "support/testsupport.h"
#include "windowaccess.h"

namespace tn::test {

struct TWindowFixture {
  TempDir dir;
  TScriptedDialogs dialogs;
  Twnd_tn_Main w{{}, &dialogs};
  TMainWindowTestAccess t{w};
  QStringList status2;

  TWindowFixture() {
    QObject::connect(&w, &Twnd_tn_Main::statusTextShown, [this](int panel, const QString &text) {
      if (panel == 2)
        status2 << text;
    });
  }
  // Adds files as "Add library or icon..." does, answering its dialog;
  // answers whether their images decode in this build.
  bool Add(const QStringList &files) {
    dialogs.Choose(files);
    t.Command("mmAddLib");
    return Decodes();
  }
  // Whether the first icon's first image decodes in this build.
  bool Decodes() const {
    const auto &icons = w.Workspace().WorkSet().Icons();
    return icons.Count() > 0 && icons.Objects(0)->Images().Count() > 0 &&
           icons.Objects(0)->Images().Get(0)->GetHandle();
  }
  // Drops the files onto the window, as a file manager does.
  void Drop(const QStringList &files) {
    QMimeData mime;
    QList<QUrl> urls;
    for (const QString &file : files)
      urls << QUrl::fromLocalFile(file);
    mime.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &enter);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &drop);
  }
  QStringList Names() const {
    QStringList names;
    for (int r = 0; r < t.TreeModel()->rowCount(); ++r)
      names << QString::fromStdString(t.TreeModel()->Row(r).Name);
    return names;
  }
  QList<int> IconIndexes() const {
    QList<int> out;
    for (int r = 0; r < t.TreeModel()->rowCount(); ++r)
      out << t.TreeModel()->Row(r).IconIndex;
    return out;
  }
  int RowOfIcon(int iconIndex) const { return t.FindNode(iconIndex); }
};

} // namespace tn::test
