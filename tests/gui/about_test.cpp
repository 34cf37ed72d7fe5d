// The about box filled from recorded system figures.
#include <QApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include "app/aboutdlg.h"
#include "app/aboutsettings.h"
#include "fakeaboutsource.h"
#include "sysinfo/errorsink.h"

using namespace tn;
using tn::test::TFakeAboutSource;

namespace {

// Catches the URLs that the dialog hands to the desktop.
class TUrlCatcher final : public QObject {
  Q_OBJECT
public:
  // Holds the caught URLs in order of arrival, repeats included, so tests can check how many there
  // were.
  QList<QUrl> Urls;
public slots:
  void handle(const QUrl &url) { Urls << url; }
};

// Gives the top left corner of a widget in dialog coordinates, whatever panels lie in between.
QPoint InDialog(const TdlgAbout &dlg, const QWidget *w) { return w->mapTo(&dlg, QPoint(0, 0)); }

} // namespace

// Qt Test runs the private slots one by one, and a slot ending in _data supplies the rows for the
// slot of the same name without it. Most tests set figures in a TFakeAboutSource, build the dialog
// with CreateAboutBox and read its labels; the language argument is 0 for English and 1 for Czech.
// A failed QCOMPARE or QVERIFY leaves the slot at once, so shared state is generally put back
// before the comparisons.
class AboutTest final : public QObject {
  Q_OBJECT
private slots:
  // Runs once before the other slots. The memory line takes its group separator from the default
  // locale, so the commas expected below depend on this one.
  void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

  void englishTextsOfTheOwnVersion() {
    TFakeAboutSource src;
    const auto dlg = CreateAboutBox(nullptr, 0, QString(), src);
    QCOMPARE(dlg->windowTitle(), QStringLiteral("About..."));
    QCOMPARE(dlg->lproduct->text(), QStringLiteral("Tessellon"));
    QCOMPARE(dlg->lDesc->text(), QStringLiteral("Quenvik Icon extracting and managemet tool"));
    QCOMPARE(dlg->lVer->text(),
             QStringLiteral("Version 1.1 [Build: 2] - Win 9x, Me, NT4, 2K, XP compatible"));
    QCOMPARE(dlg->lCopy->text(), QStringLiteral("Copyright (c) Quenvik"));
    QCOMPARE(dlg->lCopy1->text(), QStringLiteral("Copyright (c) Quenvik"));
    QCOMPARE(dlg->lComment->text(),
             QStringLiteral("This piece of software is FREEWARE. Use it on your own risk."));
    QCOMPARE(dlg->lOS->text(), QStringLiteral("OS: Windows XP Service Pack 2"));
    QCOMPARE(dlg->lCPU->text(),
             QStringLiteral("CPU: Intel(R) Pentium(R) 4 CPU 2.40GHz - 2400 Mhz"));
    QCOMPARE(dlg->lMem->text(), QStringLiteral("Memory: 523,712 KB"));
  }

  // The language argument changes the caption, the freeware text, the version words and the memory
  // word. It does not change the grouping of digits: the comma stays because that follows the
  // locale.
  void czechTexts() {
    TFakeAboutSource src;
    const auto dlg = CreateAboutBox(nullptr, 1, QString(), src);
    QCOMPARE(dlg->windowTitle(), QStringLiteral("O programu..."));
    QCOMPARE(dlg->lComment->text(),
             QString::fromUtf8("Tato aplikace je FREEWARE. Použití na vlastní riziko."));
    QCOMPARE(dlg->lVer->text(),
             QString::fromUtf8("Verze 1.1 [Sestavení: 2] - Win 9x, Me, NT4, 2K, XP compatible"));
    QCOMPARE(dlg->lMem->text(), QString::fromUtf8("Paměť: 523,712 KB"));
    // The prefixes and the unit stay as they are in English.
    QCOMPARE(dlg->lOS->text(), QStringLiteral("OS: Windows XP Service Pack 2"));
    QCOMPARE(dlg->lCPU->text(),
             QStringLiteral("CPU: Intel(R) Pentium(R) 4 CPU 2.40GHz - 2400 Mhz"));
  }

  // The Czech numbers are not one unbroken run, since 65295 is followed by 65264. A Czech text
  // therefore cannot be found by adding a fixed offset to the English number. An unknown number
  // gives an empty string.
  void textsByResourceNumber_data() {
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::newRow("65289") << 65289 << QStringLiteral("About...");
    QTest::newRow("65290") << 65290 << QStringLiteral("Version");
    QTest::newRow("65291") << 65291 << QStringLiteral("Build");
    QTest::newRow("65292") << 65292
                           << QStringLiteral(
                                  "This piece of software is FREEWARE. Use it on your own risk.");
    QTest::newRow("65293") << 65293 << QStringLiteral("Memory");
    QTest::newRow("65294") << 65294 << QStringLiteral("O programu...");
    QTest::newRow("65295") << 65295 << QStringLiteral("Verze");
    QTest::newRow("65264") << 65264 << QString::fromUtf8("Sestavení");
    QTest::newRow("65265") << 65265
                           << QString::fromUtf8(
                                  "Tato aplikace je FREEWARE. Použití na vlastní riziko.");
    QTest::newRow("65266") << 65266 << QString::fromUtf8("Paměť");
    QTest::newRow("unknown") << 65000 << QString();
  }
  void textsByResourceNumber() {
    QFETCH(int, id);
    QFETCH(QString, text);
    QCOMPARE(AboutText(id), text);
  }

  // A name string that is not blank is shown as it is, with its leading blanks. Otherwise the line
  // is built from the vendor's short name, a blank and the friendly name. When the friendly name
  // is empty, that blank stays and meets the one before the dash, which gives two in a row.
  void cpuLine_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("vendorIndex");
    QTest::addColumn<QString>("vendorString");
    QTest::addColumn<QString>("friendly");
    QTest::addColumn<int>("mhz");
    QTest::addColumn<QString>("line");
    QTest::newRow("name string") << QStringLiteral("AMD Athlon(tm) XP 2000+") << 2
                                 << QStringLiteral("AuthenticAMD") << QStringLiteral("Athlon XP")
                                 << 1666
                                 << QStringLiteral("CPU: AMD Athlon(tm) XP 2000+ - 1666 Mhz");
    QTest::newRow("leading blanks kept")
        << QStringLiteral("              Intel(R) Pentium(R) 4 CPU 2.40GHz") << 1
        << QStringLiteral("GenuineIntel") << QStringLiteral("Pentium 4") << 2400
        << QStringLiteral("CPU:               Intel(R) Pentium(R) 4 CPU 2.40GHz - 2400 Mhz");
    QTest::newRow("blank name: vendor and friendly name")
        << QStringLiteral("      ") << 1 << QStringLiteral("GenuineIntel")
        << QStringLiteral("Pentium III") << 800
        << QStringLiteral("CPU: Intel Pentium III - 800 Mhz");
    QTest::newRow("blank name, no friendly name: two blanks")
        << QStringLiteral("   ") << 3 << QStringLiteral("CyrixInstead") << QString() << 133
        << QStringLiteral("CPU: Cyrix  - 133 Mhz");
    QTest::newRow("empty name") << QString() << 10 << QStringLiteral("Geode by NSC")
                                << QStringLiteral("Geode") << 266
                                << QStringLiteral("CPU: NSC Geode - 266 Mhz");
    QTest::newRow("short names of rows with eleven characters")
        << QString() << 9 << QStringLiteral("SiS SiS SiS") << QString() << 200
        << QStringLiteral("CPU: SiS  - 200 Mhz");
    // Index 0 stands for a vendor the table does not have, so the vendor string itself takes the
    // place of the short name.
    QTest::newRow("vendor outside the table shows its own text")
        << QString() << 0 << QStringLiteral("HygonGenuine") << QString() << 2000
        << QStringLiteral("CPU: HygonGenuine  - 2000 Mhz");
    // Chained calls of QString::arg would treat "%1" and "%2" inside an inserted name as places to
    // fill. The line has to come out with these marks untouched.
    QTest::newRow("percent signs stay text")
        << QStringLiteral("Odd %2 %1 %s chip") << 2 << QStringLiteral("AuthenticAMD") << QString()
        << 100 << QStringLiteral("CPU: Odd %2 %1 %s chip - 100 Mhz");
  }
  void cpuLine() {
    QFETCH(QString, name);
    QFETCH(int, vendorIndex);
    QFETCH(QString, vendorString);
    QFETCH(QString, friendly);
    QFETCH(int, mhz);
    QFETCH(QString, line);
    // Only the processor figures are replaced; the rest of the fake source keeps its initial
    // values, which this test does not read.
    TFakeAboutSource src;
    src.Processor.NameString = name;
    src.Processor.VendorIndex = vendorIndex;
    src.Processor.VendorString = vendorString;
    src.Processor.FriendlyName = friendly;
    src.Processor.Frequency = mhz;
    const auto dlg = CreateAboutBox(nullptr, 0, QString(), src);
    QCOMPARE(dlg->lCPU->text(), line);
  }

  // The description is shown only when it says something other than the product name. If the two
  // are equal, with just A to Z compared without case, the label keeps the text it was designed
  // with. Two empty names count as equal.
  void equalNamesKeepTheDesignText_data() {
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("desc");
    QTest::newRow("same") << QStringLiteral("Tessellon") << QStringLiteral("Tessellon")
                          << QStringLiteral("Application Description");
    QTest::newRow("case of A-Z differs")
        << QStringLiteral("TesSellon") << QStringLiteral("tESSELLON")
        << QStringLiteral("Application Description");
    QTest::newRow("both empty") << QString() << QString()
                                << QStringLiteral("Application Description");
    // Only A-Z fold: letters beyond them differing in case make the names differ.
    QTest::newRow("accented letters differ")
        << QString::fromUtf8("Čára") << QString::fromUtf8("čára")
        << QString::fromUtf8("Quenvik čára");
    QTest::newRow("different") << QStringLiteral("Tessellon") << QStringLiteral("Icon tool")
                               << QStringLiteral("Quenvik Icon tool");
  }
  void equalNamesKeepTheDesignText() {
    QFETCH(QString, product);
    QFETCH(QString, description);
    QFETCH(QString, desc);
    TFakeAboutSource src;
    src.Version.ProductName = product;
    src.Version.FileDescription = description;
    const auto dlg = CreateAboutBox(nullptr, 0, QString(), src);
    QCOMPARE(dlg->lDesc->text(), desc);
    // The product label shows the name exactly as given, so case folding serves the comparison
    // only.
    QCOMPARE(dlg->lproduct->text(), product);
  }

  // Without a comment the separating " - " goes too, and the line ends at the closing bracket in
  // both languages.
  void emptyCommentsLeaveNoSuffix() {
    TFakeAboutSource src;
    src.Version.Comments.clear();
    const auto en = CreateAboutBox(nullptr, 0, QString(), src);
    QCOMPARE(en->lVer->text(), QStringLiteral("Version 1.1 [Build: 2]"));
    const auto cz = CreateAboutBox(nullptr, 1, QString(), src);
    QCOMPARE(cz->lVer->text(), QString::fromUtf8("Verze 1.1 [Sestavení: 2]"));
  }

  // A comment passed by the caller replaces the freeware text in either language. The caption
  // still follows the language.
  void commentOverridesTheFreewareText() {
    TFakeAboutSource src;
    const auto en = CreateAboutBox(nullptr, 0, QStringLiteral("Licensed to ACME"), src);
    QCOMPARE(en->lComment->text(), QStringLiteral("Licensed to ACME"));
    const auto cz = CreateAboutBox(nullptr, 1, QStringLiteral("Licence pro ACME"), src);
    QCOMPARE(cz->lComment->text(), QStringLiteral("Licence pro ACME"));
    QCOMPARE(cz->windowTitle(), QStringLiteral("O programu..."));
  }

  // Bytes are divided by 1024, rounded and then grouped in threes: 536281088 / 1024 = 523712,
  // shown as 523,712 with a comma. 1536 bytes are 1.5 KB and give 2, while 1535 fall just short of
  // the half and give 1.
  void memoryFigure_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<qlonglong>("bytes");
    QTest::addColumn<QString>("line");
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale de(QLocale::German, QLocale::Germany);
    QTest::newRow("grouped") << us << qlonglong(536281088) << QStringLiteral("Memory: 523,712 KB");
    QTest::newRow("german separator")
        << de << qlonglong(536281088) << QStringLiteral("Memory: 523.712 KB");
    // Qt's C locale leaves group separators out when it formats numbers itself, so this row fails
    // if the grouping is left to QLocale::toString.
    QTest::newRow("C locale still groups")
        << QLocale::c() << qlonglong(536281088) << QStringLiteral("Memory: 523,712 KB");
    QTest::newRow("half rounds up") << us << qlonglong(1536) << QStringLiteral("Memory: 2 KB");
    QTest::newRow("below half rounds down")
        << us << qlonglong(1535) << QStringLiteral("Memory: 1 KB");
    QTest::newRow("zero") << us << qlonglong(0) << QStringLiteral("Memory: 0 KB");
    QTest::newRow("above 4 GB") << us << qlonglong(17179869184ULL)
                                << QStringLiteral("Memory: 16,777,216 KB");
    // Groups of three whatever the locale's own grouping rules say.
    const QLocale india(QLocale::Hindi, QLocale::India);
    // The LL suffix makes the product a 64-bit one; about 25 billion bytes would overflow an int.
    // The locale's own grouping would put only two digits in the groups above the last three.
    QTest::newRow("indian locale groups by threes")
        << india << qlonglong(24680644LL * 1024) << QStringLiteral("Memory: 24,680,644 KB");
    const QLocale spain(QLocale::Spanish, QLocale::Spain);
    QTest::newRow("four digits are grouped too")
        << spain << qlonglong(4096 * 1024) << QStringLiteral("Memory: 4.096 KB");
    const QLocale poland(QLocale::Polish, QLocale::Poland);
    // The separator is taken from the locale at run time, because it is not an ASCII character and
    // may differ between sets of locale data.
    QTest::newRow("separator of more than ASCII")
        << poland << qlonglong(4096 * 1024)
        << QStringLiteral("Memory: 4") + poland.groupSeparator() + QStringLiteral("096 KB");
    // The digits stay the ASCII ones that the format writes.
    const QLocale egypt(QLocale::Arabic, QLocale::Egypt);
    QTest::newRow("ascii digits") << egypt << qlonglong(536281088)
                                  << QStringLiteral("Memory: 523") + egypt.groupSeparator() +
                                         QStringLiteral("712 KB");
  }
  // Calls the formatting function directly with a locale of its own, so these rows neither need a
  // dialog nor depend on the default locale.
  void memoryFigure() {
    QFETCH(QLocale, locale);
    QFETCH(qlonglong, bytes);
    QFETCH(QString, line);
    QCOMPARE(AboutMemoryText(QStringLiteral("Memory"), bytes, locale), line);
  }

  void memoryLineUsesTheUsersLocale() {
    // The text is made while the dialog is built, so the German locale is needed only around that
    // call. It is put back before the comparison, since a failure there would otherwise leave
    // German separators to the tests that follow.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TFakeAboutSource src;
    const auto dlg = CreateAboutBox(nullptr, 0, QString(), src);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(dlg->lMem->text(), QStringLiteral("Memory: 523.712 KB"));
  }

  // An empty version record still gives a complete dialog. The numbers show as zeros, and the two
  // empty names count as equal, so the description keeps its design text.
  void noVersionInformation() {
    TFakeAboutSource src;
    src.Version = TAboutVersion{};
    const auto dlg = CreateAboutBox(nullptr, 0, QString(), src);
    QCOMPARE(dlg->lproduct->text(), QString());
    QCOMPARE(dlg->lDesc->text(), QStringLiteral("Application Description"));
    QCOMPARE(dlg->lCopy->text(), QString());
    QCOMPARE(dlg->lCopy1->text(), QString());
    QCOMPARE(dlg->lVer->text(), QStringLiteral("Version 0.0 [Build: 0]"));
  }

  // With a language other than 0 and 1, the translated labels keep their design texts. The version
  // comment is still appended, here to the bare word "Version", and no version numbers appear.
  void otherLanguageKeepsTheDesignTexts() {
    TFakeAboutSource src;
    const auto dlg = CreateAboutBox(nullptr, 2, QString(), src);
    QCOMPARE(dlg->windowTitle(), QStringLiteral("About..."));
    QCOMPARE(dlg->lComment->text(),
             QStringLiteral("This piece of software is FREEWARE. Use it on your own risk."));
    QCOMPARE(dlg->lVer->text(), QStringLiteral("Version - Win 9x, Me, NT4, 2K, XP compatible"));
    QCOMPARE(dlg->lMem->text(), QStringLiteral("Memory"));
    // The memory figure belongs to the translated lines, so in this case the source is not even
    // asked for it.
    QVERIFY(!src.Calls.contains(QStringLiteral("memory")));
    // The language-free lines are filled all the same.
    QCOMPARE(dlg->lOS->text(), QStringLiteral("OS: Windows XP Service Pack 2"));
    QCOMPARE(dlg->lproduct->text(), QStringLiteral("Tessellon"));
  }

  // The source is read anew for each dialog. The recorded calls fix the order as version,
  // processor, system, memory, so moving one of these reads inside CreateAboutBox makes this test
  // fail.
  void figuresAreAskedForInOrderAndTheProcessorAtEachOpening() {
    TFakeAboutSource src;
    // The result is not kept, so the first dialog is destroyed at once and only its entries in the
    // call list remain.
    CreateAboutBox(nullptr, 0, QString(), src);
    QCOMPARE(src.Calls, QStringList({"version", "processor", "os", "memory"}));
    // Changed between the two openings: a frequency remembered from the first would still show
    // 2400.
    src.Processor.Frequency = 2401;
    const auto second = CreateAboutBox(nullptr, 0, QString(), src);
    QCOMPARE(src.Calls.count(QStringLiteral("processor")), 2);
    QCOMPARE(second->lCPU->text(),
             QStringLiteral("CPU: Intel(R) Pentium(R) 4 CPU 2.40GHz - 2401 Mhz"));
  }

  // Positions are fixed to the pixel. The header of 73 and the body of 253 pixels add up to the
  // height of 326, so a change to one needs a matching change to the other.
  void layout() {
    TFakeAboutSource src;
    const auto dlg = CreateAboutBox(nullptr, 0, QString(), src);
    QCOMPARE(dlg->size(), QSize(412, 326));
    // Minimum and maximum equal the size, which keeps the user from resizing the dialog.
    QCOMPARE(dlg->minimumSize(), QSize(412, 326));
    QCOMPARE(dlg->maximumSize(), QSize(412, 326));
    QCOMPARE(dlg->Desktop->geometry(), QRect(0, 0, 412, 326));
    QCOMPARE(dlg->Panel4->geometry(), QRect(0, 0, 412, 73));
    // A plain child widget does not paint its palette's window colour unless this is on, so the
    // colour check below alone would not prove a blue header.
    QVERIFY(dlg->Panel4->autoFillBackground());
    QCOMPARE(dlg->Panel4->palette().color(QPalette::Window), QColor(98, 134, 225));
    QCOMPARE(dlg->Panel2->geometry(), QRect(0, 73, 412, 253));

    // Header controls, relative to the header.
    QCOMPARE(dlg->Icon->geometry(), QRect(20, 10, 32, 32));
    QCOMPARE(dlg->lproduct->geometry(), QRect(58, 15, 134, 24));
    QCOMPARE(dlg->lCopy->geometry(), QRect(7, 56, 152, 11));
    QCOMPARE(dlg->Image1->geometry(), QRect(336, 34, 76, 38));
    QCOMPARE(dlg->lproduct->palette().color(QPalette::WindowText), QColor(Qt::white));
    QCOMPARE(dlg->lCopy->palette().color(QPalette::WindowText), QColor(Qt::white));
    QVERIFY(dlg->lproduct->font().bold());
    // Font sizes are set in pixels, which keeps the texts in proportion to the fixed geometry
    // whatever the screen's resolution.
    QCOMPARE(dlg->lproduct->font().pixelSize(), 19);
    QCOMPARE(dlg->lCopy->font().pixelSize(), 9);
    QCOMPARE(dlg->font().pixelSize(), 11);
    QVERIFY(dlg->lproduct->alignment() & Qt::AlignVCenter);

    // Body controls, relative to the body.
    const QPoint body = InDialog(*dlg, dlg->Panel2);
    // Subtracting the corner of the body gives positions within it, also for a label that is
    // nested in a further widget. The checks that read geometry() directly hold only for direct
    // children.
    auto at = [&](const QWidget *w) { return InDialog(*dlg, w) - body; };
    QCOMPARE(dlg->Bevel2->geometry().topLeft(), QPoint(0, 0));
    QCOMPARE(dlg->Bevel2->width(), 412);
    QCOMPARE(at(dlg->lDesc), QPoint(30, 19));
    QCOMPARE(at(dlg->lVer), QPoint(30, 37));
    QCOMPARE(at(dlg->lCopy1), QPoint(30, 56));
    QCOMPARE(dlg->Bevel3->geometry().topLeft(), QPoint(11, 80));
    QCOMPARE(dlg->Bevel3->width(), 390);
    QCOMPARE(dlg->lComment->geometry(), QRect(30, 90, 355, 52));
    QVERIFY(dlg->lComment->wordWrap());
    QVERIFY(dlg->lComment->alignment() & Qt::AlignVCenter);
    QCOMPARE(dlg->lComment->palette().color(QPalette::WindowText), QColor(0, 0, 128));
    QCOMPARE(dlg->Bevel1->geometry().topLeft(), QPoint(11, 156));
    QCOMPARE(dlg->Bevel1->width(), 390);
    QCOMPARE(at(dlg->lOS), QPoint(30, 164));
    QCOMPARE(at(dlg->lCPU), QPoint(30, 182));
    QCOMPARE(at(dlg->lMem), QPoint(30, 200));
    QCOMPARE(dlg->Button1->geometry(), QRect(329, 217, 75, 25));
    QCOMPARE(dlg->Button1->text(), QStringLiteral("OK"));
    QVERIFY(dlg->Button1->isDefault());
    for (QLabel *l : {dlg->lDesc, dlg->lVer, dlg->lCopy1, dlg->lOS, dlg->lCPU, dlg->lMem})
      QCOMPARE(l->palette().color(QPalette::WindowText), QColor(Qt::black));

    // Labels that size themselves show their whole text.
    for (QLabel *l : {dlg->lDesc, dlg->lVer, dlg->lOS, dlg->lCPU, dlg->lMem})
      QVERIFY2(l->width() >= l->fontMetrics().horizontalAdvance(l->text()),
               qPrintable(l->objectName()));
    QCOMPARE(dlg->lCopy->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(dlg->Image1->cursor().shape(), Qt::PointingHandCursor);
    QCOMPARE(dlg->Button1->cursor().shape(), Qt::PointingHandCursor);
  }

  // The frame's size is known only after the window system has shown the window, so the test waits
  // for that before measuring.
  void centredOnTheScreen() {
    TFakeAboutSource src;
    const auto dlg = CreateAboutBox(nullptr, 0, QString(), src);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    const QRect screen = dlg->screen()->geometry();
    // The whole window, its frame included.
    QVERIFY(qAbs(dlg->frameGeometry().center().x() - screen.center().x()) <= 1);
    QVERIFY(qAbs(dlg->frameGeometry().center().y() - screen.center().y()) <= 1);
  }

  // Looks the controls up by object name, so renaming one fails here even if the member of the
  // class keeps its name.
  void controlsKeepTheirFormNames() {
    TFakeAboutSource src;
    const auto dlg = CreateAboutBox(nullptr, 0, QString(), src);
    for (const char *name :
         {"Desktop", "Panel4", "Icon", "lproduct", "Panel2", "lVer", "lComment", "Bevel2", "Bevel3",
          "lOS", "lCPU", "lMem", "Bevel1", "lCopy", "Image1", "Button1", "lDesc", "lCopy1"})
      QVERIFY2(dlg->findChild<QWidget *>(QString::fromLatin1(name)), name);
  }

  // The logo is checked twice: first as the stored resource, then as the dialog shows it after
  // scaling and clearing its key colour.
  void iconAndLogo() {
    TFakeAboutSource src;
    const auto dlg = CreateAboutBox(nullptr, 0, QString(), src);
    QVERIFY(!dlg->Icon->pixmap().isNull());
    QVERIFY(dlg->Icon->pixmap().width() <= 32);

    const QImage logo(QStringLiteral(":/about/logo.bmp"));
    QCOMPARE(logo.size(), QSize(105, 58));
    // A colour count above 0 means that the image has a palette; Qt gives 0 for images without
    // one.
    QVERIFY(logo.colorCount() > 0 && logo.colorCount() <= 16);

    // Fitted into 76 x 38 keeping its proportions, with its key colour clear.
    const QImage shown = dlg->Image1->pixmap().toImage();
    QCOMPARE(shown.height(), 38);
    // Height is the tighter limit, as 38/58 is smaller than 76/105. The width is then 105 * 38 /
    // 58, which integer division makes 68, and the tolerance also admits 69.
    QVERIFY(qAbs(shown.width() - 105 * 38 / 58) <= 1);
    QVERIFY(shown.hasAlphaChannel());
    // The bottom left pixel has the key colour in this picture, so it must come out fully
    // transparent.
    QCOMPARE(qAlpha(shown.pixel(0, shown.height() - 1)), 0);
  }

  // The dialog takes over the application's icon while it is built. That is why the earlier icon
  // can be put back right after the call, ahead of the comparison.
  void applicationIconIsShown() {
    QPixmap red(32, 32);
    red.fill(Qt::red);
    const QIcon before = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon(red));
    TFakeAboutSource src;
    const auto dlg = CreateAboutBox(nullptr, 0, QString(), src);
    QApplication::setWindowIcon(before);
    // The middle pixel is sampled, away from edges that scaling could blend.
    QCOMPARE(dlg->Icon->pixmap().toImage().pixelColor(16, 16), QColor(Qt::red));
  }

  void copyrightLineIsAMailLink() {
    TUrlCatcher catcher;
    // Qt now passes mailto URLs to the catcher and not to a mail program, so the click opens
    // nothing on the machine running the test.
    QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &catcher, "handle");
    TFakeAboutSource src;
    const auto dlg = CreateAboutBox(nullptr, 0, QString(), src);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));

    // Enter and leave are sent by hand, so the underline is tested without depending on where the
    // real pointer is.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(dlg->lCopy, &enter);
    QVERIFY(dlg->lCopy->font().underline());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(dlg->lCopy, &leave);
    QVERIFY(!dlg->lCopy->font().underline());

    QTest::mouseClick(dlg->lCopy, Qt::LeftButton);
    // The catcher is a local object, so its registration ends before the comparisons, which could
    // leave the function early.
    QDesktopServices::unsetUrlHandler(QStringLiteral("mailto"));
    QCOMPARE(catcher.Urls.size(), 1);
    QCOMPARE(catcher.Urls[0], QUrl(QStringLiteral("mailto:") + about_settings::ContactEmail()));
  }

  void logoIsAWebLink() {
    TUrlCatcher catcher;
    // The scheme is taken from the configured address, so the handler still fits when the setting
    // changes from one scheme to another.
    const QString scheme = QUrl(about_settings::WebPage()).scheme();
    QDesktopServices::setUrlHandler(scheme, &catcher, "handle");
    TFakeAboutSource src;
    const auto dlg = CreateAboutBox(nullptr, 0, QString(), src);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    QTest::mouseClick(dlg->Image1, Qt::RightButton); // only the left button follows it
    QTest::mouseClick(dlg->Image1, Qt::LeftButton);
    QDesktopServices::unsetUrlHandler(scheme);
    // Comparing the whole list also covers the right click: had it opened the page, there would be
    // two entries.
    QCOMPARE(catcher.Urls, QList<QUrl>{QUrl(about_settings::WebPage())});
  }

  // Pressing the left button on the version label starts a drag of the whole dialog, and releasing
  // it ends the drag. The test covers the dialog's own moving code, which matters where the window
  // system offers no moving of its own.
  void versionLineDragsTheDialog() {
    TFakeAboutSource src;
    const auto dlg = CreateAboutBox(nullptr, 0, QString(), src);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    const QPoint start = dlg->pos();
    const QPoint grip(5, 5);
    // The right button does not move it.
    QTest::mousePress(dlg->lVer, Qt::RightButton, {}, grip);
    QTest::mouseMove(dlg->lVer, grip + QPoint(40, 25));
    QTest::mouseRelease(dlg->lVer, Qt::RightButton, {}, grip + QPoint(40, 25));
    QCOMPARE(dlg->pos(), start);

    QTest::mousePress(dlg->lVer, Qt::LeftButton, {}, grip);
    // Where this returns true, the window system has taken over the move and the position would
    // not follow the events sent below.
    if (dlg->windowHandle()->startSystemMove())
      QSKIP("the window system moves the window itself here");
    // The event keeps the old local point and moves only the global one by (40, 25). The expected
    // shift therefore depends on the drag being reckoned in screen coordinates, which do not
    // change as the dialog moves under the pointer.
    QMouseEvent move(QEvent::MouseMove, QPointF(grip),
                     QPointF(dlg->lVer->mapToGlobal(grip) + QPoint(40, 25)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(dlg->lVer, &move);
    QCOMPARE(dlg->pos(), start + QPoint(40, 25));
    QTest::mouseRelease(dlg->lVer, Qt::LeftButton, {}, grip);
    // Released: moving no longer follows.
    const QPoint after = dlg->pos();
    // No button is held in this event, and the larger offset would show clearly if the drag were
    // still active.
    QMouseEvent stray(QEvent::MouseMove, QPointF(grip),
                      QPointF(dlg->lVer->mapToGlobal(grip) + QPoint(90, 90)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(dlg->lVer, &stray);
    QCOMPARE(dlg->pos(), after);
  }

  // Esc is expected to accept the dialog just as Enter does, although QDialog itself rejects on
  // Esc.
  void enterAndEscClose_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Enter") << int(Qt::Key_Return);
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
    QTest::newRow("Esc") << int(Qt::Key_Escape);
  }
  void enterAndEscClose() {
    QFETCH(int, key);
    TFakeAboutSource src;
    const auto dlg = CreateAboutBox(nullptr, 0, QString(), src);
    bool pressed = false;
    // exec blocks until the dialog closes, so the key press is queued first and runs inside its
    // event loop. Should another widget be modal, nothing is pressed and the check of pressed
    // fails at the end.
    QTimer::singleShot(0, dlg.get(), [&] {
      QWidget *modal = QApplication::activeModalWidget();
      if (modal != dlg.get())
        return;
      QTest::keyClick(modal, static_cast<Qt::Key>(key));
      pressed = true;
    });
    // A dialog that does not close is closed here, and the test fails.
    QTimer::singleShot(5000, dlg.get(), [&] { dlg->done(-1); });
    QCOMPARE(dlg->exec(), int(QDialog::Accepted));
    QVERIFY(pressed);
  }

  // ShowAboutBox creates its dialog itself and returns after it closes, so the only way to reach
  // the dialog is through the active modal widget while the call is running.
  void showAboutBoxReturnsWhenClosed() {
    TFakeAboutSource src;
    bool closed = false;
    QTimer::singleShot(0, [&] {
      if (auto *dlg = qobject_cast<TdlgAbout *>(QApplication::activeModalWidget())) {
        QCOMPARE(dlg->windowTitle(), QString::fromUtf8("O programu..."));
        QTest::keyClick(dlg, Qt::Key_Escape);
        closed = true;
      }
    });
    // Captures no local variable, because the timer may go off long after this function has
    // returned.
    QTimer::singleShot(5000, [] {
      if (auto *dlg = qobject_cast<TdlgAbout *>(QApplication::activeModalWidget()))
        dlg->done(-1);
    });
    ShowAboutBox(nullptr, 1, QString(), src);
    QVERIFY(closed);
    QVERIFY(!QApplication::activeModalWidget());
  }

  // The real source: the program's own built-in version block and the host.
  void defaultSourceFillsTheOwnVersionLines() {
    const auto source = MakeDefaultAboutSource();
    const TAboutVersion v = source->ReadVersionInfo();
    QCOMPARE(v.FileVersion, QStringLiteral("1.1.0.2"));
    QCOMPARE(v.Major, 1);
    QCOMPARE(v.Minor, 1);
    QCOMPARE(v.Release, 0);
    QCOMPARE(v.Build, 2);
    QVERIFY(!v.LegalCopyright.isEmpty());

    const auto dlg = CreateAboutBox(nullptr, 0, QString(), *source);
    QCOMPARE(dlg->lproduct->text(), QStringLiteral("Tessellon"));
    QCOMPARE(dlg->lDesc->text(), QStringLiteral("Quenvik Icon extracting and managemet tool"));
    QCOMPARE(dlg->lVer->text(),
             QStringLiteral("Version 1.1 [Build: 2] - Win 9x, Me, NT4, 2K, XP compatible"));
    QCOMPARE(dlg->lCopy->text(), v.LegalCopyright);
    QCOMPARE(dlg->lCopy1->text(), v.LegalCopyright);
    // The system, processor and memory figures differ from one machine to the next, so only their
    // fixed beginnings and endings are checked.
    QVERIFY(dlg->lOS->text().startsWith(QStringLiteral("OS: ")));
    QVERIFY(dlg->lCPU->text().startsWith(QStringLiteral("CPU: ")));
    QVERIFY(dlg->lCPU->text().endsWith(QStringLiteral(" Mhz")));
    QVERIFY(dlg->lMem->text().startsWith(QStringLiteral("Memory: ")));
    QVERIFY(dlg->lMem->text().endsWith(QStringLiteral(" KB")));
    QVERIFY(source->TotalPhysMemory() > 0);
  }

  // Reading the processor may involve the error sink, and afterwards the sink installed by the
  // caller must be back in place. The message sent next proves it by reaching the test's own list.
  void processorGatheringRestoresTheErrorSink() {
    QStringList seen;
    const TErrorSink before =
        SetErrorSink([&](const std::string &text) { seen << QString::fromStdString(text); });
    MakeDefaultAboutSource()->ReadProcessor();
    ShowErrorMessage("after");
    // The sink writes into a local list, so it is removed before the function can end.
    SetErrorSink(before);
    // Counts this one text and not the whole list, since reading the processor may have reported
    // messages of its own on some machines.
    QCOMPARE(seen.count(QStringLiteral("after")), 1);
  }

  // Without a parent argument, ShowAboutBox is expected to choose the main window as the dialog's
  // parent.
  void mainWindowOwnsTheDialog() {
    QMainWindow main;
    main.show();
    TFakeAboutSource src;
    QWidget *owner = nullptr;
    QTimer::singleShot(0, [&] {
      if (auto *dlg = qobject_cast<TdlgAbout *>(QApplication::activeModalWidget())) {
        // The parent is noted while the dialog is alive, as the dialog is gone by the time
        // ShowAboutBox returns.
        owner = dlg->parentWidget();
        dlg->accept();
      }
    });
    QTimer::singleShot(5000, [] {
      if (auto *dlg = qobject_cast<TdlgAbout *>(QApplication::activeModalWidget()))
        dlg->done(-1);
    });
    // Blocks until the queued function above accepts the dialog, so owner is set when the next
    // line reads it.
    ShowAboutBox(nullptr, 0, QString(), src);
    QCOMPARE(owner, &main);
    // Freed when it closes.
    QVERIFY(!main.findChild<TdlgAbout *>());
  }

  // With TESSELLON_ABOUT_SCREENSHOT=file.png, saves a picture of the dialog
  // filled from the real system (run it under a real display server);
  // TESSELLON_ABOUT_LANGUAGE=1 picks the Czech texts.
  void screenshot() {
    const QString path = qEnvironmentVariable("TESSELLON_ABOUT_SCREENSHOT");
    // Skipped in ordinary runs, so the test writes no file unless a path is given.
    if (path.isEmpty())
      QSKIP("set TESSELLON_ABOUT_SCREENSHOT to save a picture");
    const auto source = MakeDefaultAboutSource();
    // An unset variable gives 0 here, which selects the English texts.
    const int language = qEnvironmentVariableIntValue("TESSELLON_ABOUT_LANGUAGE");
    const auto dlg = CreateAboutBox(nullptr, language, QString(), *source);
    dlg->show();
    QVERIFY(QTest::qWaitForWindowExposed(dlg.get()));
    // Gives the event loop a little time to finish painting before the picture is taken.
    QTest::qWait(200);
    QVERIFY(dlg->grab().save(path));
  }
};

// Supplies main with a QApplication, which has to exist before a test creates a widget. The moc
// file is included below because the classes using Q_OBJECT are defined in this source file and
// not in a header.
QTEST_MAIN(AboutTest)
#include "about_test.moc"
