#include "app/previewdialog.h"

#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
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

// Widens a shown dialog until its file list shows its size and date
// columns whole (as wide as the locale writes a large size and a late date),
// within the screen.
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
  constexpr int kSizeColumn = 1, kDateColumn = 3; // of Qt's model
  header->resizeSection(kSizeColumn, std::max(header->sectionSize(kSizeColumn),
                                              metrics.horizontalAdvance(size) + padding));
  header->resizeSection(kDateColumn, std::max(header->sectionSize(kDateColumn),
                                              metrics.horizontalAdvance(date) + padding));
  // The width goes to the list, not to the places beside it.
  if (auto *splitter = dlg.findChild<QSplitter *>(QStringLiteral("splitter"))) {
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
  }
  const int missing = header->length() - list->viewport()->width();
  if (missing <= 0)
    return;
  QRect frame = dlg.geometry().adjusted(-missing / 2, 0, missing - missing / 2, 0);
  if (const QScreen *screen = dlg.screen()) {
    const QRect area = screen->availableGeometry();
    frame.setWidth(std::min(frame.width(), area.width()));
    frame.moveLeft(std::clamp(frame.left(), area.left(), area.right() + 1 - frame.width()));
  }
  // On a narrow screen the type column moves last, where it may be cut,
  // and the name column gives up what the size and date still miss.
  int stillMissing = missing - (frame.width() - dlg.width());
  if (stillMissing > 0) {
    constexpr int kTypeColumn = 2;
    header->moveSection(header->visualIndex(kTypeColumn), header->count() - 1);
    stillMissing -= header->sectionSize(kTypeColumn);
  }
  if (stillMissing > 0)
    header->resizeSection(
        0, std::max(header->sectionSize(0) - stillMissing, 12 * metrics.averageCharWidth()));
  dlg.setGeometry(frame);
}

// Qt's file dialog, asking before a file is replaced about the file the
// command writes (lib.icl for a typed "lib"), not about the typed name.
class TFileDialog final : public QFileDialog {
public:
  TFileDialog(QWidget *parent, const TFileDialogState &state, QStringList filters)
      : QFileDialog(parent), state_(state), filters_(std::move(filters)) {
    setOption(QFileDialog::DontUseNativeDialog, true);
    setOption(QFileDialog::DontConfirmOverwrite, true);
  }

  int FilterIndex() const { return static_cast<int>(filters_.indexOf(selectedNameFilter())) + 1; }

  void accept() override {
    const QStringList chosen = selectedFiles();
    if (state_.Save && state_.OverwritePrompt && !chosen.isEmpty() &&
        !QFileInfo(chosen.first()).isDir()) {
      const QString target =
          state_.TargetName ? state_.TargetName(chosen.first(), FilterIndex()) : chosen.first();
      // Qt's own question, about the right file.
      if (QFileInfo::exists(target) &&
          QMessageBox::warning(this, windowTitle(),
                               QFileDialog::tr("%1 already exists.\nDo you want to replace it?")
                                   .arg(QFileInfo(target).fileName()),
                               QMessageBox::Yes | QMessageBox::No,
                               QMessageBox::No) != QMessageBox::Yes)
        return;
    }
    QFileDialog::accept();
  }

protected:
  void showEvent(QShowEvent *event) override {
    QFileDialog::showEvent(event);
    if (!widened_) {
      widened_ = true;
      OpenWideEnough(*this);
    }
  }

private:
  const TFileDialogState &state_;
  QStringList filters_;
  bool widened_ = false;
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
  if (dlg.exec() != QDialog::Accepted)
    return false;
  const QStringList chosen = dlg.selectedFiles();
  if (chosen.isEmpty())
    return false;
  dialog.Files = dialog.MultiSelect ? chosen : QStringList{chosen.first()};
  dialog.FileName = chosen.first();
  if (dlg.FilterIndex() > 0)
    dialog.FilterIndex = dlg.FilterIndex();
  return true;
}

} // namespace tn
