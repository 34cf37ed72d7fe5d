#pragma once
// The about box's figures, recorded: the program's own version resource, a
// Pentium 4, Windows XP and 512 MB, answered in a fixed order.
#include <QStringList>

#include "app/aboutsource.h"

namespace tn::test {

// The program's own version resource as the about box expects to read it.
inline TAboutVersion OwnVersion() {
  TAboutVersion v;
  v.FileName = QStringLiteral("/usr/bin/tessellon");
  v.FileVersion = QStringLiteral("1.1.0.2");
  v.ProductName = QStringLiteral("Tessellon");
  v.CompanyName = QStringLiteral("Quenvik");
  v.FileDescription = QStringLiteral("Icon extracting and managemet tool");
  v.Comments = QStringLiteral("Win 9x, Me, NT4, 2K, XP compatible");
  v.LegalCopyright = QStringLiteral("Copyright (c) Quenvik");
  v.Major = 1;
  v.Minor = 1;
  v.Release = 0;
  v.Build = 2;
  return v;
}

inline TAboutProcessor Pentium4() {
  TAboutProcessor p;
  p.NameString = QStringLiteral("Intel(R) Pentium(R) 4 CPU 2.40GHz");
  p.VendorIndex = 1;
  p.VendorString = QStringLiteral("GenuineIntel");
  p.FriendlyName = QStringLiteral("Pentium 4");
  p.Frequency = 2400;
  return p;
}

// Answers with fixed figures and notes the order of the questions.
class TFakeAboutSource final : public TAboutSource {
public:
  TAboutVersion Version = OwnVersion();
  TAboutProcessor Processor = Pentium4();
  QString OS = QStringLiteral("Windows XP Service Pack 2");
  std::int64_t Memory = 536281088; // 523712 KB
  QStringList Calls;

  TAboutVersion ReadVersionInfo() override {
    Calls << QStringLiteral("version");
    return Version;
  }
  TAboutProcessor ReadProcessor() override {
    Calls << QStringLiteral("processor");
    return Processor;
  }
  QString OSFullName() override {
    Calls << QStringLiteral("os");
    return OS;
  }
  std::int64_t TotalPhysMemory() override {
    Calls << QStringLiteral("memory");
    return Memory;
  }
};

} // namespace tn::test
