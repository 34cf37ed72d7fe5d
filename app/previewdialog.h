#pragma once
// File dialogs with a preview pane: pictures and the start of text files by
// the dialog itself, the program's own text for its chosen extensions.
#include <QImage>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/toolkit.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QStackedWidget;

namespace tn {

// The extension the preview event passes: the last three characters of the
// name, in lower case (so "x.ax" gives ".ax").
QString PreviewExtension(const QString &fileName);

struct TPreview {
  enum class TKind { Empty, Picture, Text, Lines, NoPreview };
  TKind Kind = TKind::Empty;
  QImage Picture;
  QString Text;
};

// What the pane shows for one selected file.
TPreview BuildPreview(const QString &fileName, const TFileDialogState &dialog);

// The pane beside the dialog's file list.
class TPreviewPane final : public QWidget {
  Q_OBJECT
public:
  TPreviewPane(TFileDialogState &dialog, QWidget *parent);
  void ShowFile(const QString &fileName);
  const TPreview &Current() const { return current_; }

private:
  void present();
  TFileDialogState &dialog_;
  QString fileName_;
  TPreview current_;
  QStackedWidget *stack_ = nullptr;
  QLabel *picture_ = nullptr;
  QPlainTextEdit *text_ = nullptr;
  QLabel *none_ = nullptr;
  QCheckBox *show_ = nullptr;
  QCheckBox *wrap_ = nullptr;
};

// "Caption|*.a;*.b" as a Qt name filter, "Caption (*.a *.b)".
QString QtNameFilter(const QString &filter);

// Shows the dialog modally; true when the user chose a file. Reads and
// writes the state as the dialog keeps it between uses.
bool ExecutePreviewFileDialog(QWidget *parent, TFileDialogState &dialog);
// The folder picker of "Save all icons": a chosen folder, or a typed one
// that is made; false when cancelled.
bool ExecuteFolderDialog(QWidget *parent, const QString &title, QString &folder);

} // namespace tn
