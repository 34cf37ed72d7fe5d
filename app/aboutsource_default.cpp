// The about box's view of the real system, through the system-information unit.
#include "app/aboutsource.h"

#include <QMessageBox>

#include "io/scopeguard.h"
#include "sysinfo/cpu.h"
#include "sysinfo/errorsink.h"
#include "sysinfo/routines.h"
#include "sysinfo/versioninfo.h"

namespace tn {

namespace {

QString Text(const std::string &s) { return QString::fromStdString(s); }

void ShowErrorBox(const std::string &text) {
  QMessageBox::critical(nullptr, QStringLiteral("Error"), Text(text));
}

class TDefaultAboutSource final : public TAboutSource {
public:
  TAboutVersion ReadVersionInfo() override {
    TVersionInfo info; // empty strings, numbers 0
    GetFileVerInfo(ProgramFileName(), info);
    TAboutVersion v;
    v.FileName = Text(info.FileName);
    v.FileVersion = Text(info.FileVersion);
    v.ProductName = Text(info.ProductName);
    v.CompanyName = Text(info.CompanyName);
    v.FileDescription = Text(info.FileDescription);
    v.Comments = Text(info.Comments);
    v.LegalCopyright = Text(info.LegalCopyright);
    v.Major = info.Major;
    v.Minor = info.Minor;
    v.Release = info.Release;
    v.Build = info.Build;
    return v;
  }

  TAboutProcessor ReadProcessor() override {
    // While the processor is gathered, its step errors appear in a box
    // titled "Error" before the about box opens, whatever sink was there.
    const ScopeGuard restoreSink(
        [previous = SetErrorSink(ShowErrorBox)]() mutable { SetErrorSink(std::move(previous)); });
    TCPU cpu; // a new one each opening, freed before the dialog shows
    cpu.GetInfo(true, true);
    TAboutProcessor p;
    p.NameString = Text(cpu.NameString());
    p.VendorIndex = cpu.VendorIndex();
    p.VendorString = Text(cpu.VendorString());
    p.FriendlyName = Text(cpu.FriendlyName());
    p.Frequency = cpu.Frequency();
    return p;
  }

  QString OSFullName() override { return Text(Routines().OSFullName); }
  std::int64_t TotalPhysMemory() override { return Routines().TotalPhysMemory; }
};

} // namespace

std::unique_ptr<TAboutSource> MakeDefaultAboutSource() {
  return std::make_unique<TDefaultAboutSource>();
}

} // namespace tn
