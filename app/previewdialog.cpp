#include "app/previewdialog.h"

#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImageReader>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStackedWidget>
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

bool ExecutePreviewFileDialog(QWidget *parent, TFileDialogState &dialog) {
  KeepNoDialogSettings();
  QFileDialog dlg(parent);
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setOption(QFileDialog::DontConfirmOverwrite, !dialog.OverwritePrompt);
  dlg.setAcceptMode(dialog.Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  if (!dialog.Save)
    dlg.setFileMode(dialog.MultiSelect ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  dlg.setDefaultSuffix(dialog.DefaultExt);
  QStringList filters;
  for (const QString &f : dialog.Filters)
    filters << QtNameFilter(f);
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
  const qsizetype index = filters.indexOf(dlg.selectedNameFilter());
  if (index >= 0)
    dialog.FilterIndex = static_cast<int>(index) + 1;
  return true;
}

} // namespace tn
