#pragma once
// The about box: the program's version information, the system it runs on,
// in English or Czech.
#include <QDialog>
#include <QPoint>

#include <memory>

#include "app/aboutsource.h"

class QLabel;
class QPushButton;
class QLocale;

namespace tn {

class TdlgAbout final : public QDialog {
  Q_OBJECT
public:
  explicit TdlgAbout(QWidget *owner = nullptr);

  // The form's controls, named as the form names them.
  QWidget *Desktop = nullptr;
  QWidget *Panel4 = nullptr;
  QLabel *Icon = nullptr;
  QLabel *lproduct = nullptr;
  QWidget *Panel2 = nullptr;
  QLabel *lVer = nullptr;
  QLabel *lComment = nullptr;
  QWidget *Bevel2 = nullptr;
  QWidget *Bevel3 = nullptr;
  QLabel *lOS = nullptr;
  QLabel *lCPU = nullptr;
  QLabel *lMem = nullptr;
  QWidget *Bevel1 = nullptr;
  QLabel *lCopy = nullptr;
  QLabel *Image1 = nullptr;
  QPushButton *Button1 = nullptr;
  QLabel *lDesc = nullptr;
  QLabel *lCopy1 = nullptr;

  // Sets a label's text and, for the labels that size themselves, its width.
  static void SetLabelText(QLabel *label, const QString &text);

  void FormCreate();
  void RxLabelEnter(QLabel *sender);
  void RxLabelLeave(QLabel *sender);
  void cmEmail();
  void Image1Click();
  // Starts dragging the dialog by the version line.
  void cmMoveForm(Qt::MouseButton button, const QPoint &globalPos);

protected:
  bool eventFilter(QObject *watched, QEvent *event) override;
  void keyPressEvent(QKeyEvent *event) override;
  void showEvent(QShowEvent *event) override;

private:
  void CentreOnScreen();

  // Manual move where the window system cannot move the window itself.
  bool centred_ = false;
  bool manualMove_ = false;
  QPoint moveOffset_;
};

// The language texts by their resource numbers; empty for an unknown number.
QString AboutText(int id);

// The processor line, from the name string or from vendor and friendly name.
// A vendor outside the table shows its own vendor text.
QString AboutCpuText(const TAboutProcessor &cpu);
// "<word>: <kilobytes> KB", rounded and grouped by threes with the locale's separator.
QString AboutMemoryText(const QString &word, std::int64_t totalBytes, const QLocale &locale);
// Equal ignoring the case of the letters A-Z only.
bool SameTextAscii(const QString &a, const QString &b);

// Builds and fills the dialog (everything but showing it).
std::unique_ptr<TdlgAbout> CreateAboutBox(QWidget *parent, int language, const QString &comment,
                                          TAboutSource &source);
// Builds, fills and shows the dialog modally; returns when it has closed.
void ShowAboutBox(QWidget *parent, int language, const QString &comment, TAboutSource &source);
void ShowAboutBox(QWidget *parent, int language, const QString &comment);

} // namespace tn
