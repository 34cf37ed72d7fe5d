// What the about box and the command line show from the system: the three
// system lines, the program's version record, and the two verbs.
#include <gtest/gtest.h>

#include "modules/nemodule.h"
#include "support/testsupport.h"
#include "sysinfo/aboutinfo.h"
#include "sysinfo/routines.h"
#include "sysinfo_blocks.h"
#include "sysinfo_fakes.h"

using namespace tn;
using namespace tn::test;

namespace {

// A 16-bit module holding one resource: RT_VERSION number 1.
Bytes neModuleWithVersion(const Bytes &block) {
  // The buffer is zero-filled, so header fields not set below read as 0. The headers fill exactly
  // the first 0x100 bytes, and the version block is appended right after them, where the resource
  // entry points.
  Bytes f(0x100, 0);
  put16(f, 0, 0x5A4D);
  put32(f, 0x3C, 0x80);
  std::size_t ne = 0x80;
  put16(f, ne, 0x454E);
  put16(f, ne + 0x24, 0x40);                      // resource table right after the header
  // Past the 0x40-byte header come the 2-byte shift, one 8-byte type entry, one 12-byte resource
  // entry, the 2-byte zero that ends the types and the 1-byte zero that ends the names, so this is
  // 0x59. Adding a resource moves it.
  put16(f, ne + 0x26, 0x40 + 2 + 8 + 12 + 2 + 1); // resident names after it
  f[ne + 0x36] = 2;
  put16(f, ne + 0x3E, 0x0300);
  std::size_t rt = ne + 0x40;
  put16(f, rt, 4); // 16-byte units
  // The high bit marks an integer identifier instead of an offset to a name: 16 is RT_VERSION
  // here, and 0x8001 below is resource number 1.
  put16(f, rt + 2, 0x8000 | 16);
  put16(f, rt + 4, 1);
  // Offset and length are both counted in 16-byte units because of the shift of 4. The offset is
  // 0x100 >> 4 = 16 units, and the length is rounded up: a block of 300 bytes gives 315 >> 4 = 19
  // units, or 304 bytes.
  put16(f, rt + 10, 0x100 >> 4);
  put16(f, rt + 12, static_cast<std::uint16_t>((block.size() + 15) >> 4));
  put16(f, rt + 14, 0x0C30);
  put16(f, rt + 16, 0x8001);
  f.insert(f.end(), block.begin(), block.end());
  // The rounded length may reach past the block itself, so the file is filled up to the same
  // 16-byte limit; otherwise the entry would claim bytes the file does not have.
  while (f.size() % 16)
    f.push_back(0);
  return f;
}

} // namespace

TEST(AboutLines, ProcessorLine) {
  TAboutSystemInfo info;
  info.NameString = "  Intel(R) Pentium(R) 4 CPU 3.00GHz";
  info.VendorIndex = 1;
  info.FriendlyName = "Pentium 4";
  info.Frequency = 3000;
  // Leading blanks stay, right after "CPU: ".
  EXPECT_EQ(AboutCPULine(info), "CPU:   Intel(R) Pentium(R) 4 CPU 3.00GHz - 3000 Mhz");
  // A name made of blanks counts as no name, so the line falls back to the vendor's short name and
  // FriendlyName.
  info.NameString = "    ";
  EXPECT_EQ(AboutCPULine(info), "CPU: Intel Pentium 4 - 3000 Mhz");
  // An empty FriendlyName leaves its separating blank behind, hence the two blanks before the
  // dash.
  info.FriendlyName = "";
  EXPECT_EQ(AboutCPULine(info), "CPU: Intel  - 3000 Mhz");
  info.NameString = "";
  info.VendorIndex = 2;
  info.FriendlyName = "Athlon XP";
  info.Frequency = 1466;
  EXPECT_EQ(AboutCPULine(info), "CPU: AMD Athlon XP - 1466 Mhz");
  // A vendor outside the table shows its own identification text.
  info.VendorIndex = 0;
  info.VendorString = "HygonGenuine";
  info.FriendlyName = "";
  EXPECT_EQ(AboutCPULine(info), "CPU: HygonGenuine  - 1466 Mhz");
}

TEST(AboutLines, SystemAndMemoryLines) {
  EXPECT_EQ(AboutOSLine("Windows XP "), "OS: Windows XP ");
  EXPECT_EQ(AboutOSLine(""), "OS: ");
  EXPECT_EQ(AboutMemoryLine("Memory", 24680644LL * 1024, ","), "Memory: 24,680,644 KB");
  EXPECT_EQ(AboutMemoryLine("Memory", 64LL << 30, ","), "Memory: 67,108,864 KB");
  // The group separator may take several bytes, here a UTF-8 no-break space. The expected literal
  // is split after it because the digits 780 would otherwise be read as part of the hexadecimal
  // escape.
  EXPECT_EQ(AboutMemoryLine("Pam\xC4\x9B\xC5\xA5", 523780LL * 1024, "\xC2\xA0"),
            "Pam\xC4\x9B\xC5\xA5: 523\xC2\xA0"
            "780 KB");
  EXPECT_EQ(AboutMemoryLine("Memory", 999 * 1024, ","), "Memory: 999 KB");
  EXPECT_EQ(AboutMemoryLine("Memory", 1000 * 1024, "."), "Memory: 1.000 KB");
  EXPECT_EQ(AboutMemoryLine("Memory", 1536, ","), "Memory: 2 KB"); // 1.5 rounds up
  EXPECT_EQ(AboutMemoryLine("Memory", 1535, ","), "Memory: 1 KB");
  EXPECT_EQ(AboutMemoryLine("Memory", 0, ","), "Memory: 0 KB");
}

// The processor is simulated but the rest is not: the version record is the program's own, and the
// system name and memory are compared with Routines(), which describes the real host. The fake
// lists no brand string functions, so the line is made from the vendor and the friendly name.
TEST(AboutInfo, GatheredFromTheSystem) {
  // Each leaf is EAX, EBX, ECX, EDX. Function 0 spells GenuineIntel across EBX, EDX and ECX, and
  // the signature 0x683 of function 1 means family 6, model 8, stepping 3.
  FakeCpu fake({{0x00000000, {2, 0x756e6547, 0x6c65746e, 0x49656e69}},
                {0x00000001, {0x00000683, 0x00000002, 0, 0x0387fbff}},
                {0x00000002, {0x03020101, 0, 0, 0x0c040882}}});
  FakeSys sys;
  // Linking the clock makes the time stamp counter follow the simulated time that Sleep advances,
  // so the measured speed does not depend on the machine. Without the link each read would just
  // add one.
  fake.clockMicros = &sys.clock;
  fake.mhz = 866.2;
  TCPU cpu(fake, sys);
  TAboutSystemInfo info = GatherAboutInfo(cpu);
  EXPECT_TRUE(info.HasVersion);
  EXPECT_EQ(info.Version.ProductName, "Tessellon");
  EXPECT_EQ(info.Version.Major, 1);
  EXPECT_EQ(info.Version.Minor, 1);
  EXPECT_EQ(info.Version.Build, 2);
  EXPECT_EQ(info.FriendlyName, "Pentium III");
  // 866.2 ticks per microsecond come out as a whole number of megahertz.
  EXPECT_EQ(info.Frequency, 866);
  EXPECT_EQ(AboutCPULine(info), "CPU: Intel Pentium III - 866 Mhz");
  EXPECT_EQ(info.OSFullName, Routines().OSFullName);
  EXPECT_EQ(info.TotalPhysMemory, Routines().TotalPhysMemory);
}

TEST(VersionOfModules, SixteenBitModuleOnDisk) {
  Bytes block;
  AppendNarrow(
      block, VersionTree(3, 1, 0, 103, 0x0409, 0x04E4,
                         {Str("CompanyName", "Old Company"), Str("FileDescription", "Icon library"),
                          Str("ProductName", "Sixteen")}));
  Bytes ne = neModuleWithVersion(block);
  // The built module is checked on its own first, so a mistake in its layout shows here and not as
  // a failure of the version reader.
  auto module = LoadNEModuleFromBytes(ne);
  ASSERT_TRUE(module);
  ASSERT_TRUE(module->FindResource(RT_VERSION, TResName(std::uint16_t{1})));
  TempDir dir;
  WriteFile(dir.file("old.icl"), ne);
  TVersionInfo info;
  ASSERT_TRUE(GetFileVerInfo(dir.file("old.icl"), info));
  EXPECT_EQ(info.FileVersion, "3.1.0.103");
  EXPECT_EQ(info.CompanyName, "Old Company");
  EXPECT_EQ(info.FileDescription, "Icon library");
  EXPECT_EQ(info.ProductName, "Sixteen");
  auto r = RunCommand(Cli() + " version " + ShellWord(dir.file("old.icl")));
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("FileVersion: 3.1.0.103\n"), std::string::npos) << r.out;
}

TEST(VersionOfModules, WindresFixtures) {
  const std::string dir = std::string(TESSELLON_FIXTURES) + "/version/";
  struct Case {
    const char *file;
    const char *version;
    const char *company;
    const char *product;
  };
  const Case cases[] = {
      {"multi64.dll", "2.7.18.28", "Quenvik", "Tessellon fixtures"},
      {"multi32.dll", "2.7.18.28", "Quenvik", "Tessellon fixtures"},
      {"odd32.dll", "65535.0.1.65534", "A & B <\"Q\"> 'x'", "Odd"},
      {"nostrings64.dll", "4.3.2.1", "", ""},
      {"notrans64.dll", "1.0.0.7", "", ""},
      {"named64.dll", "8.8.8.8", "", "Named seven"},
  };
  for (const Case &c : cases) {
    // The record must be new for each file. Strings that are not found keep their old values, so a
    // shared record would carry the company of one row into the rows that expect an empty one.
    TVersionInfo info;
    ASSERT_TRUE(GetFileVerInfo(dir + c.file, info)) << c.file;
    EXPECT_EQ(info.FileVersion, c.version) << c.file;
    EXPECT_EQ(info.CompanyName, c.company) << c.file;
    EXPECT_EQ(info.ProductName, c.product) << c.file;
  }
  TVersionInfo multi;
  GetFileVerInfo(dir + "multi64.dll", multi);
  EXPECT_EQ(multi.LegalCopyright, "Copyright \xC2\xA9 2026 Quenvik");
  EXPECT_EQ(multi.FileDescription,
            "P\xC5\x99\xC3\xADli\xC5\xA1 \xC5\xBElu\xC5\xA5ou\xC4\x8Dk\xC3\xBD "
            "k\xC5\xAF\xC5\x88 \xE2\x80\x94 multi-language");
}

TEST(CliVersion, ProgramFileAndErrors) {
  auto self = RunCommand(Cli() + " version " + ShellWord(Cli()));
  ASSERT_EQ(self.code, 0) << self.out;
  EXPECT_EQ(self.out, "FileName: " + Cli() +
                          "\nFileVersion: 1.1.0.2\nProductName: Tessellon\nCompanyName: "
                          "Quenvik\nFileDescription: Icon extracting and managemet tool\n"
                          "Comments: Win 9x, Me, NT4, 2K, XP compatible\nLegalCopyright: "
                          "Copyright (C) 2026 Quenvik\nMajor: 1\nMinor: 1\nRelease: 0\nBuild: 2\n");
  auto json = RunCommand(Cli() + " version --json " + ShellWord(Cli()));
  ASSERT_EQ(json.code, 0);
  EXPECT_NE(json.out.find("\"ProductName\":\"Tessellon\""), std::string::npos) << json.out;
  // The closing brace in the searched text also checks that Build is the last member.
  EXPECT_NE(json.out.find("\"Build\":2}"), std::string::npos) << json.out;

  TempDir dir;
  WriteFile(dir.file("plain.bin"), Bytes(64, 1));
  // A file that cannot give a version ends with code 1; a wrong number of arguments, checked
  // further down, ends with code 2.
  auto none = RunCommand(Cli() + " version " + ShellWord(dir.file("plain.bin")));
  EXPECT_EQ(none.code, 1);
  EXPECT_EQ(none.out, "tessellon-cli: " + dir.file("plain.bin") + ": no version information\n");
  auto missing = RunCommand(Cli() + " version " + ShellWord(dir.file("nope.dll")));
  EXPECT_EQ(missing.code, 1);
  EXPECT_EQ(missing.out, "tessellon-cli: " + dir.file("nope.dll") +
                             ": Cannot open file: No such file or directory.\n");
  EXPECT_EQ(RunCommand(Cli() + " version").code, 2);
  EXPECT_EQ(RunCommand(Cli() + " version a b").code, 2);
}

TEST(CliSysinfo, AboutLinesAndXml) {
  auto r = RunCommand(Cli() + " sysinfo");
  ASSERT_EQ(r.code, 0) << r.out;
  // With a start position of 0, rfind can match only at the very beginning, so this is a test for
  // a prefix.
  EXPECT_EQ(r.out.rfind("OS: " + Routines().OSFullName + "\nCPU: ", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(" Mhz\nMemory: "), std::string::npos) << r.out;
  EXPECT_EQ(r.out.substr(r.out.size() - 4), " KB\n") << r.out;

  TempDir dir;
  // The XML is parsed by an independent reader. Python runs only if the command succeeded, and a
  // document that is not well formed makes it exit with an error, so x.code covers both steps.
  auto x = RunCommand(Cli() + " sysinfo --xml > " + ShellWord(dir.file("s.xml")) +
                      " && /usr/bin/python3 -c 'import sys, xml.dom.minidom; d = "
                      "xml.dom.minidom.parse(sys.argv[1]); print(d.documentElement.tagName, "
                      "len(d.getElementsByTagName(\"data\")))' " +
                      ShellWord(dir.file("s.xml")));
  ASSERT_EQ(x.code, 0) << x.out;
  EXPECT_EQ(x.out.rfind("classes ", 0), 0u) << x.out;
  // Skips the eight characters of "classes " to reach the printed count.
  int data = std::stoi(x.out.substr(8));
  // A lower bound of 57, so further data elements do not break the test.
  EXPECT_GE(data, 22 + 31 + 4);
  EXPECT_EQ(RunCommand(Cli() + " sysinfo --bogus").code, 2);
}
