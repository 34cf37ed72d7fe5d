// The about box's view of the real system. Interim version: the system-
// information unit has not landed yet, so this reads the few figures itself.
#include "app/aboutsource.h"

#include <QCoreApplication>
#include <QSysInfo>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define TN_ABOUT_X86 1
#endif

namespace tn {

namespace {

// The figures the about box shows as they were when the program started.
struct TStartFigures {
  QString OSFullName = QSysInfo::prettyProductName();
  std::uint64_t TotalPhysMemory = [] {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    return pages > 0 && pageSize > 0
               ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
               : std::uint64_t{0};
  }();
};
const TStartFigures gStart;

#ifdef TN_ABOUT_X86
QString CpuidText(std::initializer_list<unsigned> leaves, bool vendorOrder) {
  std::string text;
  for (unsigned leaf : leaves) {
    unsigned r[4] = {};
    __cpuid(leaf, r[0], r[1], r[2], r[3]);
    const unsigned order[4] = {0, 1, 2, 3};
    const unsigned vendor[3] = {1, 3, 2}; // EBX, EDX, ECX
    char buf[16];
    std::size_t n = 0;
    if (vendorOrder)
      for (unsigned i : vendor)
        std::memcpy(buf + 4 * n++, &r[i], 4);
    else
      for (unsigned i : order)
        std::memcpy(buf + 4 * n++, &r[i], 4);
    text.append(buf, 4 * n);
  }
  return QString::fromLatin1(text.c_str()); // up to the first zero byte
}

double MeasureMHz() {
  using clock = std::chrono::steady_clock;
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const auto t0 = clock::now();
  const unsigned long long c0 = __rdtsc();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const unsigned long long c1 = __rdtsc();
  const double us = std::chrono::duration<double, std::micro>(clock::now() - t0).count();
  return us > 0 ? static_cast<double>(c1 - c0) / us : 0.0;
}
#endif

class TDefaultAboutSource final : public TAboutSource {
public:
  TAboutVersion ReadVersionInfo() override {
    TAboutVersion v;
    v.FileName = QCoreApplication::applicationFilePath();
    v.FileVersion = QStringLiteral("1.1.0.2");
    v.ProductName = QStringLiteral("Tessellon");
    v.CompanyName = QStringLiteral("Quenvik");
    v.FileDescription = QStringLiteral("Icon extracting and managemet tool");
    v.Comments = QStringLiteral("Win 9x, Me, NT4, 2K, XP compatible");
    v.LegalCopyright = QStringLiteral("Copyright \u00A9 2026 Quenvik");
    v.Major = 1;
    v.Minor = 1;
    v.Release = 0;
    v.Build = 2;
    return v;
  }

  TAboutProcessor ReadProcessor() override {
    TAboutProcessor p;
#ifdef TN_ABOUT_X86
    static const char *const ids[] = {
        "GenuineIntel", "AuthenticAMD", "CyrixInstead", "CentaurHauls", "NexGenDriven",
        "UMC UMC UMC",  "RiseRiseRise", "GenuineTMx86", "SiS SiS SiS",  "Geode by NSC"};
    static const char *const shortNames[] = {"Intel", "AMD",  "Cyrix",     "IDT", "NexGen",
                                             "UMC",   "Rise", "Transmeta", "SiS", "NSC"};
    const QString vendor = CpuidText({0}, true);
    for (int i = 0; i < 10; ++i)
      if (vendor == QLatin1String(ids[i])) {
        p.VendorIndex = i + 1;
        p.VendorShortName = QLatin1String(shortNames[i]);
        break;
      }
    if (p.VendorIndex == 0)
      p.VendorShortName = vendor.trimmed();
    p.NameString = CpuidText({0x80000002u, 0x80000003u, 0x80000004u}, false);
    p.Frequency = static_cast<int>(std::lround(MeasureMHz()));
#endif
    return p;
  }

  QString OSFullName() override { return gStart.OSFullName; }
  std::uint64_t TotalPhysMemory() override { return gStart.TotalPhysMemory; }
};

} // namespace

std::unique_ptr<TAboutSource> MakeDefaultAboutSource() {
  return std::make_unique<TDefaultAboutSource>();
}

} // namespace tn
