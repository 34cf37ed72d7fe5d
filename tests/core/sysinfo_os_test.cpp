// Identification of the running system from recorded version values, and
// the host stand-ins' parsers.
#include <gtest/gtest.h>

#include "sysinfo/routines.h"
#include "sysinfo_fakes.h"

using namespace tn;
using tn::test::FakeSys;

namespace {

// With the value Installed set to the integer 1 under this key, "Service Pack 6" becomes "Service
// Pack 6a".
constexpr const char *kHotfix = "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009";

// One recorded version and what it must be identified as. csd is the service pack text, which on
// the 9x line carries a release letter instead.
struct Case {
  std::uint32_t platform, major, minor, build;
  const char *csd;
  TOSKind kind;
  const char *fullName;
};

// NT names are followed by a blank and the service pack text, so an empty text leaves a trailing
// blank. NT 5.3 falls back to Windows 2000, while NT 6 and later are unknown with an empty name.
// On the 9x line blanks around the letter do not matter but its case does: " B " is OSR 2 and "b"
// is plain Windows 95. The 9x build numbers repeat the version in their high word: 0x040003B6 is
// 4.0 build 950.
const Case kCases[] = {
    {VER_PLATFORM_WIN32_NT, 3, 51, 1057, "Service Pack 5", TOSKind::osWinNT3,
     "Windows NT 3.x Service Pack 5"},
    {VER_PLATFORM_WIN32_NT, 4, 0, 1381, "Service Pack 6", TOSKind::osWinNT4,
     "Windows NT 4.x Service Pack 6"},
    {VER_PLATFORM_WIN32_NT, 4, 0, 1381, "", TOSKind::osWinNT4, "Windows NT 4.x "},
    {VER_PLATFORM_WIN32_NT, 5, 0, 2195, "Service Pack 4", TOSKind::osWin2000,
     "Windows 2000 Service Pack 4"},
    {VER_PLATFORM_WIN32_NT, 5, 1, 2600, "", TOSKind::osWinXP, "Windows XP "},
    {VER_PLATFORM_WIN32_NT, 5, 1, 2600, "Service Pack 2", TOSKind::osWinXP,
     "Windows XP Service Pack 2"},
    {VER_PLATFORM_WIN32_NT, 5, 2, 3790, "Service Pack 1", TOSKind::osWin2003,
     "Windows Server 2003 Service Pack 1"},
    {VER_PLATFORM_WIN32_NT, 5, 3, 0, "", TOSKind::osWin2000, "Windows 2000 "},
    {VER_PLATFORM_WIN32_NT, 6, 0, 6000, "", TOSKind::osUnknown, ""},
    {VER_PLATFORM_WIN32_NT, 10, 0, 19045, "", TOSKind::osUnknown, ""},
    {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0x040003B6, "", TOSKind::osWin95, "Windows 95"},
    {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0x040003B6, " A ", TOSKind::osWin95OSR1, "Windows 95 OSR 1"},
    {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0x040003B6, " B ", TOSKind::osWin95OSR2, "Windows 95 OSR 2"},
    {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0x040003B6, "C", TOSKind::osWin95OSR25,
     "Windows 95 OSR 2.5"},
    {VER_PLATFORM_WIN32_WINDOWS, 4, 0, 0x040003B6, "b", TOSKind::osWin95, "Windows 95"},
    {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040A07CE, " ", TOSKind::osWin98, "Windows 98"},
    {VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040A08AE, " A ", TOSKind::osWin98SE,
     "Windows 98 Second Edition"},
    {VER_PLATFORM_WIN32_WINDOWS, 4, 90, 0x045A0BB8, " ", TOSKind::osWinME,
     "Windows Millenium Edition"},
    {VER_PLATFORM_WIN32_WINDOWS, 4, 20, 0, "", TOSKind::osUnknown, ""},
    {VER_PLATFORM_WIN32s, 4, 0, 0, "", TOSKind::osUnknown, ""},
    // Linux kernels 4.0, 4.10 and 4.90 are not Windows 95, 98 or Me.
    {VER_PLATFORM_UNIX, 4, 0, 0, "", TOSKind::osUnknown, "Debian GNU/Linux 9 (stretch), Linux 4.0"},
    {VER_PLATFORM_UNIX, 4, 10, 2222, "", TOSKind::osUnknown,
     "Debian GNU/Linux 9 (stretch), Linux 4.0"},
    {VER_PLATFORM_UNIX, 4, 90, 0, "", TOSKind::osUnknown, "Debian GNU/Linux 9 (stretch), Linux 4.0"},
    {VER_PLATFORM_UNIX, 5, 1, 0, "", TOSKind::osUnknown, "Debian GNU/Linux 9 (stretch), Linux 4.0"},
};

} // namespace

TEST(GetOS, ClassificationTable) {
  for (const Case &c : kCases) {
    FakeSys sys;
    sys.version = {c.major, c.minor, c.build, c.platform, c.csd};
    // Every row gets the same host description. The unknown Windows rows still expect an empty
    // name, so the description must not leak into them, and the Unix rows expect its "4.0" even
    // when the version numbers say 4.10 or 5.1.
    sys.host = {"Debian GNU/Linux 9 (stretch)", "Linux", "4.0"};
    TRoutinesState s = InitRoutines(sys);
    EXPECT_EQ(s.OSKind, c.kind) << c.major << "." << c.minor << " '" << c.csd << "'";
    EXPECT_EQ(s.OSFullName, c.fullName) << c.major << "." << c.minor << " '" << c.csd << "'";
    EXPECT_EQ(s.OSMajor, static_cast<std::int32_t>(c.major));
    EXPECT_EQ(s.OSMinor, static_cast<std::int32_t>(c.minor));
    // The build is kept whole: the high word of the 9x values is not stripped.
    EXPECT_EQ(s.OSBuild, static_cast<std::int32_t>(c.build));
    EXPECT_EQ(s.CSDVersion, c.csd);
  }
}

TEST(GetOS, NT4HotfixAmendsTheServicePack) {
  // key tells whether the registry key exists at all, and hasValue whether its value is named
  // Installed or something else. When key is false nothing is written, so the other two have no
  // effect.
  struct Hotfix {
    bool key;
    TRegValue installed;
    bool hasValue;
    const char *name;
  };
  // The amendment needs the right name, the integer type and the number 1 together. An integer 0,
  // the text "1" and a value under another name each leave the service pack as it is.
  const Hotfix cases[] = {
      {true, std::int32_t{1}, true, "Windows NT 4.x Service Pack 6a"},
      {true, std::int32_t{0}, true, "Windows NT 4.x Service Pack 6"},
      {true, std::string("1"), true, "Windows NT 4.x Service Pack 6"},
      {true, std::int32_t{1}, false, "Windows NT 4.x Service Pack 6"},
      {false, std::int32_t{1}, false, "Windows NT 4.x Service Pack 6"},
  };
  for (const Hotfix &h : cases) {
    FakeSys sys;
    sys.version = {4, 0, 1381, VER_PLATFORM_WIN32_NT, "Service Pack 6"};
    if (h.key)
      sys.registry.Set(kHotfix, h.hasValue ? "Installed" : "Other", h.installed);
    EXPECT_EQ(InitRoutines(sys).OSFullName, h.name);
  }
  // Only the exact text, whatever the version: "service pack 6" is left alone.
  FakeSys lower;
  // The comparison respects letter case, so this text is not amended even though the hotfix is
  // installed.
  lower.version = {4, 0, 1381, VER_PLATFORM_WIN32_NT, "service pack 6"};
  lower.registry.Set(kHotfix, "Installed", std::int32_t{1});
  EXPECT_EQ(InitRoutines(lower).CSDVersion, "service pack 6");
  FakeSys xp;
  xp.version = {5, 1, 2600, VER_PLATFORM_WIN32_NT, "Service Pack 6"};
  xp.registry.Set(kHotfix, "Installed", std::int32_t{1});
  EXPECT_EQ(InitRoutines(xp).OSFullName, "Windows XP Service Pack 6a");
  // The 9x line never looks at the hotfix.
  FakeSys w95;
  w95.version = {4, 0, 950, VER_PLATFORM_WIN32_WINDOWS, "Service Pack 6"};
  w95.registry.Set(kHotfix, "Installed", std::int32_t{1});
  // CSDVersion is checked here because the full name of Windows 95 does not show the service pack
  // text, so a wrong amendment would go unnoticed there.
  EXPECT_EQ(InitRoutines(w95).CSDVersion, "Service Pack 6");
}

TEST(GetOS, ServicePackTextStopsAtItsFirstZero) {
  FakeSys sys;
  // The length 8 is needed: without it the string would be built only up to the zero and the test
  // would have nothing to cut.
  sys.version = {5, 1, 2600, VER_PLATFORM_WIN32_NT, std::string("SP3\0junk", 8)};
  EXPECT_EQ(InitRoutines(sys).OSFullName, "Windows XP SP3");
}

TEST(GetMachineName, HostNameUpperCasedOrTheRegistryValue) {
  FakeSys sys;
  sys.computerName = "build-box7";
  EXPECT_EQ(InitRoutines(sys).MachineName, "BUILD-BOX7");
  // The computer name set above is still there, so this also shows that the registry value is
  // preferred when both exist.
  sys.registry.Set("\\SYSTEM\\CurrentControlSet\\Control\\ComputerName\\ComputerName",
                   "ComputerName", std::string("office-pc"));
  std::string name;
  // GetMachineName hands back the registry text as stored; the upper-casing seen in MachineName is
  // added by InitRoutines.
  GetMachineName(sys, name);
  EXPECT_EQ(name, "office-pc");
  EXPECT_EQ(InitRoutines(sys).MachineName, "OFFICE-PC");
}

TEST(InitRoutines, MemoryTotalIsSixtyFourBit) {
  FakeSys sys;
  // 64 GB does not fit in 32 bits, so a narrower step on the way would lose it.
  sys.memory = 64ull << 30;
  EXPECT_EQ(InitRoutines(sys).TotalPhysMemory, std::int64_t{64} << 30);
  // The largest unsigned total does not fit the signed result and is held at INT64_MAX; a plain
  // conversion would turn it into -1.
  sys.memory = ~0ull;
  EXPECT_EQ(InitRoutines(sys).TotalPhysMemory, INT64_MAX);
}

TEST(OSFullName, HostDescriptionShapes) {
  // The full shape is the distribution, a comma, then the kernel name and release. In the next two
  // checks an empty part takes its separator with it, so no stray comma or blank is left.
  EXPECT_EQ(OSFullNameOf(TOSKind::osUnknown, "", VER_PLATFORM_UNIX,
                         {"Debian GNU/Linux 12 (bookworm)", "Linux", "6.1.0"}),
            "Debian GNU/Linux 12 (bookworm), Linux 6.1.0");
  EXPECT_EQ(OSFullNameOf(TOSKind::osUnknown, "", VER_PLATFORM_UNIX, {"", "Linux", "6.1.0"}),
            "Linux 6.1.0");
  EXPECT_EQ(OSFullNameOf(TOSKind::osUnknown, "", VER_PLATFORM_UNIX, {"Alpine", "", ""}), "Alpine");
  // On a Windows platform the description is ignored, even when the kind is unknown.
  EXPECT_EQ(OSFullNameOf(TOSKind::osUnknown, "", VER_PLATFORM_WIN32_NT, {"X", "Y", "Z"}), "");
}

TEST(HostParsers, OsRelease) {
  // The wanted line is neither first nor last, and NAME before it must not be taken for
  // PRETTY_NAME.
  EXPECT_EQ(PrettyNameFromOsRelease("NAME=\"Debian\"\nPRETTY_NAME=\"Debian GNU/Linux 12 "
                                    "(bookworm)\"\nID=debian\n"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(PrettyNameFromOsRelease("PRETTY_NAME='Single quoted'"), "Single quoted");
  EXPECT_EQ(PrettyNameFromOsRelease("PRETTY_NAME=Bare"), "Bare");
  // The parser sees backslashes before the inner quotes: they are removed, and the escaped quotes
  // do not end the value.
  EXPECT_EQ(PrettyNameFromOsRelease("PRETTY_NAME=\"Say \\\"hi\\\" & <go>\""),
            "Say \"hi\" & <go>");
  EXPECT_EQ(PrettyNameFromOsRelease("NAME=x"), "");
  // A missing closing quote is tolerated, and the value runs to the end of the text.
  EXPECT_EQ(PrettyNameFromOsRelease("PRETTY_NAME=\"unterminated"), "unterminated");
}

TEST(HostParsers, KernelRelease) {
  // Three numbers separated by dots are read, and what follows the third is ignored: the
  // "-18-amd64" here, the ".4" of the next release.
  TOSVersionInfo v = VersionFromKernelRelease("6.1.0-18-amd64");
  EXPECT_EQ(v.PlatformId, VER_PLATFORM_UNIX);
  EXPECT_EQ(v.MajorVersion, 6u);
  EXPECT_EQ(v.MinorVersion, 1u);
  EXPECT_EQ(v.BuildNumber, 0u);
  v = VersionFromKernelRelease("5.15.167.4-microsoft-standard-WSL2");
  EXPECT_EQ(v.MajorVersion, 5u);
  EXPECT_EQ(v.MinorVersion, 15u);
  EXPECT_EQ(v.BuildNumber, 167u);
  // A number too large for 32 bits stays at the maximum instead of wrapping, and a part without
  // digits counts as 0.
  v = VersionFromKernelRelease("99999999999.x");
  EXPECT_EQ(v.MajorVersion, 0xFFFFFFFFu);
  EXPECT_EQ(v.MinorVersion, 0u);
  v = VersionFromKernelRelease("");
  EXPECT_EQ(v.MajorVersion, 0u);
}

TEST(HostParsers, CpuInfoOfProcessorZero) {
  // The second processor has another vendor, so reading past the blank line into its entry would
  // change VendorIdentifier.
  const char *text = "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu family\t: 6\nmodel\t\t: "
                     "158\nmodel name\t: Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz\nstepping\t: "
                     "10\ncpu MHz\t\t: 3191.998\n\nprocessor\t: 1\nvendor_id\t: Other\n";
  // The flag selects the 64-bit wording of Identifier, "Intel64" or "AMD64" by vendor. With false
  // it is "x86", as the last identifier below shows.
  TRegistry reg = RegistryFromCpuInfo(text, true);
  const TRegKey *key = reg.OpenKeyReadOnly("\\HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0");
  ASSERT_TRUE(key);
  EXPECT_EQ(key->ReadString("VendorIdentifier"), "GenuineIntel");
  EXPECT_EQ(key->ReadString("Identifier"), "Intel64 Family 6 Model 158 Stepping 10");
  EXPECT_EQ(key->ReadString("ProcessorNameString"), "Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz");
  // 3191.998 is rounded to the nearest number; cutting it off would give 3191.
  EXPECT_EQ(key->ReadInteger("~MHz"), 3192);
  // Reading a value as the wrong type throws. A missing value is treated differently by the two
  // readers: ReadString gives an empty text, but ReadInteger throws, as it has no neutral answer.
  EXPECT_THROW(key->ReadInteger("VendorIdentifier"), ERegistryException);
  EXPECT_THROW(key->ReadString("~MHz"), ERegistryException);
  EXPECT_EQ(key->ReadString("Missing"), "");
  EXPECT_THROW(key->ReadInteger("Missing"), ERegistryException);
  // Key paths ignore letter case, and the leading backslash is optional.
  EXPECT_TRUE(reg.OpenKeyReadOnly("hardware\\description\\system\\centralprocessor\\0"));

  TRegistry amd = RegistryFromCpuInfo(
      "processor : 0\nvendor_id : AuthenticAMD\ncpu family : 23\nmodel : 1\nstepping : 2\n", true);
  EXPECT_EQ(amd.OpenKeyReadOnly(kCentralProcessor0)->ReadString("Identifier"),
            "AMD64 Family 23 Model 1 Stepping 2");
  TRegistry x86 = RegistryFromCpuInfo(
      "processor : 0\nvendor_id : GenuineIntel\ncpu family : 6\nmodel : 8\nstepping : 3\n", false);
  EXPECT_EQ(x86.OpenKeyReadOnly(kCentralProcessor0)->ReadString("Identifier"),
            "x86 Family 6 Model 8 Stepping 3");
  // A processor that names none of these (an ARM board) gives no key.
  EXPECT_FALSE(RegistryFromCpuInfo("processor : 0\nBogoMIPS : 48.00\n", true)
                   .OpenKeyReadOnly(kCentralProcessor0));
  EXPECT_FALSE(RegistryFromCpuInfo("", true).OpenKeyReadOnly(kCentralProcessor0));
}

TEST(HostParsers, LocaleToLanguageIdentifier) {
  // The encoding after the dot and the modifier after the at sign are ignored. The country matters
  // for Chinese, where zh_TW is 1028 and zh_CN is 2052, but de_AT gives 1031, the identifier for
  // Germany. C, POSIX, an empty name and an unknown language give 1033, US English.
  const std::pair<const char *, std::uint16_t> cases[] = {
      {"cs_CZ.UTF-8", 1029}, {"cs_CZ", 1029},  {"zh_TW.Big5", 1028}, {"zh_CN.UTF-8", 2052},
      {"ja_JP.UTF-8", 1041}, {"ko_KR", 1042},  {"ru_RU.KOI8-R", 1049}, {"he_IL", 1037},
      {"en_US.UTF-8", 1033}, {"C", 1033},      {"POSIX", 1033},       {"", 1033},
      {"de_AT@euro", 1031},  {"xx_YY", 1033}};
  for (const auto &[name, id] : cases)
    EXPECT_EQ(LangIDFromLocale(name), id) << name;
}

// This runs against the real host, so it checks only what holds on a Unix machine: exact values
// are expected for the kind and the platform, and the rest must merely be present.
TEST(NativeHost, ValuesAreSane) {
  const TRoutinesState &r = Routines();
  EXPECT_EQ(r.OSKind, TOSKind::osUnknown);
  EXPECT_EQ(r.OSPlatformId, VER_PLATFORM_UNIX);
  EXPECT_FALSE(r.OSFullName.empty());
  EXPECT_FALSE(r.MachineName.empty());
  EXPECT_GT(r.TotalPhysMemory, 0);
  EXPECT_GE(NativeSysQueries().NumberOfProcessors(), 1u);
  EXPECT_FALSE(NativeSysQueries().ThousandsSeparator().empty());
  // Priorities read back are accepted again unchanged.
  TSysQueries &q = NativeSysQueries();
  int cls = q.GetPriorityClass(), th = q.GetThreadPriority();
  // The values written are the ones just read, so the test leaves the priorities of its own
  // process as they were.
  q.SetPriorityClass(cls);
  q.SetThreadPriority(th);
  EXPECT_EQ(q.GetPriorityClass(), cls);
  EXPECT_EQ(q.GetThreadPriority(), th);
}
