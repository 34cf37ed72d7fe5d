#pragma once
// The user-interface pieces the window is built from: the application
// object with its idle hook and error box, the dialogs behind one interface
// (so tests answer them), the hourglass cursor and status panels.
#include <QApplication>
#include <QColor>
#include <QFile>
#include <QLabel>
#include <QString>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <string>

class QStatusBar;

namespace tn {

inline const QString kAppTitle = QStringLiteral("Quenvik Tessellon");

// A file name as the core takes it: the local 8-bit encoding.
inline std::string Path8(const QString &name) { return QFile::encodeName(name).toStdString(); }

// The error box's text: the message with a full stop added when missing.
QString ErrorBoxText(const QString &message);
QString ErrorMessageOf(const std::exception_ptr &error);

enum class TModalResult { Yes, No, Cancel };

// A file dialog's state; the dialogs keep it between uses, as the window's
// commands rely on. Filters are "Caption|pattern;pattern".
struct TFileDialogState {
  QString Title; // what the dialog is for: "Save icon library"
  QStringList Filters;
  int FilterIndex = 1; // 1-based
  QString FileName;
  QStringList Files; // all chosen files when MultiSelect
  bool MultiSelect = false;
  bool Save = false;
  bool OverwritePrompt = false;
  QString DefaultExt; // without the full stop
  // Save dialogs: the file the command writes for a chosen name and filter,
  // when that is not the chosen name itself; the question before a file is
  // replaced concerns that file.
  std::function<QString(const QString &chosen, int filterIndex)> TargetName;
  bool Preview = false;
  bool ShowPreview = true;
  bool WordWrapAndScale = true;
  QStringList CustomPreviewExtensions;
  // The program's text for files of CustomPreviewExtensions; lines appended.
  std::function<void(const QString &fileName, const QString &ext, QStringList &lines)> OnPreview;
};

struct TColorDialogState {
  QString Title;
  QColor Color; // invalid until a colour was chosen
  // The colour the dialog opens with: the button face the first time, the
  // colour chosen last afterwards.
  QColor StartColor() const;
};

// Every question the program asks the user.
class TDialogs {
public:
  virtual ~TDialogs() = default;
  // Question icon, caption "Confirm"; closing the box counts as the last button.
  virtual TModalResult Confirm(QWidget *parent, const QString &text, bool withCancel) = 0;
  // Stop icon, the application title, OK; text already carries its full stop.
  virtual void ErrorBox(QWidget *parent, const QString &text) = 0;
  // Information icon, OK: what a command did.
  virtual void Inform(QWidget *parent, const QString &caption, const QString &text) = 0;
  virtual bool ExecuteFile(QWidget *parent, TFileDialogState &dialog) = 0;
  virtual bool ExecuteColor(QWidget *parent, TColorDialogState &dialog) = 0;
  // A typed folder that does not exist yet is made.
  virtual bool BrowseFolder(QWidget *parent, const QString &title, QString &folder) = 0;
  virtual bool InputQuery(QWidget *parent, const QString &caption, const QString &prompt,
                          QString &value) = 0;
};

// The platform's dialogs where the desktop has them (a portal, GTK, KDE),
// Qt's own otherwise; the dialogs with a preview pane are always Qt's own,
// since only those carry the pane.
class TQtDialogs final : public TDialogs {
public:
  TModalResult Confirm(QWidget *parent, const QString &text, bool withCancel) override;
  void ErrorBox(QWidget *parent, const QString &text) override;
  void Inform(QWidget *parent, const QString &caption, const QString &text) override;
  bool ExecuteFile(QWidget *parent, TFileDialogState &dialog) override;
  bool ExecuteColor(QWidget *parent, TColorDialogState &dialog) override;
  bool BrowseFolder(QWidget *parent, const QString &title, QString &folder) override;
  bool InputQuery(QWidget *parent, const QString &caption, const QString &prompt,
                  QString &value) override;
};

// The application object: title, idle event, and the one error wrapper.
// notify() catches what a handler lets escape, so no exception ever crosses
// the event loop.
class TApplication final : public QApplication {
  Q_OBJECT
public:
  TApplication(int &argc, char **argv);
  bool notify(QObject *receiver, QEvent *event) override;
};

// Runs fn; an error ends it and is shown in the error box. Every command and
// event handler of the window runs inside this.
void RunGuarded(QWidget *parent, TDialogs &dialogs, const std::function<void()> &fn);

// Qt's own dialogs keep folders, history and custom colours in a settings
// file of theirs; the program keeps no state, so this sends them nowhere.
// Runs before any such dialog is made.
void KeepNoDialogSettings();

// Calls fn each time the event queue has become empty.
void InstallIdleHook(QObject *context, std::function<void()> fn);

// While it lives, a file that a save cannot replace safely (its folder
// takes no new file, or a new file cannot keep its owner) is written in
// place only when the user answers yes to a question that says the file
// could be left damaged; without it, or answered no, the save fails and
// the file stays as it was.
class TInPlaceQuestion final {
public:
  TInPlaceQuestion(QWidget *parent, TDialogs &dialogs);
  ~TInPlaceQuestion();
  TInPlaceQuestion(const TInPlaceQuestion &) = delete;
  TInPlaceQuestion &operator=(const TInPlaceQuestion &) = delete;
};

// Hourglass cursor for a scope, restored on every path.
class THourglass final {
public:
  THourglass();
  ~THourglass();
  THourglass(const THourglass &) = delete;
  THourglass &operator=(const THourglass &) = delete;
};

// A status bar panel: a label of fixed width that repaints at once.
class TStatusPanel final : public QLabel {
  Q_OBJECT
public:
  TStatusPanel(int width, Qt::Alignment alignment, bool stretch, QWidget *parent);
  // Sets the text and paints it now, without returning to the event loop.
  void SetTextNow(const QString &text);
};

} // namespace tn
