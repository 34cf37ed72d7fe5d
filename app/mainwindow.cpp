/*
 * Builds the main window, a sorted icon list beside the images of the chosen icon, and carries out
 * its menu commands. Commands, list selections and drags pass through Run, which first finishes
 * any pending file copies and then calls the handler under RunGuarded. The icons live in ws_, and
 * edits go through history_ so that Undo can take them back; the views are then refreshed either
 * whole by RefreshList or one row at a time. TreeChange loads the chosen icon into the workspace's
 * scratch icon, which the page box, the viewer and the save commands read. After opening, the
 * files' bytes are copied in slices by a timer, so the first paint does not wait for them.
 */
#include "app/mainwindow.h"

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "app/iconorigin.h"
#include "app/imagesave.h"
#include "app/mimedata.h"
#include "app/palettecolours.h"
#include "app/treedelegate.h"
#include "iconmodel/i2bconvert.h"
#include "iconmodel/iconimage.h"
#include "imaging/pngcodec.h"
#include "io/savefile.h"
#include "io/scopeguard.h"
#include "library/commandline.h"
#include "library/imagefromfile.h"
#include "library/saveall.h"
#include "modules/shell.h"
#include "sysinfo/versioninfo.h"

namespace tn {

namespace {

constexpr int kPanelBorder = 5;
// What the set copies per turn of the event loop: a few milliseconds.
constexpr std::size_t kCopySlice = std::size_t{4} << 20;
// The longest the copies wait for the list's paint; after that startCopies starts them anyway.
constexpr int kCopiesWaitForPaint = 200; // ms

// The kinds of file, besides .ico, that icons are read from: the open
// dialog's patterns and the files its preview describes.
const QStringList kLibraryExtensions = {"icl", "dll", "exe", "ocx", "bpl", "cpl", "drv",
                                        "acm", "ax",  "scr", "sys", "vxd", "mun", "mui"};
// Joining puts ";*." between the extensions and the prefix supplies the first "*.", giving
// "*.icl;*.dll;*.exe" and so on. The string is built from kLibraryExtensions during start-up, so
// it must stay below that list in this file.
const QString kLibraryPatterns =
    QStringLiteral("*.") + kLibraryExtensions.join(QStringLiteral(";*."));

// The open dialog's filters: what Open and Add read, and what "Add icon
// image..." reads (PNG images too).
const QStringList kOpenFilters = {
    QStringLiteral("Supported files|*.ico;") + kLibraryPatterns, QStringLiteral("Icons|*.ico"),
    QStringLiteral("Icon libraries|") + kLibraryPatterns, QStringLiteral("All files|*.*")};
const QStringList kImageFilters = {
    QStringLiteral("Supported files|*.ico;*.png;") + kLibraryPatterns,
    QStringLiteral("Icons|*.ico"), QStringLiteral("PNG images|*.png"),
    QStringLiteral("Icon libraries|") + kLibraryPatterns, QStringLiteral("All files|*.*")};

QString Text8(const std::string &text) { return QString::fromUtf8(text); }

// A panel of the form: border width 5, then a lowered inner bevel around
// the content.
QWidget *MakePanel(QWidget *content, QWidget *top, QWidget *parent) {
  auto *panel = new QWidget(parent);
  auto *outer = new QVBoxLayout(panel);
  outer->setContentsMargins(kPanelBorder, kPanelBorder, kPanelBorder, kPanelBorder);
  auto *bevel = new QFrame(panel);
  bevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  bevel->setLineWidth(1);
  auto *inner = new QVBoxLayout(bevel);
  inner->setContentsMargins(1, 1, 1, 1);
  inner->setSpacing(0);
  // The icon list passes no top widget; the image list passes its caption. With stretch 1 the
  // content takes all the height the caption leaves.
  if (top)
    inner->addWidget(top);
  inner->addWidget(content, 1);
  outer->addWidget(bevel);
  return panel;
}

// "X holds no icons": the file's name, without its folder.
QString NoIconsText(const QString &fileName) {
  return QStringLiteral("%1 holds no icons").arg(QFileInfo(fileName).fileName());
}

// Whether the file starts as a PNG image does.
bool IsPngFile(const QString &fileName) {
  // The content decides, not the extension. A file that can't be opened counts as no PNG, so
  // dropEvent hands it to AddFiles with the others.
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    return false;
  // A PNG signature is eight bytes long. A shorter file gives a shorter span, whose length goes
  // along to IsPngImage.
  const QByteArray head = file.read(8);
  return IsPngImage(
      std::span(reinterpret_cast<const std::uint8_t *>(head.constData()), head.size()));
}

// How many of the names (empty ones aside) something already sits under in
// folder: a file, a link, a pipe, which saving replaces.
std::size_t ExistingFiles(const std::string &folder, std::vector<std::string> names) {
  // Sorting brings equal names together so that unique can drop the repeats: "b.ico", "a.ico",
  // "b.ico" become two names, and a file is counted once however often its name comes up. The
  // vector is taken by value, so the caller's order is untouched.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  std::size_t n = 0;
  for (const std::string &name : names) {
    // symlink_status looks at the link itself, so a link whose target is gone still counts. With
    // the error code nothing is thrown for a path that can't be examined; it counts as not there.
    std::error_code error;
    if (!name.empty() && std::filesystem::exists(std::filesystem::symlink_status(
                             std::filesystem::path(folder) / name, error)))
      ++n;
  }
  return n;
}

// What Undo and Redo would take back or do again, after their captions.
QString EditCaption(std::optional<TEditKind> kind) {
  // No step to take back or do again: the empty text leaves the bare "Undo" or "Redo" in the menu.
  if (!kind)
    return {};
  switch (*kind) {
  case TEditKind::AddIcons:
    return QStringLiteral(" Add library or icon");
  case TEditKind::AddPage:
    return QStringLiteral(" Add icon image");
  case TEditKind::DeletePage:
    return QStringLiteral(" Delete icon image");
  case TEditKind::DeleteIcon:
    return QStringLiteral(" Delete icon");
  case TEditKind::DeleteAll:
    return QStringLiteral(" Delete all icons");
  }
  return {};
}

} // namespace

// Without dialogs the window makes its own and owns them. Dialogs passed in are held by pointer
// alone and must outlive the window.
Twnd_tn_Main::Twnd_tn_Main(QStringList commandLine, TDialogs *dialogs, QWidget *parent)
    : QMainWindow(parent), commandLine_(std::move(commandLine)) {
  if (!dialogs) {
    ownDialogs_ = std::make_unique<TQtDialogs>();
    dialogs = ownDialogs_.get();
  }
  dialogs_ = dialogs;
  inPlaceQuestion_ = std::make_unique<TInPlaceQuestion>(this, *dialogs_);
  setObjectName(QStringLiteral("wnd_tn_Main"));
  setWindowTitle(kAppTitle);
  setAcceptDrops(true);
  // The form's "MS Sans Serif", 8 points, through the font substitutes.
  QFont font(QStringLiteral("MS Sans Serif"), 8);
  font.setStyleHint(QFont::SansSerif);
  setFont(font);

  // FormCreate: the scratch icon and the working set live in ws_.
  od.Filters = kOpenFilters;
  od.Preview = true;
  od.CustomPreviewExtensions = kLibraryExtensions;
  od.OnPreview = [this](const QString &fileName, const QString &ext, QStringList &lines) {
    odPreview(fileName, ext, lines);
  };
  spd.Filters = {QStringLiteral("Icons|*.ico"), QStringLiteral("Bitmaps|*.bmp"),
                 QStringLiteral("PNG images|*.png"), QStringLiteral("All files|*.*")};
  spd.Save = true;
  spd.OverwritePrompt = true;
  spd.Preview = true;
  sd.Title = QStringLiteral("Save icon library");
  sd.Filters = {QStringLiteral("Icon libraries|*.icl"), QStringLiteral("All files|*.*")};
  sd.Save = true;
  sd.OverwritePrompt = true;
  sd.DefaultExt = QStringLiteral("ico");
  // Whatever was typed, the library is written as .icl.
  sd.TargetName = [](const QString &chosen, int) { return ChangeFileExt(chosen, ".icl"); };
  cd.Title = QStringLiteral("Choose the colour for transparent pixels");

  buildViews();
  buildMenu();
  // A scroll area paints its content on the viewport, so that is where eventFilter has to watch
  // for the paint that startCopies waits for.
  tree_->viewport()->installEventFilter(this);
  copies_ = new QTimer(this);
  // An interval of 0 fires once per turn of the event loop, so input and painting get their chance
  // between two slices.
  copies_->setInterval(0);
  // Calls RunGuarded directly and not Run: Run would finish all the copies at once, and the window
  // would stand still for what the slices are meant to spread out.
  connect(copies_, &QTimer::timeout, this,
          [this] { RunGuarded(this, *dialogs_, [this] { copySome(kCopySlice); }); });
  resize(628, 532);
  // The hook reads the menu actions, the status panels and the page box, so it is installed after
  // buildViews and buildMenu. The direct call after it gives the menu its right state before the
  // first idle moment.
  InstallIdleHook(this, [this] { ApplicationEventsIdle(); });
  ApplicationEventsIdle();
}

Twnd_tn_Main::~Twnd_tn_Main() = default;

void Twnd_tn_Main::buildViews() {
  // Panel2 with the icon list, left of the splitter.
  tree_ = new TIconTreeView(this);
  tree_->setObjectName(QStringLiteral("Tree"));
  model_ = new TIconTreeModel(tree_);
  tree_->setModel(model_);
  treeDelegate_ = new TTreeDelegate(ws_.WorkSet().Icons(), *model_, tree_);
  model_->SetToolTip([this](const TIconNodeData &node) {
    const TIconList &icons = ws_.WorkSet().Icons();
    // The index is checked against the set as it stands at the call, so a row whose icon is gone
    // gives an empty tip instead of a read past the end.
    if (node.IconIndex < 0 || node.IconIndex >= icons.Count())
      return QString();
    return IconOriginToolTip(icons.Strings(node.IconIndex), *icons.Objects(node.IconIndex));
  });
  tree_->setItemDelegate(treeDelegate_);
  tree_->SetDragRow([this](int row) { return TreeDragNode(row); });
  tree_->setFrameShape(QFrame::NoFrame);
  tree_->setRootIsDecorated(false);
  tree_->setItemsExpandable(false);
  // The view then measures one row and takes that height for the rest, which keeps long lists
  // quick; the rows must therefore really be equally high.
  tree_->setUniformRowHeights(true);
  tree_->setAllColumnsShowFocus(true);
  tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree_->setSelectionMode(QAbstractItemView::SingleSelection);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  QHeaderView *header = tree_->header();
  header->setStretchLastSection(false);
  header->setSectionsMovable(true);
  header->setFirstSectionMovable(true);
  header->setSectionsClickable(true);
  header->setSectionResizeMode(QHeaderView::Interactive);
  header->setSortIndicatorShown(true);
  // Section -1 shows no arrow: nothing has been sorted by a click yet.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  header->setHighlightSections(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  const int widths[TIconTreeModel::kColumnCount] = {34, 150, 75, 75};
  for (int c = 0; c < TIconTreeModel::kColumnCount; ++c)
    header->resizeSection(c, widths[c]);
  connect(header, &QHeaderView::sectionClicked, this, [this](int logical) {
    // The first column does not sort, but a click on it moves the arrow too, so the arrow is put
    // back for that column as well.
    if (logical != 0)
      Run([this, logical] { TreeHeaderClick(logical); });
    // The header flips its arrow by itself on any click; it shows ours.
    tree_->header()->setSortIndicator(sortColumn_, sortDirection_);
  });
  connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    // Anything but exactly one selected row becomes -1, which makes TreeChange empty the image
    // list.
    const QModelIndexList rows = tree_->selectionModel()->selectedRows();
    const int row = rows.size() == 1 ? rows.first().row() : -1;
    Run([this, row] { TreeChange(row); });
  });

  // Panel1 with its caption and the image list, right of the splitter.
  pageBox_ = new TPageBox(ws_.ScratchIcon(), this);
  pageBox_->setObjectName(QStringLiteral("PageBox"));
  connect(pageBox_, &TPageBox::itemOpened, this,
          [this](int index) { Run([this, index] { showImage(index); }); });
  pageBox_->SetDragRow([this](int index) { return PageBoxDragItem(index); });
  auto *caption = new QLabel(QStringLiteral("Images"), this);
  caption->setObjectName(QStringLiteral("Panel3"));
  caption->setFixedHeight(16);
  caption->setAlignment(Qt::AlignCenter);
  caption->setAutoFillBackground(true);
  caption_ = caption;
  applyCaptionColours();

  auto *splitter = new QSplitter(Qt::Horizontal, this);
  splitter->setObjectName(QStringLiteral("Splitter1"));
  splitter->setHandleWidth(3);
  splitter->setChildrenCollapsible(false);
  QWidget *panel2 = MakePanel(tree_, nullptr, splitter);
  panel2->setObjectName(QStringLiteral("Panel2"));
  QWidget *panel1 = MakePanel(pageBox_, caption, splitter);
  panel1->setObjectName(QStringLiteral("Panel1"));
  splitter->addWidget(panel2);
  splitter->addWidget(panel1);
  // A wider window widens both lists: the images get their share.
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 1);
  // 370 for the icon list, 3 for the handle and 255 for the images make up the 628 of the window's
  // width. The splitter scales the two sizes to the width it really gets, so they act as
  // proportions.
  splitter->setSizes({628 - 255 - 3, 255});
  setCentralWidget(splitter);

  const int panelWidths[3] = {100, 50, 50};
  const Qt::Alignment alignments[3] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignLeft};
  // The first two panels keep stretch 0; the third, for messages and the icon's origin, takes the
  // rest of the bar.
  for (int i = 0; i < 3; ++i) {
    panels_[i] = new TStatusPanel(panelWidths[i], alignments[i], i == 2, this);
    panels_[i]->setObjectName(QStringLiteral("sbPanel%1").arg(i));
    statusBar()->addWidget(panels_[i], i == 2 ? 1 : 0);
  }
  statusBar()->setObjectName(QStringLiteral("sb"));
  panels_[0]->setText(QStringLiteral("Icon count: 0"));
}

void Twnd_tn_Main::buildMenu() {
  // Captions carry their mnemonics (&), so every menu opens and every item
  // runs from the keyboard.
  auto make = [this](QMenu *menu, const char *name, const char *caption, QKeySequence key,
                     void (Twnd_tn_Main::*command)()) {
    // The window is the parent and the object name is the lookup key: MenuAction finds the actions
    // among the window's direct children by that name.
    auto *action = new QAction(QString::fromLatin1(caption), this);
    action->setObjectName(QString::fromLatin1(name));
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    // Triggering goes through Run, from the menu and by shortcut alike, so the command starts with
    // the copies finished and its errors are caught.
    connect(action, &QAction::triggered, this, [this, command] { Run(command); });
    if (menu)
      menu->addAction(action);
    else
      addAction(action); // on the window alone: hidden, its shortcut still works
    return action;
  };
  QMenu *file = menuBar()->addMenu(QStringLiteral("&File"));
  file->setObjectName(QStringLiteral("File1"));
  mmOpen =
      make(file, "mmOpen", "&Open...", QKeySequence(Qt::CTRL | Qt::Key_O), &Twnd_tn_Main::cmOpen);
  file->addSeparator();
  mmSaveLib = make(file, "mmSaveLib", "Save icon &library...",
                   QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), &Twnd_tn_Main::cmSaveLib);
  mmSaveIcon = make(file, "mmSaveIcon", "&Save icon...", QKeySequence(Qt::CTRL | Qt::Key_S),
                    &Twnd_tn_Main::cmSaveIcon);
  mmSavePage = make(file, "mmSavePage", "Save icon &image...", QKeySequence(Qt::CTRL | Qt::Key_E),
                    &Twnd_tn_Main::cmSavePage);
  mmSaveIntoModule = make(file, "mmSaveIntoModule", "Save icon into &module...", {},
                          &Twnd_tn_Main::cmSaveIntoModule);
  file->addSeparator();
  mmSaveAll = make(file, "mmSaveAll", "Save &all icons...", {}, &Twnd_tn_Main::cmSaveAll);
  file->addSeparator();
  mmExit = make(file, "mmExit", "E&xit", QKeySequence(Qt::CTRL | Qt::Key_Q), &Twnd_tn_Main::cmExit);

  QMenu *edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  edit->setObjectName(QStringLiteral("ools1"));
  mmUndo = make(edit, "mmUndo", "&Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), &Twnd_tn_Main::cmUndo);
  mmRedo = make(edit, "mmRedo", "&Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z),
                &Twnd_tn_Main::cmRedo);
  // Replaces the single shortcut that make has set, which is why Ctrl+Shift+Z stands in the list
  // again beside Ctrl+Y.
  mmRedo->setShortcuts(
      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
  edit->addSeparator();
  mmCopy = make(edit, "mmCopy", "&Copy", QKeySequence(Qt::CTRL | Qt::Key_C), &Twnd_tn_Main::cmCopy);
  edit->addSeparator();
  mmAddLib = make(edit, "mmAddLib", "&Add library or icon...", QKeySequence(Qt::CTRL | Qt::Key_A),
                  &Twnd_tn_Main::cmAddFile);
  mmAddPage = make(nullptr, "mmAddPage", "Add icon image...", QKeySequence(Qt::Key_Insert),
                   &Twnd_tn_Main::cmAddPage);
  edit->addSeparator();
  mmDeleteIcon = make(edit, "mmDeleteIcon", "&Delete icon", QKeySequence(Qt::CTRL | Qt::Key_Delete),
                      &Twnd_tn_Main::cmDeleteIcon);
  mmDeletePage = make(edit, "mmDeletePage", "Delete icon i&mage", QKeySequence(Qt::Key_Delete),
                      &Twnd_tn_Main::cmDeletePage);
  edit->addSeparator();
  mmDeleteAll = make(edit, "mmDeleteAll", "De&lete all icons", {}, &Twnd_tn_Main::cmDeleteAll);

  QMenu *view = menuBar()->addMenu(QStringLiteral("&View"));
  view->setObjectName(QStringLiteral("View1"));
  mmActualSize = make(view, "mmActualSize", "&Actual size", QKeySequence(Qt::CTRL | Qt::Key_0),
                      &Twnd_tn_Main::cmActualSize);

  QMenu *help = menuBar()->addMenu(QStringLiteral("&Help"));
  help->setObjectName(QStringLiteral("Help1"));
  mmAbout = make(help, "mmAbout", "&About...", QKeySequence(Qt::Key_F1), &Twnd_tn_Main::cmAbout);

  // F10 opens the first menu, as desktops do; Alt alone is the style's.
  auto *menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
  connect(menuKey, &QShortcut::activated, this,
          [this, file] { menuBar()->setActiveAction(file->menuAction()); });
}

QAction *Twnd_tn_Main::MenuAction(const QString &name) const {
  // Gives null when no action has that name. Actions that belong to child widgets are not
  // searched.
  return findChild<QAction *>(name, Qt::FindDirectChildrenOnly);
}

void Twnd_tn_Main::Run(void (Twnd_tn_Main::*command)()) {
  RunGuarded(this, *dialogs_, [this, command] {
    // Inside the guard and before the command: a failing copy is handled like a failing command,
    // and the command then does not run on a set that is only partly copied.
    finishCopies();
    (this->*command)();
  });
}

void Twnd_tn_Main::Run(const std::function<void()> &handler) {
  // The handler is captured by reference and must have run when this returns: closeEvent,
  // PageBoxDragItem and TreeDragNode read the variables it fills straight afterwards.
  RunGuarded(this, *dialogs_, [this, &handler] {
    finishCopies();
    handler();
  });
}

void Twnd_tn_Main::startCopies() {
  if (!ws_.CopiesPending())
    return;
  // After the list's next paint, which the copies would hold up; at once
  // when none comes, and in any case soon.
  copiesAfterPaint_ = tree_->isVisible();
  // Whichever comes first, the paint seen by eventFilter or this timeout, clears copiesAfterPaint_
  // and starts the timer; the other finds the flag cleared and does nothing. With copies_ as
  // context the timeout is dropped if the timer is destroyed before it.
  if (copiesAfterPaint_)
    QTimer::singleShot(kCopiesWaitForPaint, copies_, [this] {
      if (copiesAfterPaint_) {
        copiesAfterPaint_ = false;
        copies_->start();
      }
    });
  else
    copies_->start();
}

bool Twnd_tn_Main::eventFilter(QObject *watched, QEvent *event) {
  // The event is only noticed, not consumed: the base class still gets it below, and the list
  // paints as usual.
  if (copiesAfterPaint_ && event->type() == QEvent::Paint && watched == tree_->viewport()) {
    copiesAfterPaint_ = false;
    copies_->start(); // its first turn comes once the paint is done
  }
  return QMainWindow::eventFilter(watched, event);
}

void Twnd_tn_Main::copySome(std::size_t budget) {
  bool more = false;
  try {
    more = ws_.CopySome(budget);
  } catch (...) {
    // Without the stop the timer would run into the failure again on its next turn. The list is
    // rebuilt from the set as the failure left it, and the exception goes on to the guard around
    // the caller.
    copies_->stop();
    RefreshList();
    throw;
  }
  if (!more)
    copies_->stop();
}

void Twnd_tn_Main::finishCopies() {
  // kAll sets no limit to the slice, so one call does the whole rest, and copySome then stops the
  // timer.
  if (ws_.CopiesPending())
    copySome(TFileCopies::kAll);
}

void Twnd_tn_Main::setStatus(int panel, const QString &text) {
  panels_[panel]->SetTextNow(text); // paints the panel at once; the bar needs no repaint
  // Any new text in the third panel is taken for something other than the origin line. TreeChange
  // therefore sets the flag after its own call, never before it.
  if (panel == 2)
    originShown_ = false;
  emit statusTextShown(panel, text);
}

QString Twnd_tn_Main::StatusText(int panel) const { return panels_[panel]->text(); }

int Twnd_tn_Main::FocusedRow() const {
  // The current row, which is what most commands act on; TreeChange gets the selected row instead.
  // -1 means there is none, and callers test for it before they use the row.
  const QModelIndex current = tree_->currentIndex();
  return current.isValid() ? current.row() : -1;
}

void Twnd_tn_Main::showEvent(QShowEvent *event) {
  QMainWindow::showEvent(event);
  // Later shows, after minimising for example, must neither move the window again nor load the
  // command line a second time.
  if (shown_)
    return;
  shown_ = true;
  // Outer size 628 x 532 including the frame, centred on the screen, and
  // never larger than the screen's free area (a small or scaled screen).
  const QSize frame = frameGeometry().size() - geometry().size();
  QSize outer(628, 532);
  if (QScreen *s = screen()) {
    const QRect area = s->availableGeometry();
    outer = outer.boundedTo(area.size());
    resize(outer - frame);
    // On a free area of 1920 x 1040 at the origin the centre is (959, 519); less half of 628 x
    // 532, the window goes to (645, 253).
    const QRect placed(area.center() - QPoint(outer.width() / 2, outer.height() / 2), outer);
    // Rounding can put the corner outside: on an area of 600 x 480 the centre (299, 239) less
    // (300, 240) gives (-1, -1), which max brings back to (0, 0).
    move(std::max(placed.left(), area.left()), std::max(placed.top(), area.top()));
  } else {
    resize(outer - frame);
  }
  // Queued, so the files load from the event loop after this handler has returned, and a long load
  // does not hold up the showing of the window.
  QMetaObject::invokeMethod(
      this, [this] { RunGuarded(this, *dialogs_, [this] { FormShow(); }); }, Qt::QueuedConnection);
}

void Twnd_tn_Main::FormShow() {
  std::vector<std::string> params;
  for (const QString &p : commandLine_)
    params.push_back(Path8(p));
  // The first screen comes from the files' bytes; the copies follow it.
  const ScopeGuard copyLater([this] { startCopies(); });
  for (const auto &name : RejoinCommandLine(params, IsExistingFile)) {
    const int before = ws_.WorkSet().Icons().Count();
    const QString fileName = QFile::decodeName(QByteArray::fromStdString(name));
    THourglass hourglass;
    ws_.LoadFileCopyingLater(Path8(fileName));
    // An unchanged count means the file added nothing. The message outlives the RefreshList below:
    // setStatus has cleared originShown_, and TreeChange(-1) empties the panel only while that
    // flag is set.
    if (ws_.WorkSet().Icons().Count() == before)
      setStatus(2, NoIconsText(fileName));
  }
  RefreshList();
}

void Twnd_tn_Main::LoadFile(const QString &fileName) {
  THourglass hourglass;
  ws_.LoadFile(Path8(fileName));
}

void Twnd_tn_Main::OpenFile(const QString &fileName) {
  // The views are emptied before the workspace: rows, page box and cached pixmaps all stand for
  // icons that ResetForOpen removes. The history goes too, as its steps belong to the old set.
  model_->SetRows({});
  TreeChange(-1);
  treeDelegate_->ClearPixmaps();
  ws_.ResetForOpen();
  history_.Clear();
  // Declared outside the try, so it runs last on both ways out, after RefreshList has given the
  // list something to paint. With nothing pending startCopies returns at once.
  const ScopeGuard copyLater([this] { startCopies(); });
  try {
    THourglass hourglass;
    ws_.LoadFileCopyingLater(Path8(fileName));
  } catch (...) {
    // The workspace is empty now; the count must not show the old set.
    RefreshList();
    throw;
  }
  RefreshList();
  if (ws_.WorkSet().Icons().Count() == 0)
    setStatus(2, NoIconsText(fileName)); // an empty window, but not without a word
}

void Twnd_tn_Main::RefreshList() {
  treeDelegate_->ClearPixmaps();
  model_->SetRows(ws_.BuildRows()); // one reset: the list repaints once
  // Called by hand because a model reset clears the selection without a selectionChanged signal.
  // No icon is chosen afterwards, so a command that wants one selects it after this call.
  TreeChange(-1);
  setStatus(0, QStringLiteral("Icon count: %1").arg(ws_.WorkSet().Icons().Count()));
  setWindowTitle(WindowTitleOf(ws_.WorkSet().Icons()));
}

void Twnd_tn_Main::ApplicationEventsIdle() {
  // This runs whenever the program falls idle, so texts and states are set only where they differ;
  // setting them each time would cause needless repaints.
  const QString modified = ws_.Modified() ? QStringLiteral("Modified") : QString();
  if (panels_[1]->text() != modified)
    panels_[1]->setText(modified);
  // Three conditions drive the menu: a current row for commands on one icon, a chosen image for
  // those on one image, and a set that is not empty for those on all icons.
  const bool focused = FocusedRow() >= 0;
  const bool imageSelected = pageBox_->ItemIndex() >= 0;
  const bool notEmpty = ws_.WorkSet().Icons().Count() > 0;
  auto enable = [](QAction *a, bool on) {
    if (a->isEnabled() != on)
      a->setEnabled(on);
  };
  enable(mmDeleteIcon, focused);
  enable(mmCopy, focused);
  enable(mmActualSize, focused);
  // This action is in no menu, but disabling it also switches off its shortcut, so Ins does
  // nothing without a current row.
  enable(mmAddPage, focused);
  enable(mmSaveIcon, focused);
  enable(mmSaveIntoModule, focused);
  enable(mmDeletePage, imageSelected);
  enable(mmSavePage, imageSelected);
  enable(mmSaveLib, notEmpty);
  enable(mmDeleteAll, notEmpty);
  enable(mmSaveAll, notEmpty);
  enable(mmUndo, history_.CanUndo());
  enable(mmRedo, history_.CanRedo());
  // EditCaption's texts begin with a space, so a deleted icon gives "&Undo Delete icon".
  const QString undo = QStringLiteral("&Undo") + EditCaption(history_.UndoKind());
  const QString redo = QStringLiteral("&Redo") + EditCaption(history_.RedoKind());
  if (mmUndo->text() != undo)
    mmUndo->setText(undo);
  if (mmRedo->text() != redo)
    mmRedo->setText(redo);
}

void Twnd_tn_Main::closeEvent(QCloseEvent *event) {
  // FormCloseQuery: an error in the prompt keeps the window open.
  bool canClose = false;
  Run([&] { canClose = QuerySave(); });
  if (!canClose) {
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void Twnd_tn_Main::FormClose() {
  // As in OpenFile, the views let go of the rows and images before the workspace releases them.
  // The page box's delegate is told last, once the scratch icon has changed.
  model_->SetRows({});
  pageBox_->clear();
  treeDelegate_->ClearPixmaps();
  history_.Clear();
  // The viewer is made on first use by showImage, so there may be none.
  if (viewer_)
    viewer_->close();
  ws_.Release();
  pageBox_->Delegate().IconChanged();
}

void Twnd_tn_Main::applyCaptionColours() {
  // The form's beige behind the window's own text colour; on a dark desktop
  // a dark beige, so the text stays legible.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, OnPalette(QColor(235, 234, 219), palette(), QPalette::WindowText));
  caption_->setPalette(pal);
}

void Twnd_tn_Main::changeEvent(QEvent *event) {
  QMainWindow::changeEvent(event);
  // The test of caption_ covers changes that arrive before buildViews has made the label. The new
  // palette is set on the label and not on the window, so it does not bring the window another
  // change.
  if ((event->type() == QEvent::PaletteChange ||
       event->type() == QEvent::ApplicationPaletteChange) &&
      caption_)
    applyCaptionColours();
}

// Leads to closeEvent, so the question about unsaved changes comes here too.
void Twnd_tn_Main::cmExit() { close(); }

void Twnd_tn_Main::cmAbout() {
  if (AboutHandler)
    AboutHandler();
}

void Twnd_tn_Main::dragEnterEvent(QDragEnterEvent *event) {
  // What the window's own views drag out is no file to add.
  if (event->mimeData()->hasUrls() && !event->source())
    event->acceptProposedAction();
}

void Twnd_tn_Main::dropEvent(QDropEvent *event) {
  // PNG images become images of the chosen icon, as Ins adds them; the
  // other files are added as "Add library or icon..." adds them.
  QStringList files, images;
  // Sorted by content: a PNG image named .ico still goes to the images. Addresses that are not
  // local files are passed over.
  for (const QUrl &url : event->mimeData()->urls())
    if (url.isLocalFile())
      (IsPngFile(url.toLocalFile()) ? images : files) << url.toLocalFile();
  if (files.isEmpty() && images.isEmpty())
    return;
  event->acceptProposedAction();
  Run([&] {
    // Before the files: adding them rebuilds the list, and no icon is
    // chosen afterwards.
    const bool chosen = FocusedRow() >= 0;
    if (chosen)
      for (const QString &image : images)
        addPage(image);
    if (!files.isEmpty()) {
      // Whatever happens, the last panel ends at "Ready" as after the dialog.
      const ScopeGuard ready([this] { setStatus(2, QStringLiteral("Ready")); });
      AddFiles(files);
    }
    // Stands after the block above, whose guard writes "Ready" on leaving and would overwrite this
    // message. Three images without a chosen icon give the first one's name "and 2 more images".
    if (!chosen && !images.isEmpty()) {
      const QString first = QFileInfo(images.first()).fileName();
      setStatus(2, images.size() == 1
                       ? QStringLiteral("No icon is chosen to add %1 to").arg(first)
                       : QStringLiteral("No icon is chosen to add %1 and %2 more images to")
                             .arg(first)
                             .arg(images.size() - 1));
    }
  });
}

// --- views -----------------------------------------------------------------

void Twnd_tn_Main::TreeHeaderClick(int column) {
  // A second click on the same column turns the order round; another column starts ascending.
  // Column 1 clicked twice is descending, and column 2 clicked next is ascending.
  if (column == sortColumn_) {
    sortDirection_ =
        sortDirection_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  } else {
    sortDirection_ = Qt::AscendingOrder;
    sortColumn_ = column;
  }
  model_->SortRows(sortColumn_, sortDirection_);
  tree_->header()->setSortIndicator(sortColumn_, sortDirection_);
  tree_->viewport()->update();
}

void Twnd_tn_Main::TreeChange(int row) {
  pageBox_->clear();
  if (row < 0 || row >= model_->rowCount()) {
    // The line about the row chosen before goes with it.
    if (originShown_)
      setStatus(2, QString());
    return;
  }
  // Rows follow the sorting, so a row number is no position in the set; the row's IconIndex is.
  const int iconIndex = model_->Row(row).IconIndex;
  assignScratch(iconIndex);
  setStatus(2, IconOriginLine(*ws_.WorkSet().Icons().Objects(iconIndex)));
  originShown_ = true;
  // Held back while the items go in, so that the list paints once; the guard switches painting on
  // again even if something throws.
  pageBox_->setUpdatesEnabled(false);
  const ScopeGuard endUpdate([box = pageBox_] { box->setUpdatesEnabled(true); });
  const TIconImageList &images = ws_.ScratchIcon().Images();
  // One item per image in the icon's own order, so an item's index is also the image's index.
  // cmDeletePage, cmSavePage and showImage rely on this when they pass ItemIndex on.
  for (std::uint16_t i = 0; i < images.Count(); ++i) {
    const TIconImage *image = images.Get(i);
    pageBox_->addItem(QStringLiteral("%1 x %2 - %3bit")
                          .arg(image->ShownWidth())
                          .arg(image->ShownHeight())
                          .arg(image->ShownBitCount()));
  }
}

int Twnd_tn_Main::FindNode(int iconIndex) const { return model_->FindNode(iconIndex); }

void Twnd_tn_Main::odPreview(const QString &fileName, const QString &ext,
                             QStringList &lines) const {
  // A plain search in the pattern string: "dll" is found, "ico" is not, so an icon file gets no
  // lines here.
  if (!kLibraryPatterns.contains(ext, Qt::CaseSensitive))
    return;
  const std::string path = Path8(fileName);
  const unsigned count = ExtractIconCount(path);
  TVersionInfo info;
  GetFileVerInfo(path, info); // no version information: an empty description
  lines << QStringLiteral("Description: %1").arg(Text8(info.FileDescription)) << QString()
        << QStringLiteral("Icon count: %1").arg(count);
}

// --- commands --------------------------------------------------------------

void Twnd_tn_Main::assignScratch(int iconIndex) {
  ws_.AssignScratch(iconIndex);
  pageBox_->Delegate().IconChanged(); // the scratch icon's images are new objects now
}

void Twnd_tn_Main::updateFocusedSummary() {
  // Both callers have checked that there is a current row; -1 must not get here. One row is
  // replaced instead of the whole list, so the selection stays, and TreeChange then reloads the
  // scratch icon and its images.
  const int row = FocusedRow();
  treeDelegate_->ClearPixmaps();
  model_->UpdateRow(row, ws_.SummaryRow(model_->Row(row).IconIndex));
  tree_->viewport()->update();
  TreeChange(row);
}

void Twnd_tn_Main::cmOpen() {
  // od is shared with cmAddFile and cmAddPage, which leave their own title and filters in it, so
  // each command sets them anew before it shows the dialog.
  od.Title = QStringLiteral("Open");
  od.Filters = kOpenFilters;
  od.FilterIndex = 1;
  // Asked before the file is picked: Cancel here ends the command without the open dialog
  // appearing.
  if (!QuerySave())
    return;
  if (dialogs_->ExecuteFile(this, od))
    OpenFile(od.FileName);
}

void Twnd_tn_Main::AddFiles(const QStringList &files) {
  THourglass hourglass;
  // One step for Undo, also when a file fails: what the files before it
  // added is taken back with it.
  history_.AddIcons(ws_, [&] {
    for (const QString &path : files) {
      setStatus(2, QStringLiteral("Loading file: %1").arg(path));
      LoadFile(path);
    }
    ws_.SetModified(true);
  });
  // Stays until the caller's guard, in cmAddFile or dropEvent, puts "Ready" in its place.
  setStatus(2, QStringLiteral("Finalizing..."));
  RefreshList();
}

void Twnd_tn_Main::cmAddFile() {
  od.Title = QStringLiteral("Add library or icon");
  od.MultiSelect = true;
  od.Filters = kOpenFilters;
  od.FilterIndex = 1;
  // Also when loading fails: the dialog must not stay in multiple selection.
  const ScopeGuard restore([this] {
    od.MultiSelect = false;
    setStatus(2, QStringLiteral("Ready"));
  });
  if (dialogs_->ExecuteFile(this, od))
    AddFiles(od.Files);
}

void Twnd_tn_Main::cmAddPage() {
  od.Title = QStringLiteral("Add icon image");
  od.Filters = kImageFilters;
  od.FilterIndex = 1;
  // The row is not tested here: the action is enabled only with a current row, and addPage tests
  // again before it reads the file.
  if (!dialogs_->ExecuteFile(this, od))
    return;
  addPage(od.FileName);
}

void Twnd_tn_Main::addPage(const QString &fileName) {
  const int row = FocusedRow();
  if (row < 0)
    return;
  const int iconIndex = model_->Row(row).IconIndex;
  std::string warning;
  // Read in full before the history is touched, so a file that fails to load changes nothing and
  // leaves no step for Undo.
  std::unique_ptr<TIconImage> image = LoadImageFromFile(Path8(fileName), &warning);
  history_.AddPage(ws_, iconIndex, std::move(image));
  pageBox_->Delegate().IconChanged(); // the scratch icon's images are replaced
  // Must come before the warning: TreeChange, called from it, writes the icon's origin into the
  // third panel and would wipe the warning out.
  updateFocusedSummary();
  // The image is added as it is; readers of the icon may not take it.
  if (!warning.empty())
    setStatus(2, fileName + QStringLiteral(": ") + QString::fromStdString(warning));
}

void Twnd_tn_Main::cmDeleteIcon() {
  if (dialogs_->Confirm(this, QStringLiteral("Delete selected icon from library?"), false) !=
      TModalResult::Yes)
    return;
  const int row = FocusedRow();
  if (row < 0)
    return;
  history_.DeleteIcon(ws_, model_->Row(row).IconIndex);
  RefreshList();
  // RefreshList has left nothing selected, so the row now showing the index the workspace reports
  // is chosen; a negative result, as with an empty list, chooses none. Setting the current index
  // raises selectionChanged, which calls TreeChange.
  const int next = FindNode(ws_.DeletedIndex());
  if (next >= 0)
    tree_->selectionModel()->setCurrentIndex(
        model_->index(next, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void Twnd_tn_Main::cmDeletePage() {
  if (dialogs_->Confirm(this, QStringLiteral("Delete selected page from icon?"), false) !=
      TModalResult::Yes)
    return;
  const int row = FocusedRow();
  const int page = pageBox_->ItemIndex();
  if (row < 0 || page < 0)
    return;
  // The row's IconIndex names the icon and the item's index the image; page was tested for
  // negative values above, so the cast does not wrap.
  history_.DeletePage(ws_, model_->Row(row).IconIndex, static_cast<std::uint16_t>(page));
  pageBox_->Delegate().IconChanged(); // the scratch icon's images are replaced
  updateFocusedSummary();
}

void Twnd_tn_Main::cmUndo() { showChange(history_.Undo(ws_)); }

void Twnd_tn_Main::cmRedo() { showChange(history_.Redo(ws_)); }

void Twnd_tn_Main::focusRow(int row) {
  if (row < 0)
    return;
  // For a row not yet selected this already brings TreeChange by way of selectionChanged. The call
  // below is for a row that was selected before and whose icon has changed, where no signal comes.
  tree_->selectionModel()->setCurrentIndex(
      model_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  TreeChange(row); // also when the row was selected already
}

void Twnd_tn_Main::showChange(const std::optional<TEditHistory::TChange> &change) {
  if (!change)
    return;
  // Changes to a single icon's images leave the number of icons as it was, so one row is enough.
  // The other kinds add or remove icons and need the list rebuilt below.
  if (change->Kind == TEditKind::AddPage || change->Kind == TEditKind::DeletePage) {
    // One icon's images: its row changes in place, as the command changed it.
    const int row = FindNode(change->IconIndex);
    treeDelegate_->ClearPixmaps();
    if (row >= 0)
      model_->UpdateRow(row, ws_.SummaryRow(change->IconIndex));
    tree_->viewport()->update();
    focusRow(row);
    return;
  }
  RefreshList();
  if (change->IconIndex >= 0)
    focusRow(FindNode(change->IconIndex));
}

void Twnd_tn_Main::cmActualSize() {
  // Only an icon chosen: its largest image, the one worth seeing whole.
  const int index = pageBox_->ItemIndex();
  // A negative result, from an icon without images, is caught by showImage.
  showImage(index >= 0 ? index : LargestImageIndex(ws_.ScratchIcon().Images()));
}

void Twnd_tn_Main::showImage(int index) {
  const int row = FocusedRow();
  // A negative index must not reach the cast, where -1 would turn into 65535.
  const TIconImage *image =
      index >= 0 ? ws_.ScratchIcon().Images().Get(static_cast<std::uint16_t>(index)) : nullptr;
  if (row < 0 || !image)
    return;
  // One viewer, made on first use and then reused with each new image. It keeps its own copy, so
  // it can go on showing an image after TreeChange has replaced the scratch icon's.
  if (!viewer_)
    viewer_ = new TImageViewer(this);
  // Named as "Save icon image..." proposes.
  viewer_->ShowImage(*image,
                     QStringLiteral("%1_%2")
                         .arg(Text8(ws_.WorkSet().Icons().Strings(model_->Row(row).IconIndex)))
                         .arg(index));
  viewer_->show();
  viewer_->raise();
  viewer_->activateWindow();
}

void Twnd_tn_Main::cmCopy() {
  const int row = FocusedRow();
  if (row < 0)
    return;
  // A chosen image is copied alone; with none chosen the whole icon is copied. The clipboard takes
  // over the released data, and when there is none it keeps what it had.
  const int page = pageBox_->ItemIndex();
  std::unique_ptr<QMimeData> mime =
      page >= 0 ? transfer_.ImageData(page) : transfer_.IconData(model_->Row(row));
  if (mime)
    QGuiApplication::clipboard()->setMimeData(mime.release());
}

void Twnd_tn_Main::cmDeleteAll() {
  if (dialogs_->Confirm(this, QStringLiteral("Delete all icons?"), false) != TModalResult::Yes)
    return;
  history_.DeleteAll(ws_);
  RefreshList(); // empties the list, the page box and both caches
}

std::unique_ptr<QMimeData> Twnd_tn_Main::PageBoxDragItem(int index) {
  std::unique_ptr<QMimeData> dragged;
  // Through Run, so the data is taken from a set whose copies are finished. Without a current row,
  // or after an error, the result stays null.
  Run([&] {
    const int row = FocusedRow();
    if (row >= 0)
      dragged = transfer_.ImageDrag(model_->Row(row), index);
  });
  return dragged;
}

std::unique_ptr<QMimeData> Twnd_tn_Main::TreeDragNode(int row) {
  std::unique_ptr<QMimeData> dragged;
  Run([&] {
    // The row comes with the drag and need not be the current one, so it is checked against the
    // model here.
    if (row >= 0 && row < model_->rowCount())
      dragged = transfer_.IconDrag(model_->Row(row));
  });
  return dragged;
}

bool Twnd_tn_Main::QuerySave() {
  // True means the caller may go on and drop the set, false that it must stop. An unmodified set
  // asks nothing.
  if (!ws_.Modified())
    return true;
  switch (dialogs_->Confirm(this, QStringLiteral("Save changes?"), true)) {
  case TModalResult::Yes:
    // Cancelling the save dialog after Yes keeps the changes and the
    // window: going on would throw away what the user asked to save.
    cmSaveLib();
    // cmSaveLib clears the mark only after the file is written, so a mark still set means the save
    // was cancelled. If writing throws, nothing is returned, and canClose in closeEvent stays
    // false.
    return !ws_.Modified();
  case TModalResult::No:
    return true;
  case TModalResult::Cancel:
    break;
  }
  return false;
}

void Twnd_tn_Main::cmSaveLib() {
  sd.FilterIndex = 2;
  if (!dialogs_->ExecuteFile(this, sd))
    return;
  // The target name is applied here to the dialog's result, so "tools.ico" is written as
  // "tools.icl".
  sd.FileName = sd.TargetName(sd.FileName, sd.FilterIndex);
  ws_.WorkSet().SaveToFile(Path8(sd.FileName));
  // After the write and not before: if SaveToFile throws, the set stays modified and the history
  // does not take this state for the saved one.
  ws_.SetModified(false);
  history_.MarkSaved();
}

void Twnd_tn_Main::cmSaveIcon() {
  const int row = FocusedRow();
  if (row < 0)
    return;
  const int iconIndex = model_->Row(row).IconIndex;
  // spd is shared with cmSavePage, so title, name and target rule are set anew before each use.
  spd.Title = QStringLiteral("Save icon");
  spd.FilterIndex = kIconsFilter;
  spd.FileName = Text8(ws_.WorkSet().Icons().Strings(iconIndex));
  // An icon is always written as .ico, whatever filter was picked.
  spd.TargetName = [](const QString &chosen, int) { return ChangeFileExt(chosen, ".ico"); };
  if (!dialogs_->ExecuteFile(this, spd))
    return;
  spd.FileName = spd.TargetName(spd.FileName, spd.FilterIndex);
  // The scratch icon is filled again from the set, so the file gets the icon of the row read
  // above.
  assignScratch(iconIndex);
  ws_.ScratchIcon().SaveToFile(Path8(spd.FileName));
}

void Twnd_tn_Main::cmSavePage() {
  const int row = FocusedRow();
  const int index = pageBox_->ItemIndex();
  if (row < 0 || index < 0)
    return;
  const int iconIndex = model_->Row(row).IconIndex;
  // The second image of an icon named "Folder" is proposed as "Folder_1", since the index counts
  // from 0.
  spd.FileName =
      QStringLiteral("%1_%2").arg(Text8(ws_.WorkSet().Icons().Strings(iconIndex))).arg(index);
  spd.Title = QStringLiteral("Save icon image");
  spd.TargetName = ImageTargetName;
  if (!dialogs_->ExecuteFile(this, spd))
    return;
  // Before the image is fetched: assigning replaces the scratch icon's images, so a pointer taken
  // earlier would no longer be valid.
  assignScratch(iconIndex);
  const TIconImage *image = ws_.ScratchIcon().Images().Get(static_cast<std::uint16_t>(index));
  if (!image)
    return;
  // The kind is read from the finished file name, after the target rule has had its say, and not
  // from the filter directly. The name is stored in spd only once the colour question has been
  // passed.
  const QString fileName = spd.TargetName(spd.FileName, spd.FilterIndex);
  const TImageFileKind kind = ImageFileKindOf(fileName);
  if (kind == TImageFileKind::Bitmap && !dialogs_->ExecuteColor(this, cd))
    return; // no colour, no bitmap
  spd.FileName = fileName;
  switch (kind) {
  case TImageFileKind::Bitmap:
    SaveImageAsBitmap(*image, cd.Color, Path8(fileName));
    break;
  case TImageFileKind::Png:
    SaveImageAsPng(*image, Path8(fileName));
    break;
  case TImageFileKind::Icon:
    SaveImageAsIcon(*image, Path8(fileName));
    break;
  }
}

void Twnd_tn_Main::cmSaveAll() {
  QString folder;
  // Cancelling either this or the prefix question ends the command before anything is written.
  if (!dialogs_->BrowseFolder(this, QStringLiteral("Save all icons into folder"), folder))
    return;
  QString prefix;
  if (!dialogs_->InputQuery(this, QStringLiteral("Save all icons"),
                            QStringLiteral("Filename prefix (use icon name if empty):"), prefix))
    return;
  const TIconList &icons = ws_.WorkSet().Icons();
  const std::string dir = Path8(folder);
  // One question for the whole folder, before anything is written.
  const std::size_t replaced =
      ExistingFiles(dir, SaveAllFileNames(icons, prefix.toStdString(), TSaveFolder(dir).NameMax()));
  if (replaced > 0 &&
      dialogs_->Confirm(
          this,
          replaced == 1 ? QStringLiteral("1 file in %1 will be replaced. Replace it?").arg(folder)
                        : QStringLiteral("%1 files in %2 will be replaced. Replace them?")
                              .arg(replaced)
                              .arg(folder),
          false) != TModalResult::Yes)
    return;
  std::size_t written = 0;
  {
    // The inner block ends the hourglass and puts "Ready" back before the message box below opens.
    // If saving throws, both still happen, but no count is reported.
    THourglass hourglass;
    const ScopeGuard ready([this] { setStatus(2, QStringLiteral("Ready")); });
    written = SaveAllIcons(icons, dir, prefix.toStdString(), [this](int i) {
      setStatus(2, QStringLiteral("Saving icons: %1").arg(i));
    });
  }
  dialogs_->Inform(this, QStringLiteral("Save all icons"),
                   written == 1
                       ? QStringLiteral("1 file written to %1.").arg(folder)
                       : QStringLiteral("%1 files written to %2.").arg(written).arg(folder));
}

void Twnd_tn_Main::cmSaveIntoModule() {
  const int row = FocusedRow();
  if (row >= 0)
    saveIntoModule_.Run(this, *dialogs_,
                        *ws_.WorkSet().Icons().Objects(model_->Row(row).IconIndex));
}

} // namespace tn
