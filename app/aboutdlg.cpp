/*
 * Builds, fills and shows a modal about dialog whose controls sit at fixed pixel positions. The
 * constructor creates the widget tree with English starting texts, CreateAboutBox overwrites them
 * with values read from a TAboutSource, and ShowAboutBox looks for an owner, runs the dialog and
 * destroys it. An event filter on three labels turns their mouse events into the two links and the
 * dragging of the window. The filling steps depend on their order, because later ones replace or
 * extend text that earlier ones wrote.
 */
#include "app/aboutdlg.h"

#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QUrl>
#include <QWindow>

#include "app/aboutsettings.h"
#include "app/palettecolours.h"
#include "io/text.h"
#include "sysinfo/aboutinfo.h"

// The pictures are compiled into a static library, whose resource
// registration the linker would drop unless something refers to it.
static void InitAboutResources() {
  // The function stands outside namespace tn because Q_INIT_RESOURCE declares the resource
  // initialiser where it is used, and inside a namespace that declaration would name a different
  // function. The static makes the registration run once, however many dialogs are built.
  static const bool done = [] {
    Q_INIT_RESOURCE(about);
    return true;
  }();
  (void)done;
}

namespace tn {

namespace {

constexpr int kClientWidth = 412;
constexpr int kClientHeight = 326;
// The body panel gets the remaining 326 - 73 = 253 pixels, and its controls count their y from
// that edge, not from the top of the window.
constexpr int kHeaderHeight = 73;
const QColor kHeaderColour(98, 134, 225);
const QColor kCommentColour(0, 0, 128); // navy

// The language texts, one row per string resource.
struct TAboutTextRow {
  int Id;
  const char16_t *Text;
};
// The numbers are not one ascending run: the Czech texts are 65294 and 65295, then 65264 to 65266.
// AboutText therefore compares ids row by row and cannot compute an offset.
constexpr TAboutTextRow kAboutTexts[] = {
    {65289, u"About..."},
    {65290, u"Version"},
    {65291, u"Build"},
    {65292, u"This piece of software is FREEWARE. Use it on your own risk."},
    {65293, u"Memory"},
    {65294, u"O programu..."},
    {65295, u"Verze"},
    {65264, u"Sestavení"},
    {65265, u"Tato aplikace je FREEWARE. Použití na vlastní riziko."},
    {65266, u"Paměť"},
};

// The resource numbers of one language's texts.
struct TAboutLanguage {
  // Comment comes second here although its text is not second in the table, so a new row must
  // follow this order and not the order of the numbers.
  int Caption, Comment, VersionWord, BuildWord, MemoryWord;
};
// A row's position is the language number passed to CreateAboutBox, which indexes this array after
// admitting 0 and 1. A further language needs that check widened too.
constexpr TAboutLanguage kLanguages[] = {
    {65289, 65292, 65290, 65291, 65293}, // 0: English
    {65294, 65265, 65295, 65264, 65266}, // 1: Czech
};

// The old dialog fonts are bitmap fonts sized in pixels; these stand in for
// them with faces of similar width, whichever the machine has.
QFont DialogFont(int pixelSize, bool bold = false) {
  QFont f;
  // Qt takes the first family in the list that is installed; the style hint matters when none of
  // them is.
  f.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Microsoft Sans Serif"),
                 QStringLiteral("Nimbus Sans"), QStringLiteral("Liberation Sans"),
                 QStringLiteral("Arial"), QStringLiteral("Helvetica"),
                 QStringLiteral("DejaVu Sans")});
  f.setStyleHint(QFont::SansSerif);
  // Pixels and not points, since the controls have fixed pixel places: a point size would grow
  // with the screen's dpi and overrun them.
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  return f;
}

QFont SmallFont(int pixelSize) {
  QFont f;
  f.setFamilies({QStringLiteral("Small Fonts"), QStringLiteral("Nimbus Sans Narrow"),
                 QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial Narrow"),
                 QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans")});
  f.setStyleHint(QFont::SansSerif);
  f.setPixelSize(pixelSize);
  return f;
}

// A bevel drawn as its top line only: a shadow line over a highlight line.
class TBevelLine final : public QWidget {
public:
  explicit TBevelLine(QWidget *parent) : QWidget(parent) {}

protected:
  void paintEvent(QPaintEvent *) override {
    QPainter p(this);
    p.setPen(palette().color(QPalette::Dark));
    // Both end points are drawn, hence width() - 1. The two lines at y 0 and 1 fill the height of
    // 2 that MakeBevel gives the widget.
    p.drawLine(0, 0, width() - 1, 0);
    p.setPen(palette().color(QPalette::Light));
    p.drawLine(0, 1, width() - 1, 1);
  }
};

QLabel *MakeLabel(QWidget *parent, const char *name, int x, int y, const QColor &colour) {
  auto *l = new QLabel(parent);
  l->setObjectName(QString::fromLatin1(name));
  // Left to itself QLabel guesses the format, and a version field or comment that looks like HTML
  // would be rendered as markup.
  l->setTextFormat(Qt::PlainText);
  QPalette pal = l->palette();
  pal.setColor(QPalette::WindowText, colour);
  l->setPalette(pal);
  l->move(x, y);
  return l;
}

QWidget *MakeBevel(QWidget *parent, const char *name, int x, int y, int w) {
  auto *b = new TBevelLine(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(x, y, w, 2);
  return b;
}

// The logo with its bottom-left colour made transparent, fitted into the
// control's box keeping its proportions.
QPixmap LogoPixmap(const QSize &box) {
  QImage img(QStringLiteral(":/about/logo.bmp"));
  if (img.isNull())
    return {};
  // pixel() gives the colour as RGB whatever the bitmap's format, so the key can be taken before
  // the conversion below. The conversion itself is what lets a scan line be read as one QRgb per
  // pixel.
  const QRgb key = img.pixel(0, img.height() - 1);
  img = img.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < img.height(); ++y) {
    auto *line = reinterpret_cast<QRgb *>(img.scanLine(y));
    // Alpha is masked off so that the colour alone decides. A match becomes transparent wherever
    // it lies, also inside the drawing, not just in the area joined to the corner.
    for (int x = 0; x < img.width(); ++x)
      if ((line[x] & 0xFFFFFFu) == (key & 0xFFFFFFu))
        line[x] = 0;
  }
  // Scaling has to come after the keying: smooth scaling blends edge pixels with the background,
  // and the blends would no longer equal the key. A 200 x 50 picture in the 76 x 38 box becomes 76
  // x 19.
  return QPixmap::fromImage(img.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

} // namespace

QString AboutText(int id) {
  for (const auto &row : kAboutTexts)
    if (row.Id == id)
      return QString::fromUtf16(row.Text);
  return {};
}

QString AboutCpuText(const TAboutProcessor &cpu) {
  // One rule for the line, shared with the command-line report.
  TAboutSystemInfo info;
  // Only these five fields are set; the rest of info keeps its defaults. The strings go over as
  // UTF-8 and come back the same way.
  info.NameString = cpu.NameString.toStdString();
  info.VendorIndex = cpu.VendorIndex;
  info.VendorString = cpu.VendorString.toStdString();
  info.FriendlyName = cpu.FriendlyName.toStdString();
  info.Frequency = cpu.Frequency;
  return QString::fromStdString(AboutCPULine(info));
}

QString AboutMemoryText(const QString &word, std::int64_t totalBytes, const QLocale &locale) {
  // Whole kilobytes, halves away from zero, in groups of three digits with the
  // user's separator, as the old number format writes them: the locale's own
  // grouping rules (2,46,80,644; 4096 left whole) are not that format's.
  return QString::fromStdString(
      AboutMemoryLine(word.toStdString(), totalBytes, locale.groupSeparator().toStdString()));
}

bool SameTextAscii(const QString &a, const QString &b) {
  // Wrapping the UTF-16 units in string views makes the call below choose the string-view
  // overload; passing the QStrings on would call this function again without end.
  auto view = [](const QString &s) {
    return std::u16string_view(reinterpret_cast<const char16_t *>(s.utf16()),
                               static_cast<std::size_t>(s.size()));
  };
  return SameTextAscii(view(a), view(b));
}

TdlgAbout::TdlgAbout(QWidget *owner) : QDialog(owner) {
  InitAboutResources();
  setObjectName(QStringLiteral("dlgAbout"));
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setWindowTitle(AboutText(65289));
  // The child controls inherit this font; lproduct and lCopy set their own.
  setFont(DialogFont(11));
  setFixedSize(kClientWidth, kClientHeight);

  Desktop = new QWidget(this);
  Desktop->setObjectName(QStringLiteral("Desktop"));
  Desktop->setGeometry(0, 0, kClientWidth, kClientHeight);

  Panel4 = new QWidget(Desktop);
  Panel4->setObjectName(QStringLiteral("Panel4"));
  Panel4->setGeometry(0, 0, kClientWidth, kHeaderHeight);
  // A plain child QWidget paints no background by itself, so without this the header colour set
  // below would not show.
  Panel4->setAutoFillBackground(true);
  QPalette header = Panel4->palette();
  header.setColor(QPalette::Window, kHeaderColour);
  Panel4->setPalette(header);

  Icon = new QLabel(Panel4);
  Icon->setObjectName(QStringLiteral("Icon"));
  Icon->setGeometry(20, 10, 32, 32);
  Icon->setAlignment(Qt::AlignCenter);

  lproduct = MakeLabel(Panel4, "lproduct", 58, 15, Qt::white);
  lproduct->setFont(DialogFont(19, true));
  // This box is fixed: CreateAboutBox sets the product name with setText and not SetLabelText, so
  // a long name is cut and does not widen the label. lCopy works the same way.
  lproduct->resize(134, 24);
  lproduct->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

  lCopy = MakeLabel(Panel4, "lCopy", 7, 56, Qt::white);
  lCopy->setFont(SmallFont(9));
  lCopy->resize(152, 11);
  lCopy->setCursor(Qt::PointingHandCursor);
  // QLabel has no clicked signal, so clicks and hovering are picked up in eventFilter.
  lCopy->installEventFilter(this);

  Image1 = new QLabel(Panel4);
  Image1->setObjectName(QStringLiteral("Image1"));
  Image1->setGeometry(336, 34, 76, 38);
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setCursor(Qt::PointingHandCursor);
  // Must follow setGeometry, because the label's size is the box the logo is fitted into.
  Image1->setPixmap(LogoPixmap(Image1->size()));
  Image1->installEventFilter(this);

  Panel2 = new QWidget(Desktop);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  Panel2->setGeometry(0, kHeaderHeight, kClientWidth, kClientHeight - kHeaderHeight);

  Bevel2 = MakeBevel(Panel2, "Bevel2", 0, 0, kClientWidth);
  // The body's black and navy are fixed colours on the window's own colour:
  // on a dark desktop they turn light (OnPalette). lCopy1 has the window's
  // text colour.
  const QColor black = OnPalette(Qt::black, palette(), QPalette::Window);
  lDesc = MakeLabel(Panel2, "lDesc", 30, 19, black);
  SetLabelText(lDesc, QStringLiteral("Application Description"));
  lVer = MakeLabel(Panel2, "lVer", 30, 37, black);
  SetLabelText(lVer, AboutText(65290));
  lVer->installEventFilter(this);
  lCopy1 = MakeLabel(Panel2, "lCopy1", 30, 56, palette().color(QPalette::WindowText));
  Bevel3 = MakeBevel(Panel2, "Bevel3", 11, 80, 390);
  lComment =
      MakeLabel(Panel2, "lComment", 30, 90, OnPalette(kCommentColour, palette(), QPalette::Window));
  // Word wrap makes SetLabelText leave the size alone, so the comment stays within this box
  // between the two bevels.
  lComment->resize(355, 52);
  lComment->setWordWrap(true);
  lComment->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  lComment->setText(AboutText(65292));
  Bevel1 = MakeBevel(Panel2, "Bevel1", 11, 156, 390);
  lOS = MakeLabel(Panel2, "lOS", 30, 164, black);
  lCPU = MakeLabel(Panel2, "lCPU", 30, 182, black);
  lMem = MakeLabel(Panel2, "lMem", 30, 200, black);
  SetLabelText(lMem, AboutText(65293));

  Button1 = new QPushButton(QStringLiteral("OK"), Panel2);
  Button1->setObjectName(QStringLiteral("Button1"));
  Button1->setGeometry(329, 217, 75, 25);
  // Enter presses the default button; Esc is led to the same button in keyPressEvent.
  Button1->setDefault(true);
  Button1->setCursor(Qt::PointingHandCursor);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);

  // Needs Icon with its geometry set, as it asks for a pixmap of the label's size.
  FormCreate();
  CentreOnScreen();
}

// The labels are in no layout, so nothing else would resize them: without adjustSize a longer text
// would be cut at the old width. Labels that wrap keep the box they were given.
void TdlgAbout::SetLabelText(QLabel *label, const QString &text) {
  label->setText(text);
  if (!label->wordWrap())
    label->adjustSize();
}

void TdlgAbout::FormCreate() {
  QIcon icon = QApplication::windowIcon();
  // The application's own icon goes first; the bundled picture serves when none has been set.
  if (icon.isNull())
    icon = QIcon(QStringLiteral(":/about/icon.png"));
  Icon->setPixmap(icon.pixmap(Icon->size()));
}

void TdlgAbout::CentreOnScreen() {
  // With no screen at all the position is left as it is.
  const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
  if (!s)
    return;
  // The whole window, frame included, once the frame is known.
  const QRect g = s->geometry();
  // Before the window is shown its frame is unknown and this is the client size, 412 x 326: on a
  // 1920 x 1080 screen at the origin that gives (754, 377). A frame making it 414 x 356 moves it
  // to (753, 362), which is why showEvent centres again. The screen's own x and y are added
  // because a second screen need not start at 0.
  const QSize outer = frameGeometry().size();
  move(g.x() + (g.width() - outer.width()) / 2, g.y() + (g.height() - outer.height()) / 2);
}

void TdlgAbout::showEvent(QShowEvent *event) {
  QDialog::showEvent(event);
  // Done for the first show only, so a dialog shown again stays where the user has put it.
  if (!centred_) {
    centred_ = true;
    CentreOnScreen();
  }
}

void TdlgAbout::RxLabelEnter(QLabel *sender) {
  QFont f = sender->font();
  f.setUnderline(true);
  sender->setFont(f);
}

void TdlgAbout::RxLabelLeave(QLabel *sender) {
  QFont f = sender->font();
  f.setUnderline(false);
  sender->setFont(f);
}

void TdlgAbout::cmEmail() {
  // Failures of the link are not reported.
  QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:") + about_settings::ContactEmail()));
}

void TdlgAbout::Image1Click() { QDesktopServices::openUrl(QUrl(about_settings::WebPage())); }

void TdlgAbout::cmMoveForm(Qt::MouseButton button, const QPoint &globalPos) {
  if (button != Qt::LeftButton)
    return;
  // Let the window manager move the window as a caption drag would; where it
  // cannot, follow the mouse ourselves until the button is released.
  if (QWindow *w = windowHandle(); w && w->startSystemMove())
    return;
  // From here eventFilter moves the window. moveOffset_ is the pointer's distance from the
  // window's corner: a press at (500, 400) on a window at (300, 250) stores (200, 150), and a
  // pointer at (520, 410) then puts the window at (320, 260).
  manualMove_ = true;
  // The press gives the label the mouse until release, so its moves arrive here.
  moveOffset_ = globalPos - pos();
}

bool TdlgAbout::eventFilter(QObject *watched, QEvent *event) {
  if (watched == lCopy) {
    switch (event->type()) {
    case QEvent::Enter:
      RxLabelEnter(lCopy);
      break;
    case QEvent::Leave:
      RxLabelLeave(lCopy);
      break;
    case QEvent::MouseButtonRelease:
      // The label holds the mouse from press to release, so a release can arrive with the pointer
      // elsewhere. The rectangle test lets the user slide off the link to call the click off.
      if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton &&
          lCopy->rect().contains(static_cast<QMouseEvent *>(event)->position().toPoint()))
        cmEmail();
      break;
    default:
      break;
    }
  } else if (watched == Image1) {
    if (event->type() == QEvent::MouseButtonRelease) {
      auto *me = static_cast<QMouseEvent *>(event);
      if (me->button() == Qt::LeftButton && Image1->rect().contains(me->position().toPoint()))
        Image1Click();
    }
  } else if (watched == lVer) {
    const QEvent::Type t = event->type();
    if (t == QEvent::MouseButtonPress || t == QEvent::MouseMove ||
        t == QEvent::MouseButtonRelease) {
      auto *me = static_cast<QMouseEvent *>(event);
      if (t == QEvent::MouseButtonPress) {
        // The press is consumed whichever button it was, although cmMoveForm acts on the left one
        // alone.
        cmMoveForm(me->button(), me->globalPosition().toPoint());
        return true;
      }
      // A move event names no button of its own, so the held ones are asked through buttons().
      // Without manualMove_ the event goes on to the base class, as when the window manager does
      // the moving.
      if (t == QEvent::MouseMove && manualMove_ && (me->buttons() & Qt::LeftButton)) {
        move(me->globalPosition().toPoint() - moveOffset_);
        return true;
      }
      if (t == QEvent::MouseButtonRelease && manualMove_ && me->button() == Qt::LeftButton) {
        // Releasing another button during the drag does not end it.
        manualMove_ = false;
        return true;
      }
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TdlgAbout::keyPressEvent(QKeyEvent *event) {
  // The OK button is also the cancel button: Esc presses it, so the dialog
  // closes with the same result as Enter.
  if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
    // QDialog's own handling of Esc would call reject(), and exec() would then return a different
    // result.
    Button1->click();
    return;
  }
  QDialog::keyPressEvent(event);
}

std::unique_ptr<TdlgAbout> CreateAboutBox(QWidget *parent, int language, const QString &comment,
                                          TAboutSource &source) {
  auto dlg = std::make_unique<TdlgAbout>(parent);

  // The source is read only while the dialog is being filled; the dialog keeps no reference to it.
  const TAboutVersion info = source.ReadVersionInfo();
  dlg->lproduct->setText(info.ProductName); // fixed size, not sized to its text
  // The case of A-Z is ignored in this comparison. The two-argument arg() below fills both places
  // in one pass, so a "%2" inside the company name is not taken for a placeholder.
  if (!SameTextAscii(info.ProductName, info.FileDescription))
    TdlgAbout::SetLabelText(dlg->lDesc,
                            QStringLiteral("%1 %2").arg(info.CompanyName, info.FileDescription));
  dlg->lCopy->setText(info.LegalCopyright);
  TdlgAbout::SetLabelText(dlg->lCopy1, info.LegalCopyright);

  // The processor is gathered here, before the dialog is shown, so the window appears after the
  // clock measurement has finished.
  TdlgAbout::SetLabelText(dlg->lCPU, AboutCpuText(source.ReadProcessor()));
  TdlgAbout::SetLabelText(dlg->lOS, QStringLiteral("OS: ") + source.OSFullName());

  // For another language number the constructor's English caption, comment and bare "Version" and
  // "Memory" stay, and the memory size is not asked for.
  if (language == 0 || language == 1) {
    const TAboutLanguage &texts = kLanguages[language];
    dlg->setWindowTitle(AboutText(texts.Caption));
    dlg->lComment->setText(AboutText(texts.Comment));
    // Major 2, Minor 1 and Build 345 give "Version 2.1 [Build: 345]"; Release is not shown.
    TdlgAbout::SetLabelText(dlg->lVer,
                            QStringLiteral("%1 %2.%3 [%4: %5]")
                                .arg(AboutText(texts.VersionWord), QString::number(info.Major),
                                     QString::number(info.Minor), AboutText(texts.BuildWord),
                                     QString::number(info.Build)));
    // 8589934592 bytes are 8388608 KB, shown as "Memory: 8,388,608 KB" where the separator is a
    // comma.
    TdlgAbout::SetLabelText(dlg->lMem, AboutMemoryText(AboutText(texts.MemoryWord),
                                                       source.TotalPhysMemory(), QLocale()));
  }
  // Extends the text already in the label, so it must come after the language block, which would
  // overwrite it.
  if (!info.Comments.isEmpty())
    TdlgAbout::SetLabelText(dlg->lVer, dlg->lVer->text() + QStringLiteral(" - ") + info.Comments);
  // The caller's comment wins over the language's text; an empty one leaves that text in place.
  if (!comment.isEmpty())
    dlg->lComment->setText(comment);
  return dlg;
}

void ShowAboutBox(QWidget *parent, int language, const QString &comment, TAboutSource &source) {
  // Owned by the main window when the caller names no owner.
  if (!parent)
    for (QWidget *w : QApplication::topLevelWidgets())
      if (qobject_cast<QMainWindow *>(w)) {
        // The first main window found is taken; if there is none, the dialog opens without an
        // owner.
        parent = w;
        break;
      }
  // exec() blocks until the dialog closes, and dlg is then destroyed here; its destructor also
  // takes it off the parent's list of children.
  const auto dlg = CreateAboutBox(parent, language, comment, source);
  dlg->exec();
}

void ShowAboutBox(QWidget *parent, int language, const QString &comment) {
  const auto source = MakeDefaultAboutSource();
  ShowAboutBox(parent, language, comment, *source);
}

} // namespace tn
