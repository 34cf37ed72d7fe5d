/*
 * Supplies the application object, the standard dialogs and small interface helpers. Errors follow
 * one path: RunGuarded, or TApplication::notify for what escapes a handler, catches the exception,
 * ErrorMessageOf turns it into text and an error box shows it. The dialogs write a result back to
 * the caller's state only when the user accepts. Several helpers change state shared by the whole
 * process, namely the settings paths, the override cursor and the in-place write handler; the last
 * two are undone by destructors.
 */
#include "app/toolkit.h"

#include <QAbstractEventDispatcher>
#include <QColorDialog>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QThread>
#include <new>

#include "app/previewdialog.h"
#include "io/savefile.h"
#include "io/scopeguard.h"
#include "io/text.h"

// The resources live in a static library: nothing else pulls them in.
static void InitResources() { Q_INIT_RESOURCE(tessellon); }

namespace tn {

QString ErrorBoxText(const QString &message) { return WithFullStop(message); }

// Rethrows the stored exception to sort it by type, so error must not be null. bad_alloc comes
// before std::exception, its base class, which would otherwise catch it first.
QString ErrorMessageOf(const std::exception_ptr &error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::bad_alloc &) {
    return QStringLiteral("Out of memory");
  } catch (const std::exception &e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("Unknown error");
  }
}

void KeepNoDialogSettings() {
  // A folder cannot exist under /dev/null: nothing is read there, and every
  // write fails quietly.
  static const bool once = [] {
    // setPath affects only QSettings objects created afterwards, so this has to run before a
    // dialog opens its settings. The static initializer does it once, however often the function
    // is called.
    for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
      for (QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope})
        QSettings::setPath(format, scope, QStringLiteral("/dev/null"));
    return true;
  }();
  (void)once;
}

QColor TColorDialogState::StartColor() const {
  return Color.isValid() ? Color : QApplication::palette().color(QPalette::Button);
}

TModalResult TQtDialogs::Confirm(QWidget *parent, const QString &text, bool withCancel) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text, QMessageBox::NoButton,
                  parent);
  QPushButton *yes = box.addButton(QMessageBox::Yes);
  QPushButton *no = box.addButton(QMessageBox::No);
  QPushButton *cancel = withCancel ? box.addButton(QMessageBox::Cancel) : nullptr;
  // Enter answers Yes. Escape or closing the box gives Cancel when that button exists, otherwise
  // No.
  box.setDefaultButton(yes);
  // Closing the box counts as its last button.
  box.setEscapeButton(cancel ? cancel : no);
  box.exec();
  if (box.clickedButton() == yes)
    return TModalResult::Yes;
  if (box.clickedButton() == no)
    return TModalResult::No;
  return TModalResult::Cancel;
}

void TQtDialogs::ErrorBox(QWidget *parent, const QString &text) {
  QMessageBox box(QMessageBox::Critical, kAppTitle, text, QMessageBox::Ok, parent);
  box.exec();
}

void TQtDialogs::Inform(QWidget *parent, const QString &caption, const QString &text) {
  QMessageBox box(QMessageBox::Information, caption, text, QMessageBox::Ok, parent);
  box.exec();
}

bool TQtDialogs::ExecuteFile(QWidget *parent, TFileDialogState &dialog) {
  return ExecutePreviewFileDialog(parent, dialog);
}

bool TQtDialogs::ExecuteColor(QWidget *parent, TColorDialogState &dialog) {
  KeepNoDialogSettings();
  QColor chosen = QColorDialog::getColor(dialog.StartColor(), parent, dialog.Title);
  // A cancelled dialog returns an invalid colour; the state then keeps its previous one.
  if (!chosen.isValid())
    return false;
  dialog.Color = chosen;
  return true;
}

bool TQtDialogs::BrowseFolder(QWidget *parent, const QString &title, QString &folder) {
  return ExecuteFolderDialog(parent, title, folder);
}

bool TQtDialogs::InputQuery(QWidget *parent, const QString &caption, const QString &prompt,
                            QString &value) {
  bool ok = false;
  QString text = QInputDialog::getText(parent, caption, prompt, QLineEdit::Normal, value, &ok);
  // An accepted empty text does replace value; cancelling leaves it as it was.
  if (ok)
    value = text;
  return ok;
}

TApplication::TApplication(int &argc, char **argv) : QApplication(argc, argv) {
  // The name only: a display name would be appended to every window's
  // caption ("Confirm — Quenvik Tessellon").
  setApplicationName(kAppTitle);
  KeepNoDialogSettings();
  // Has to come before the icon is loaded, because the ":/" path is found only once the resource
  // is registered.
  InitResources();
  setWindowIcon(QIcon(QStringLiteral(":/tessellon.png")));
}

bool TApplication::notify(QObject *receiver, QEvent *event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (...) {
    // A handler outside the command wrapper let an error escape: it still
    // ends at the error box instead of unwinding through the event loop.
    QString text = ErrorBoxText(ErrorMessageOf(std::current_exception()));
    // The box itself may throw, for instance when memory is short; that second error is dropped so
    // that nothing leaves notify.
    try {
      TQtDialogs().ErrorBox(activeWindow(), text);
    } catch (...) {
    }
    return false;
  }
}

void RunGuarded(QWidget *parent, TDialogs &dialogs, const std::function<void()> &fn) {
  QString text;
  try {
    fn();
    return;
  } catch (...) {
    text = ErrorBoxText(ErrorMessageOf(std::current_exception()));
  }
  // The box is shown after the handler has ended, so the caught exception is already released
  // while the box runs its own event loop. An error from the box is dropped.
  try {
    dialogs.ErrorBox(parent, text);
  } catch (...) {
  }
}

// Runs fn each time the event loop of context's thread is about to wait for events, so fn should
// be quick. The connection ends when context is destroyed. Without a dispatcher nothing is
// installed, so for the main thread call this after the application object exists.
void InstallIdleHook(QObject *context, std::function<void()> fn) {
  auto *dispatcher = QAbstractEventDispatcher::instance(context->thread());
  if (!dispatcher)
    return;
  QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, context, std::move(fn),
                   Qt::DirectConnection);
}

TInPlaceQuestion::TInPlaceQuestion(QWidget *parent, TDialogs &dialogs) {
  // The handler keeps parent and a reference to dialogs, so both must outlive this object.
  SetInPlaceWrites([parent, &dialogs](const std::string &fileName, const std::string &reason) {
    // Both values go into one arg call, which fills the places in a single pass: a "%2" inside a
    // file name stays as it is.
    const QString text =
        QStringLiteral("%1 cannot be replaced safely: %2.\n\nWrite over it in place? If the "
                       "save is stopped before it ends, the file could be left damaged.")
            .arg(QFile::decodeName(QByteArray::fromStdString(fileName)),
                 QString::fromStdString(reason));
    // The question is no wait: the arrow while it is asked.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    // Puts the previous cursor back even if Confirm throws.
    const ScopeGuard restore([] { QApplication::restoreOverrideCursor(); });
    return dialogs.Confirm(parent, text, false) == TModalResult::Yes;
  });
}

// An empty function replaces the handler, which would otherwise keep its captured parent and
// dialogs beyond their use.
TInPlaceQuestion::~TInPlaceQuestion() { SetInPlaceWrites({}); }

// Qt stacks override cursors, so hourglasses may nest as long as each one's destructor takes off
// its own entry.
THourglass::THourglass() { QApplication::setOverrideCursor(Qt::WaitCursor); }
THourglass::~THourglass() { QApplication::restoreOverrideCursor(); }

TStatusPanel::TStatusPanel(int width, Qt::Alignment alignment, bool stretch, QWidget *parent)
    : QLabel(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Sunken);
  setAlignment(alignment | Qt::AlignVCenter);
  setIndent(2);
  if (stretch)
    setMinimumWidth(width);
  else
    setFixedWidth(width);
}

// setText only schedules a paint. Repainting at once shows the text even while a long command
// keeps the event loop from running.
void TStatusPanel::SetTextNow(const QString &text) {
  setText(text);
  if (isVisible())
    repaint();
}

} // namespace tn
