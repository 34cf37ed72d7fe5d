#include "app/previewdialog.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

namespace tn {

namespace {

constexpr qint64 kTextPreviewBytes = 4096;
constexpr int kPaneWidth = 220;

// A file reads as text when its start holds no NUL and few control bytes.
bool LooksLikeText(const QByteArray &head) {
  if (head.isEmpty())
    return false;
  int control = 0;
  for (char c : head) {
    auto u = static_cast<unsigned char>(c);
    if (u == 0)
      return false;
    if (u < 0x20 && u != '\t' && u != '\n' && u != '\r' && u != '\f')
      ++control;
  }
  return control * 20 < head.size();
}

} // namespace

QString PreviewExtension(const QString &fileName) { return fileName.right(3).toLower(); }

TPreview BuildPreview(const QString &fileName, const TFileDialogState &dialog) {
  TPreview preview;
  QFileInfo info(fileName);
  if (!dialog.ShowPreview || fileName.isEmpty() || !info.isFile())
    return preview;
  const QString ext = PreviewExtension(fileName);
  if (dialog.OnPreview && dialog.CustomPreviewExtensions.contains(ext, Qt::CaseInsensitive)) {
    QStringList lines;
    try {
      dialog.OnPreview(fileName, ext, lines);
    } catch (...) {
      preview.Kind = TPreview::TKind::NoPreview;
      return preview;
    }
    if (!lines.isEmpty()) {
      preview.Kind = TPreview::TKind::Lines;
      preview.Text = lines.join(QLatin1Char('\n'));
    }
    return preview; // no lines: an empty picture area
  }
  QImageReader reader(fileName);
  reader.setDecideFormatFromContent(true);
  if (reader.canRead()) {
    QImage image = reader.read();
    if (!image.isNull()) {
      preview.Kind = TPreview::TKind::Picture;
      preview.Picture = std::move(image);
      return preview;
    }
  }
  QFile file(fileName);
  if (file.open(QIODevice::ReadOnly)) {
    QByteArray head = file.read(kTextPreviewBytes);
    if (LooksLikeText(head)) {
      preview.Kind = TPreview::TKind::Text;
      preview.Text = QString::fromUtf8(head);
      return preview;
    }
  }
  preview.Kind = TPreview::TKind::NoPreview;
  return preview;
}

TPreviewPane::TPreviewPane(TFileDialogState &dialog, QWidget *parent)
    : QWidget(parent), dialog_(dialog) {
  setObjectName(QStringLiteral("PreviewPane"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  stack_ = new QStackedWidget(this);
  stack_->setFixedWidth(kPaneWidth);
  stack_->setMinimumHeight(kPaneWidth);
  picture_ = new QLabel(stack_);
  picture_->setAlignment(Qt::AlignCenter);
  picture_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  text_ = new QPlainTextEdit(stack_);
  text_->setReadOnly(true);
  none_ = new QLabel(QStringLiteral("No preview"), stack_);
  none_->setAlignment(Qt::AlignCenter);
  none_->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
  stack_->addWidget(picture_);
  stack_->addWidget(text_);
  stack_->addWidget(none_);
  show_ = new QCheckBox(QStringLiteral("Preview"), this);
  show_->setChecked(dialog_.ShowPreview);
  wrap_ = new QCheckBox(QStringLiteral("Word wrap and scale"), this);
  wrap_->setChecked(dialog_.WordWrapAndScale);
  layout->addWidget(stack_, 1);
  layout->addWidget(show_);
  layout->addWidget(wrap_);
  connect(show_, &QCheckBox::toggled, this, [this](bool on) {
    dialog_.ShowPreview = on;
    ShowFile(fileName_);
  });
  connect(wrap_, &QCheckBox::toggled, this, [this](bool on) {
    dialog_.WordWrapAndScale = on;
    present();
  });
  present();
}

void TPreviewPane::ShowFile(const QString &fileName) {
  fileName_ = fileName;
  current_ = BuildPreview(fileName, dialog_);
  present();
}

void TPreviewPane::present() {
  text_->setLineWrapMode(dialog_.WordWrapAndScale ? QPlainTextEdit::WidgetWidth
                                                  : QPlainTextEdit::NoWrap);
  switch (current_.Kind) {
  case TPreview::TKind::Empty:
    picture_->clear();
    stack_->setCurrentWidget(picture_);
    break;
  case TPreview::TKind::Picture: {
    QPixmap pixmap = QPixmap::fromImage(current_.Picture);
    const QSize room = stack_->size() - QSize(4, 4);
    if (dialog_.WordWrapAndScale &&
        (pixmap.width() > room.width() || pixmap.height() > room.height()))
      pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    picture_->setPixmap(pixmap);
    stack_->setCurrentWidget(picture_);
    break;
  }
  case TPreview::TKind::Text:
  case TPreview::TKind::Lines:
    text_->setPlainText(current_.Text);
    stack_->setCurrentWidget(text_);
    break;
  case TPreview::TKind::NoPreview:
    stack_->setCurrentWidget(none_);
    break;
  }
}

QString QtNameFilter(const QString &filter) {
  const qsizetype bar = filter.indexOf(QLatin1Char('|'));
  if (bar < 0)
    return filter;
  QStringList patterns = filter.mid(bar + 1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
  // Names without a full stop are files too here.
  for (QString &p : patterns)
    if (p == QLatin1String("*.*"))
      p = QStringLiteral("*");
  return filter.left(bar) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) +
         QLatin1Char(')');
}

namespace {

// Fits the file list again each time a folder has been read.
void RefitWhenRead(QFileDialog &dlg);

// Widens a shown dialog until its file list shows its size, type and date
// columns whole (as wide as the files listed need, and the locale writes a
// large size and a late date), within the screen; the name column gives up
// room last.
void OpenWideEnough(QFileDialog &dlg) {
  auto *list = dlg.findChild<QTreeView *>(QStringLiteral("treeView"));
  if (!list || list->header()->count() < 4)
    return;
  QHeaderView *header = list->header();
  const QFontMetrics metrics(list->font());
  const int padding = 3 * metrics.averageCharWidth();
  const QLocale locale;
  const QString size = locale.formattedDataSize(999 * 1024 * 1024);
  const QString date =
      locale.toString(QDateTime(QDate(2000, 12, 28), QTime(23, 59, 59)), QLocale::ShortFormat);
  constexpr int kNameColumn = 0, kSizeColumn = 1, kTypeColumn = 2, kDateColumn = 3; // Qt's model
  // What the files listed need, where the folder has been read: the type of
  // a file may come from its content ("PNG image" for a .dat).
  auto fit = [&](int column, int estimate) {
    const QAbstractItemModel *model = list->model();
    const QModelIndex root = list->rootIndex();
    const int rows = std::min(model->rowCount(root), 10000); // a huge folder: its first files
    int widest = estimate;
    for (int row = 0; row < rows; ++row)
      widest = std::max(
          widest,
          metrics.horizontalAdvance(model->index(row, column, root).data().toString()) + padding);
    header->resizeSection(column, widest);
  };
  fit(kSizeColumn, metrics.horizontalAdvance(size) + padding);
  fit(kTypeColumn, metrics.horizontalAdvance(QStringLiteral("Folder")) + padding);
  fit(kDateColumn, metrics.horizontalAdvance(date) + padding);
  const int nameLeast = 16 * metrics.averageCharWidth();
  header->resizeSection(
      kNameColumn, std::max(header->sectionSize(kNameColumn), 28 * metrics.averageCharWidth()));
  // The width goes to the list, not to the places beside it.
  if (auto *splitter = dlg.findChild<QSplitter *>(QStringLiteral("splitter"))) {
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
  }
  const int missing = header->length() - list->viewport()->width();
  if (missing > 0) {
    QRect frame = dlg.geometry().adjusted(-missing / 2, 0, missing - missing / 2, 0);
    if (const QScreen *screen = dlg.screen()) {
      const QRect area = screen->availableGeometry();
      frame.setWidth(std::min(frame.width(), area.width()));
      frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() + 1 - frame.width()));
    }
    dlg.setGeometry(frame);
  }
  // On a narrow screen the name column gives up what the others still miss.
  const int stillMissing = missing - (dlg.geometry().width() - dlg.width());
  if (missing > 0 && stillMissing > 0)
    header->resizeSection(kNameColumn,
                          std::max(header->sectionSize(kNameColumn) - stillMissing, nameLeast));
}

void RefitWhenRead(QFileDialog &dlg) {
  auto *model = dlg.findChild<QFileSystemModel *>();
  if (!model)
    return;
  QObject::connect(model, &QFileSystemModel::directoryLoaded, &dlg, [&dlg] {
    // Once the view has its rows.
    QTimer::singleShot(0, &dlg, [&dlg] { OpenWideEnough(dlg); });
  });
}

// "X already exists. Do you want to replace it?", about the file the
// command writes (lib.icl for a typed "lib"), not about the typed name.
bool MayReplace(QWidget *parent, const TFileDialogState &state, const QString &chosen,
                int filterIndex) {
  if (!state.Save || !state.OverwritePrompt || QFileInfo(chosen).isDir())
    return true;
  const QString target = state.TargetName ? state.TargetName(chosen, filterIndex) : chosen;
  return !QFileInfo::exists(target) ||
         QMessageBox::warning(parent, state.Title.isEmpty() ? QStringLiteral("Save") : state.Title,
                              QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                                  .arg(QFileInfo(target).fileName()),
                              QMessageBox::Yes | QMessageBox::No,
                              QMessageBox::No) == QMessageBox::Yes;
}

// A file dialog whose list shows its columns whole, when it opens and
// after each folder it reads.
class TWideFileDialog : public QFileDialog {
public:
  using QFileDialog::QFileDialog;

protected:
  void showEvent(QShowEvent *event) override {
    QFileDialog::showEvent(event);
    if (!widened_) {
      widened_ = true;
      OpenWideEnough(*this);
      RefitWhenRead(*this);
    }
  }

private:
  bool widened_ = false;
};

// The file dialog: Qt's own with the preview pane, the platform's where the
// desktop has one and no pane is wanted.
class TFileDialog final : public TWideFileDialog {
public:
  TFileDialog(QWidget *parent, const TFileDialogState &state, QStringList filters)
      : TWideFileDialog(parent), state_(state), filters_(std::move(filters)) {
    setOption(QFileDialog::DontUseNativeDialog, state.Preview);
    setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!state.Title.isEmpty())
      setWindowTitle(state.Title);
  }

  int FilterIndex() const { return static_cast<int>(filters_.indexOf(selectedNameFilter())) + 1; }

  // Qt's own dialog asks here and stays open on No; a platform dialog has
  // closed already: it ends, and ExecutePreviewFileDialog opens it again.
  void accept() override {
    const QStringList chosen = selectedFiles();
    if (!chosen.isEmpty() && !MayReplace(this, state_, chosen.first(), FilterIndex())) {
      if (!findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))) {
        askAgain_ = true;
        again_ = chosen.first();
        QFileDialog::reject();
      }
      return;
    }
    QFileDialog::accept();
  }
  // Set when a platform dialog's choice was not to replace the file.
  bool AskAgain(QString &chosen) {
    chosen = again_;
    return std::exchange(askAgain_, false);
  }

private:
  const TFileDialogState &state_;
  QStringList filters_;
  bool askAgain_ = false;
  QString again_;
};

// Qt's own folder picker makes a typed folder that is not there yet, as
// the command line does with its output folders.
class TFolderDialog final : public TWideFileDialog {
public:
  using TWideFileDialog::TWideFileDialog;

  void accept() override {
    const QStringList chosen = selectedFiles();
    if (!chosen.isEmpty() && !QFileInfo::exists(chosen.first()) && !MakeFolder(chosen.first()))
      return;
    QFileDialog::accept();
  }

  bool MakeFolder(const QString &path) {
    if (QDir().mkpath(path))
      return true;
    QMessageBox::warning(this, windowTitle(), QStringLiteral("Cannot create folder %1.").arg(path));
    return false;
  }
};

} // namespace

bool ExecutePreviewFileDialog(QWidget *parent, TFileDialogState &dialog) {
  KeepNoDialogSettings();
  QStringList filters;
  for (const QString &f : dialog.Filters)
    filters << QtNameFilter(f);
  TFileDialog dlg(parent, dialog, filters);
  dlg.setAcceptMode(dialog.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (!dialog.Save)
    dlg.setFileMode(dialog.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dlg.setDefaultSuffix(dialog.DefaultExt);
  dlg.setNameFilters(filters);
  if (dialog.FilterIndex >= 1 && dialog.FilterIndex <= filters.size())
    dlg.selectNameFilter(filters[dialog.FilterIndex - 1]);
  if (!dialog.FileName.isEmpty()) {
    QFileInfo proposal(dialog.FileName);
    if (proposal.isAbsolute())
      dlg.setDirectory(proposal.absolutePath());
    dlg.selectFile(proposal.fileName());
  }
  if (dialog.Preview) {
    auto *pane = new TPreviewPane(dialog, &dlg);
    if (auto *grid = qobject_cast<QGridLayout *>(dlg.layout()))
      grid->addWidget(pane, 0, grid->columnCount(), grid->rowCount(), 1);
    QObject::connect(&dlg, &QFileDialog::currentChanged, pane, &TPreviewPane::ShowFile);
    // Another folder, nothing chosen in it yet: nothing to show.
    QObject::connect(&dlg, &QFileDialog::directoryEntered, pane,
                     [pane] { pane->ShowFile(QString()); });
    if (QFileInfo(dialog.FileName).isAbsolute())
      pane->ShowFile(dialog.FileName); // the proposed file, before any browsing
  }
  dlg.setSizeGripEnabled(true);
  for (;;) {
    if (dlg.exec() != QDialog::Accepted) {
      QString again;
      if (dlg.AskAgain(again)) {
        dlg.selectFile(again);
        continue;
      }
      return false;
    }
    const QStringList chosen = dlg.selectedFiles();
    if (chosen.isEmpty())
      return false;
    dialog.Files = dialog.MultiSelect ? chosen : QStringList{chosen.first()};
    dialog.FileName = chosen.first();
    if (dlg.FilterIndex() > 0)
      dialog.FilterIndex = dlg.FilterIndex();
    return true;
  }
}

bool ExecuteFolderDialog(QWidget *parent, const QString &title, QString &folder) {
  KeepNoDialogSettings();
  TFolderDialog dlg(parent, title);
  dlg.setFileMode(QFileDialog::Directory);
  dlg.setOption(QFileDialog::ShowDirsOnly, true);
  dlg.setSizeGripEnabled(true);
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty())
    return false;
  const QString chosen = dlg.selectedFiles().first();
  // A platform dialog may hand back a typed name it did not make.
  if (!QFileInfo::exists(chosen) && !dlg.MakeFolder(chosen))
    return false;
  folder = chosen;
  return true;
}

} // namespace tn
