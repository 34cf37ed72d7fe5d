#pragma once
// The main window: the workspace with its two views, the menu commands, and
// the dialogs they ask through.
#include <QMainWindow>
#include <functional>
#include <memory>

#include "app/icontreemodel.h"
#include "app/icontreeview.h"
#include "app/imageviewer.h"
#include "app/mimedata.h"
#include "app/moduleiconsave.h"
#include "app/pagebox.h"
#include "app/toolkit.h"
#include "app/treedelegate.h"
#include "library/edithistory.h"
#include "library/workspace.h"

class QAction;
class QLabel;
class QTimer;
class QMimeData;

namespace tn {

struct TMainWindowTestAccess;

class Twnd_tn_Main final : public QMainWindow {
  Q_OBJECT
public:
  // dialogs: where every question goes; null for Qt's own dialogs.
  explicit Twnd_tn_Main(QStringList commandLine, TDialogs *dialogs = nullptr,
                        QWidget *parent = nullptr);
  ~Twnd_tn_Main() override;

  // Set by the program entry; runs for "About...".
  std::function<void()> AboutHandler;

  // Adds every icon of one file to the set, without refreshing the list.
  void LoadFile(const QString &fileName);
  // Replaces the set by the icons of one file and refreshes the list.
  void OpenFile(const QString &fileName);

  const TWorkspace &Workspace() const { return ws_; }
  QString StatusText(int panel) const;
  // The menu item of that name (mmOpen, ...), in a menu or on the window.
  QAction *MenuAction(const QString &name) const;

signals:
  // Every text a status panel shows, as it is shown.
  void statusTextShown(int panel, const QString &text);

protected:
  void showEvent(QShowEvent *event) override;
  void closeEvent(QCloseEvent *event) override;
  void changeEvent(QEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  void dropEvent(QDropEvent *event) override;
  bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
  // Commands, as the menu runs them.
  void cmOpen();
  void cmAddFile();
  void cmAddPage();
  void cmDeleteIcon();
  void cmDeletePage();
  void cmDeleteAll();
  void cmUndo();
  void cmRedo();
  void cmCopy();
  void cmActualSize();
  void cmSaveLib();
  void cmSaveIcon();
  void cmSavePage();
  void cmSaveAll();
  void cmSaveIntoModule();
  void cmExit();
  void cmAbout();

  // Form and view events.
  void FormShow();
  void ApplicationEventsIdle();
  void TreeHeaderClick(int column);
  void TreeChange(int row); // row -1: no single row

private:
  friend struct TMainWindowTestAccess;

  void RefreshList();
  bool QuerySave();
  // Adds files as "Add library or icon..." does after its dialog.
  void AddFiles(const QStringList &files);
  // Adds the image "Add icon image..." takes from the file to the focused
  // icon, as a step Undo takes back.
  void addPage(const QString &fileName);
  int FindNode(int iconIndex) const;
  // The open dialog's preview text for library files.
  void odPreview(const QString &fileName, const QString &ext, QStringList &lines) const;
  void FormClose();
  // The viewer shows image index of the scratch icon at its size.
  void showImage(int index);
  // What dragging an image or a row out carries, with the file a drop
  // makes; null when it cannot be made (the error box has said why).
  std::unique_ptr<QMimeData> PageBoxDragItem(int index);
  std::unique_ptr<QMimeData> TreeDragNode(int row);

  // Runs a command inside the error box wrapper, once the set's copies
  // are made.
  void Run(void (Twnd_tn_Main::*command)());
  void Run(const std::function<void()> &handler);
  // The copies of the files loaded last, made after their first screen:
  // some MB at a time from the event loop, the rest before any command.
  // A file found cut meanwhile leaves the set and the list as its failed
  // load would have, and the error is raised.
  void startCopies();
  void copySome(std::size_t budget);
  void finishCopies();

  void buildMenu();
  void buildViews();
  void applyCaptionColours();
  void setStatus(int panel, const QString &text);
  void assignScratch(int iconIndex);
  void updateFocusedSummary();
  // Brings the views up to what Undo or Redo changed.
  void showChange(const std::optional<TEditHistory::TChange> &change);
  void focusRow(int row);
  int FocusedRow() const;

  TFileDialogState od, spd, sd;
  TColorDialogState cd;
  std::unique_ptr<TDialogs> ownDialogs_;
  TDialogs *dialogs_ = nullptr;
  std::unique_ptr<TInPlaceQuestion> inPlaceQuestion_;
  TWorkspace ws_;
  TEditHistory history_;
  QStringList commandLine_;
  bool shown_ = false;
  bool originShown_ = false; // the last panel tells where the chosen icon came from
  int sortColumn_ = -1;
  Qt::SortOrder sortDirection_ = Qt::AscendingOrder;

  TTransferData transfer_{ws_};
  QTimer *copies_ = nullptr;
  bool copiesAfterPaint_ = false;

  TIconTreeView *tree_ = nullptr;
  TIconTreeModel *model_ = nullptr;
  TTreeDelegate *treeDelegate_ = nullptr;
  TPageBox *pageBox_ = nullptr;
  TImageViewer *viewer_ = nullptr; // made when first asked for
  QLabel *caption_ = nullptr;      // Panel3, "Images"
  TStatusPanel *panels_[3] = {};
  QAction *mmOpen = nullptr, *mmSaveLib = nullptr, *mmSaveIcon = nullptr, *mmSavePage = nullptr,
          *mmSaveAll = nullptr, *mmExit = nullptr, *mmAddLib = nullptr, *mmAddPage = nullptr,
          *mmDeleteIcon = nullptr, *mmDeletePage = nullptr, *mmDeleteAll = nullptr,
          *mmActualSize = nullptr, *mmUndo = nullptr, *mmRedo = nullptr, *mmCopy = nullptr,
          *mmAbout = nullptr;
  QAction *mmSaveIntoModule = nullptr;
  TModuleIconSave saveIntoModule_;
};

} // namespace tn
