// The processor classes' XML report: exact lines, and well-formed XML as a
// real parser reads it.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "support/testsupport.h"
#include "sysinfo/cpu.h"
#include "sysinfo_fakes.h"

using namespace tn;
using tn::test::FakeCpu;
using tn::test::FakeSys;

namespace {

// Parses the document with Python's XML parser; returns the outline
// "root[child:count,...]" with the data elements counted, or the error.
std::string parseWithPython(const TStrings &lines, const std::string &codec = "") {
  tn::test::TempDir dir;
  // Both the document and the script go to the interpreter as paths, so no part of the report is
  // ever quoted on the command line.
  std::string path = dir.file("report.xml");
  {
    // Binary mode keeps the bytes exactly as the report holds them, since the parser must judge
    // the declared encoding against the real bytes.
    std::ofstream out(path, std::ios::binary);
    for (const std::string &l : lines)
      out << l << "\n";
  }
  std::string script = dir.file("outline.py");
  {
    std::ofstream py(script);
    // With a codec the script decodes the bytes first and hands the parser text, so the encoding
    // label in the declaration no longer decides how they are read. Without one the parser gets
    // the raw bytes and has to follow the label itself. Only direct element children of the root
    // enter the outline, each with the number of data elements beneath it.
    py << "import sys, xml.dom.minidom\n"
          "data = open(sys.argv[1], 'rb').read()\n"
          "codec = sys.argv[2] if len(sys.argv) > 2 else ''\n"
          "doc = xml.dom.minidom.parseString(data.decode(codec) if codec else data)\n"
          "root = doc.documentElement\n"
          "parts = []\n"
          "for e in root.childNodes:\n"
          "    if e.nodeType == e.ELEMENT_NODE:\n"
          "        parts.append('%s:%d' % (e.tagName, len(e.getElementsByTagName('data'))))\n"
          "print(root.tagName + '[' + ','.join(parts) + ']')\n";
  }
  // The codec stands last and unquoted on purpose: an empty one leaves only a trailing space, so
  // the script sees no second argument and takes its raw byte path.
  auto r = tn::test::RunCommand("/usr/bin/python3 '" + script + "' '" + path + "' " + codec);
  std::string out = r.out;
  // Python's print ends with a newline, which would spoil the exact comparison with the outline.
  while (!out.empty() && out.back() == '\n')
    out.pop_back();
  // The prefix keeps a failed run from ever matching an outline, and the output shows up in the
  // test's failure message.
  return r.code == 0 ? out : "error: " + out;
}

// Each row is a function number and its answer in the order eax, ebx, ecx, edx. Function 1's eax
// of 0x683 gives family 6, model 8 and stepping 3. No extended function is listed, which is why
// the full report expects an empty NameString and a maximum extended level of 0.
FakeCpu sampleCpu() {
  // A Coppermine Pentium III: family 6 model 8, brand 2, 256K second level.
  FakeCpu cpu({
      {0x00000000, {0x00000003, 0x756e6547, 0x6c65746e, 0x49656e69}},
      {0x00000001, {0x00000683, 0x00000002, 0x00000000, 0x0387fbff}},
      {0x00000002, {0x03020101, 0x00000000, 0x00000000, 0x0c040882}},
  });
  return cpu;
}

// The values are picked to show in the output: 1029 selects windows-1250, the three version
// numbers join to 5.1.2600, and the machine name needs escaping.
TXMLContext sampleContext() {
  TXMLContext c;
  c.OSFullName = "Windows XP Service Pack 2";
  c.OSMajor = 5;
  c.OSMinor = 1;
  c.OSBuild = 2600;
  c.MachineName = "OFFICE & <LAB>";
  c.LangID = 1029;
  return c;
}

} // namespace

TEST(XMLEscape, OrderAndEntities) {
  EXPECT_EQ(XMLEscape("a&b\"c'd>e<f"), "a&amp;b&quot;c&apos;d&gt;e&lt;f");
  // Text that is already escaped is escaped again, so the function must run exactly once on each
  // value. A second pass would leave visible entities in the report.
  EXPECT_EQ(XMLEscape("&amp;"), "&amp;amp;");
  EXPECT_EQ(XMLEscape("<&>"), "&lt;&amp;&gt;");
  EXPECT_EQ(XMLEscape(""), "");
  // Text beyond ASCII is read as UTF-8 and written as a decimal reference: the bytes C2 B5 give (2
  // << 6) + 0x35 = 181. This keeps the output plain ASCII under every encoding label.
  EXPECT_EQ(XMLEscape("Coppermine (0.18 \xC2\xB5m)"), "Coppermine (0.18 &#181;m)");
  // A four-byte sequence becomes one reference for the whole code point, U+1F600 or 128512, not
  // one for each byte or surrogate half.
  EXPECT_EQ(XMLEscape("\xF0\x9F\x98\x80"), "&#128512;");
  // Stray bytes read as Latin-1; control characters XML forbids are dropped.
  EXPECT_EQ(XMLEscape("\xB5\xFF"), "&#181;&#255;");
  // The length is passed because the embedded NUL would otherwise end the string after the b.
  // Seven bytes also take in the literal's closing NUL, so one 0x01 and two NULs have to vanish
  // while the tab stays.
  EXPECT_EQ(XMLEscape(std::string("a\x01\tb\0c", 7)), "a\tbc");
}

TEST(XMLHeader, EncodingByLanguageAndTheClassesLine) {
  // The last three entries, 1033, 1031 and 0, share iso8859-1. The 0 shows that an unset language
  // still gets a usable label.
  const std::pair<std::uint16_t, const char *> encodings[] = {
      {1028, "Big5"},      {1029, "windows-1250"}, {1037, "hebrew"}, {1041, "Shift_JIS"},
      {1042, "korean"},    {1049, "KOI8-R"},       {2052, "GB2312"}, {1033, "iso8859-1"},
      {1031, "iso8859-1"}, {0, "iso8859-1"}};
  for (const auto &[id, name] : encodings)
    EXPECT_STREQ(XMLEncodingName(id), name) << id;
  TStrings sl;
  XMLHeader(sl, sampleContext());
  // The header is two lines, the declaration and the opening classes tag. The positions in the
  // later tests all build on this offset of 2.
  ASSERT_EQ(sl.size(), 2u);
  EXPECT_EQ(sl[0], "<?xml version=\"1.0\" encoding=\"windows-1250\" standalone=\"yes\"?>");
  EXPECT_EQ(sl[1], std::string("<classes componentname=\"Quenvik System Information Component\" "
                               "version=\"8.3\" copyright=\"") +
                       kComponentCopyright +
                       "\" os=\"Windows XP Service Pack 2 (5.1.2600)\" "
                       "machine=\"OFFICE &amp; &lt;LAB&gt;\">");
  XMLFooter(sl);
  EXPECT_EQ(sl.back(), "</classes>");
}

// Host names land inside attributes delimited by double quotes, so an unescaped quote would end
// the attribute early and an unescaped < or & would break the document.
TEST(XMLHeader, HostNamesWithMarkupStayWellFormed) {
  TXMLContext c = sampleContext();
  c.OSFullName = "My \"distro\" & <friends>";
  TStrings sl;
  XMLHeader(sl, c);
  XMLFooter(sl);
  ASSERT_EQ(sl.size(), 3u);
  EXPECT_NE(sl[1].find("os=\"My &quot;distro&quot; &amp; &lt;friends&gt; (5.1.2600)\""),
            std::string::npos);
  // Header and footer alone already make a complete document. The brackets are empty because the
  // root has no child elements.
  EXPECT_EQ(parseWithPython(sl), "classes[]");
}

TEST(CPUReport, StandaloneAfterFullGetInfo) {
  FakeCpu fake = sampleCpu();
  FakeSys sys;
  // The processor fake works on the system fake's clock, so a frequency measured from cycles over
  // time sees both advance together. The measured 799.6 is expected as 800 in the Frequency line,
  // while the registry's 798 goes through unchanged, so a mix-up of the two sources would show.
  fake.clockMicros = &sys.clock;
  fake.mhz = 799.6;
  sys.processors = 1;
  sys.registry.Set(kCentralProcessor0, "VendorIdentifier", std::string("GenuineIntel"));
  sys.registry.Set(kCentralProcessor0, "Identifier",
                   std::string("x86 Family 6 Model 8 Stepping 3"));
  // The frequency is stored as an integer and the neighbouring values as strings.
  // ProcessorNameString is left out, and the report still writes its REG_NameString line, with
  // empty content.
  sys.registry.Set(kCentralProcessor0, "~MHz", std::int32_t{798});
  TCPU cpu(fake, sys);
  cpu.GetInfo(true, true);
  ASSERT_EQ(cpu.FriendlyName(), "Pentium III");
  TStrings sl;
  cpu.Report(sl, true);
  // declaration, classes, CPU + 22 + /CPU, CPUFeatures + 31 + /, CPUCache + 4 + lines + /, /classes
  std::size_t lines = cpu.Cache().Descriptions().size();
  // This has to be an assertion that stops the test, because the fixed positions below would
  // otherwise read past the end of a short list.
  ASSERT_EQ(sl.size(), 2 + 24 + 33 + 6 + lines + 1);
  EXPECT_EQ(sl[2], "<CPU classname=\"TCPU\">");
  const char *expected[] = {
      "<data name=\"Count\" type=\"string\" source=\"API\">1</data>",
      "<data name=\"REG_Vendor\" type=\"string\" source=\"Registry\">GenuineIntel</data>",
      "<data name=\"REG_VendorID\" type=\"string\" source=\"Registry\">x86 Family 6 Model 8 "
      "Stepping 3</data>",
      "<data name=\"REG_NameString\" type=\"string\" source=\"Registry\"></data>",
      "<data name=\"REG_Frequency\" type=\"integer\" source=\"Registry\" unit=\"MHz\">798</data>",
      "<data name=\"Vendor\" type=\"string\" source=\"CPUID\">GenuineIntel</data>",
      "<data name=\"NameString\" type=\"string\" source=\"CPUID\"></data>",
      "<data name=\"FriendlyName\" type=\"string\" source=\"CPUID\">Pentium III</data>",
      "<data name=\"CodeName\" type=\"string\" source=\"CPUID\">Coppermine (0.18 &#181;m)</data>",
      "<data name=\"Family\" type=\"integer\" source=\"CPUID\">6</data>",
      "<data name=\"ExtendedFamily\" type=\"integer\" source=\"CPUID\">0</data>",
      "<data name=\"Model\" type=\"integer\" source=\"CPUID\">8</data>",
      "<data name=\"ExtendedModel\" type=\"integer\" source=\"CPUID\">0</data>",
      "<data name=\"Stepping\" type=\"integer\" source=\"CPUID\">3</data>",
      "<data name=\"ExtendedStepping\" type=\"integer\" source=\"CPUID\">0</data>",
      "<data name=\"Type\" type=\"integer\" source=\"CPUID\">0</data>",
      "<data name=\"Brand\" type=\"integer\" source=\"CPUID\">2</data>",
      "<data name=\"MaximumFunctionLevel\" type=\"integer\" source=\"CPUID\">3</data>",
      "<data name=\"MaximumExtendedFunctionLevel\" type=\"integer\" source=\"CPUID\">0</data>",
      "<data name=\"Frequency\" type=\"integer\" source=\"CPUID\" unit=\"MHz\">800</data>",
      "<data name=\"SerialNumber\" type=\"string\" source=\"CPUID\">0000-0683-0387-FBFF-0000-"
      "0000</data>",
      "<data name=\"FDIVBug\" type=\"boolean\" source=\"API\">0</data>",
  };
  for (std::size_t i = 0; i < std::size(expected); ++i)
    EXPECT_EQ(sl[3 + i], expected[i]) << i;
  EXPECT_EQ(sl[25], "</CPU>");
  EXPECT_EQ(sl[26], "<CPUFeatures classname=\"TCPUFeatures\">");
  EXPECT_EQ(sl[27], "<data name=\"BuiltInFPU\" type=\"boolean\" source=\"CPUID\">1</data>");
  // Offset 17 belongs to bit 18: the report has no line for bit 10, so from there on a flag's
  // position lags its bit number. The sample's edx of 0x0387fbff has bit 18 set.
  EXPECT_EQ(sl[27 + 17], "<data name=\"SerialNumber\" type=\"boolean\" source=\"CPUID\">1</data>");
  // The last of the 31 flags comes from the extended function, which the sample does not answer,
  // so it reads 0.
  EXPECT_EQ(sl[27 + 30], "<data name=\"EnhancedMMX\" type=\"boolean\" source=\"CPUID\">0</data>");
  EXPECT_EQ(sl[58], "</CPUFeatures>");
  EXPECT_EQ(sl[59], "<CPUCache classname=\"TCPUCache\">");
  EXPECT_EQ(sl[60],
            "<data name=\"Level1Data\" type=\"integer\" source=\"CPUID\" unit=\"KB\">16</data>");
  EXPECT_EQ(sl[61],
            "<data name=\"Level1Code\" type=\"integer\" source=\"CPUID\" unit=\"KB\">16</data>");
  EXPECT_EQ(sl[62],
            "<data name=\"Level2\" type=\"integer\" source=\"CPUID\" unit=\"KB\">256</data>");
  EXPECT_EQ(sl[63], "<data name=\"Level3\" type=\"integer\" source=\"CPUID\" unit=\"KB\">0</data>");
  // Descriptions follow the four fixed size lines, one data element each and all under the same
  // name, so the first one stands at 60 + 4.
  EXPECT_EQ(sl[64], "<data name=\"CacheDescriptions\" type=\"string\" source=\"CPUID\">Instruction "
                    "TLB, 4K pages, 4-way set associative, 32 entries</data>");
  // The number of descriptions varies with the processor, so the closing tags are found from the
  // end of the list.
  EXPECT_EQ(sl[sl.size() - 2], "</CPUCache>");
  EXPECT_EQ(sl.back(), "</classes>");
  // The parser's counts confirm independently that each data line sits inside the right element.
  EXPECT_EQ(parseWithPython(sl),
            "classes[CPU:22,CPUFeatures:31,CPUCache:" + std::to_string(4 + lines) + "]");
}

TEST(CPUReport, FeatureNamesInReportOrder) {
  FakeCpu fake;
  // With every bit of both functions set, every flag must read 1, so a mismatch below can only
  // come from a name or its place in the order.
  fake.Set(1, {0, 0, 0, 0xFFFFFFFF});
  fake.Set(0x80000001, {0, 0, 0, 0xFFFFFFFF});
  TCPUFeatures f(fake);
  f.GetInfo();
  TStrings sl;
  f.Report(sl, false);
  const char *names[] = {"BuiltInFPU",
                         "VirtualModeExtension",
                         "DebuggingExtension",
                         "PageSizeExtension",
                         "TimeStampCounter",
                         "ModelSpecificRegisters",
                         "PhysicalAddressExtension",
                         "MachineCheckException",
                         "CMPXCHG8BInstruction",
                         "OnChipAPICHardware",
                         "FastSystemCall",
                         "MemoryTypeRangeRegisters",
                         "PageGlobalExtension",
                         "MachineCheckArchitecture",
                         "ConditionalMoveInstruction",
                         "PageAttributeTable",
                         "PageSizeExtension36bit",
                         "SerialNumber",
                         "CLFLUSHInstruction",
                         "DebugStore",
                         "ACPI",
                         "MMX",
                         "FastFloatingPointSaveRestore",
                         "StreamingSIMDExtensions",
                         "StreamingSIMDExtensions2",
                         "SelfSnoop",
                         "HyperThreadingTechnology",
                         "ThermalMonitor",
                         "3DNow",
                         "Enhanced3DNow",
                         "EnhancedMMX"};
  // 31 flags and the element's opening and closing tags. Passing false leaves out the document
  // header and footer.
  ASSERT_EQ(sl.size(), 33u);
  EXPECT_EQ(sl.front(), "<CPUFeatures classname=\"TCPUFeatures\">");
  EXPECT_EQ(sl.back(), "</CPUFeatures>");
  for (std::size_t i = 0; i < std::size(names); ++i)
    EXPECT_EQ(sl[1 + i], std::string("<data name=\"") + names[i] +
                             "\" type=\"boolean\" source=\"CPUID\">1</data>");
}

TEST(CPUReport, EachFlagIsItsOwnBit) {
  // One bit at a time: exactly one flag is set, and it is the right one.
  const std::pair<int, bool TCPUFeatures::*> bits[] = {
      {0, &TCPUFeatures::FPU},    {1, &TCPUFeatures::VME},    {2, &TCPUFeatures::DE},
      {3, &TCPUFeatures::PSE},    {4, &TCPUFeatures::TSC},    {5, &TCPUFeatures::MSR},
      {6, &TCPUFeatures::PAE},    {7, &TCPUFeatures::MCE},    {8, &TCPUFeatures::CX8},
      {9, &TCPUFeatures::APIC},   {11, &TCPUFeatures::SEP},   {12, &TCPUFeatures::MTRR},
      {13, &TCPUFeatures::PGE},   {14, &TCPUFeatures::MCA},   {15, &TCPUFeatures::CMOV},
      {16, &TCPUFeatures::PAT},   {17, &TCPUFeatures::PSE36}, {18, &TCPUFeatures::PSN},
      {19, &TCPUFeatures::CLFSH}, {21, &TCPUFeatures::DS},    {22, &TCPUFeatures::ACPI},
      {23, &TCPUFeatures::MMX},   {24, &TCPUFeatures::FXSR},  {25, &TCPUFeatures::SSE},
      {26, &TCPUFeatures::SSE2},  {27, &TCPUFeatures::SS},    {28, &TCPUFeatures::HTT},
      {29, &TCPUFeatures::TM}};
  // A new fake and a new object for each bit keep flags from an earlier round from leaking into
  // the count.
  for (const auto &[bit, flag] : bits) {
    FakeCpu fake;
    fake.Set(1, {0, 0, 0, 1u << bit});
    TCPUFeatures f(fake);
    f.GetInfo();
    EXPECT_TRUE(f.*flag) << bit;
    TStrings sl;
    f.Report(sl, false);
    int ones = 0;
    // Counting the ones in the written report, not just the member, also catches a bit that feeds
    // two flags or a flag written on the wrong number of lines.
    for (const std::string &l : sl)
      ones += l.find(">1</data>") != std::string::npos;
    EXPECT_EQ(ones, 1) << bit;
  }
  // Bits 22 and 24 of the extended function both lead to EX_MMX, so either one alone must set it.
  const std::pair<int, bool TCPUFeatures::*> ext[] = {{22, &TCPUFeatures::EX_MMX},
                                                      {24, &TCPUFeatures::EX_MMX},
                                                      {30, &TCPUFeatures::EX_3DNOW},
                                                      {31, &TCPUFeatures::_3DNOW}};
  for (const auto &[bit, flag] : ext) {
    FakeCpu fake;
    fake.Set(0x80000001, {0, 0, 0, 1u << bit});
    TCPUFeatures f(fake);
    f.GetInfo();
    EXPECT_TRUE(f.*flag) << bit;
    // Bits 22 and 24 mean ACPI and FXSR in function 1. These must stay clear, or the extended
    // register has been read as if it were the basic one.
    EXPECT_FALSE(f.MMX || f.FXSR || f.ACPI);
    EXPECT_EQ(f.Regs.edx, 0u); // the block holds function 1's answer
  }
}

TEST(CPUReport, WithoutSubObjectsTheCPUElementStandsAlone) {
  FakeCpu fake = sampleCpu();
  FakeSys sys;
  TCPU cpu(fake, sys);
  // The two false arguments leave the features and cache unread, and the report then omits their
  // elements altogether instead of writing them with zeros.
  cpu.GetInfo(false, false);
  TStrings sl;
  cpu.Report(sl, true);
  ASSERT_EQ(sl.size(), 2u + 24u + 1u);
  EXPECT_EQ(sl[25], "</CPU>");
  EXPECT_EQ(sl[26], "</classes>");
  EXPECT_EQ(parseWithPython(sl), "classes[CPU:22]");
  TStrings bare;
  // The same object can be reported again into another list. Without the header and footer, only
  // the 22 data lines and the two CPU tags remain.
  cpu.Report(bare, false);
  ASSERT_EQ(bare.size(), 24u);
  EXPECT_EQ(bare.front(), "<CPU classname=\"TCPU\">");
}

TEST(CPUReport, FriendlyNameWithAmpersand) {
  // Markup in every string the report writes: registry values and the
  // processor's own name string.
  FakeCpu fake;
  const char name[] = "  Fast & <Furious> \"CPU\"  ";
  std::uint32_t regs[12] = {};
  // The name string is 48 bytes, returned by three functions with four 4-byte registers each. The
  // text with its NUL takes 27 bytes, and the zeroed array pads the rest.
  std::memcpy(regs, name, sizeof name);
  for (int f = 0; f < 3; ++f)
    fake.Set(0x80000002 + f, {regs[4 * f], regs[4 * f + 1], regs[4 * f + 2], regs[4 * f + 3]});
  FakeSys sys;
  sys.registry.Set(kCentralProcessor0, "ProcessorNameString", std::string("R&D 'chip'"));
  TCPU cpu(fake, sys);
  cpu.GetInfo(false, false);
  TStrings sl;
  cpu.Report(sl, true);
  ASSERT_EQ(sl.size(), 2u + 24u + 1u);
  EXPECT_EQ(sl[6], "<data name=\"REG_NameString\" type=\"string\" source=\"Registry\">R&amp;D "
                   "&apos;chip&apos;</data>");
  // The outer blanks are trimmed while those between words stay. The position is 3 + 6, NameString
  // being the seventh data line.
  EXPECT_EQ(sl[9], "<data name=\"NameString\" type=\"string\" source=\"CPUID\">Fast &amp; "
                   "&lt;Furious&gt; &quot;CPU&quot;</data>");
  EXPECT_EQ(parseWithPython(sl), "classes[CPU:22]");
}

TEST(CPUReport, CacheAloneWithoutDescriptionsWritesSixLines) {
  FakeCpu fake;
  TCPUCache cache(fake);
  // Reported without a call to GetInfo, the cache still writes its four size lines, so an object
  // that was never filled yields a valid element.
  TStrings sl;
  cache.Report(sl, false);
  ASSERT_EQ(sl.size(), 6u);
  EXPECT_EQ(sl.front(), "<CPUCache classname=\"TCPUCache\">");
  EXPECT_EQ(sl.back(), "</CPUCache>");
  TStrings standalone;
  // Standing alone adds three lines to the six: the declaration, the opening classes tag and the
  // closing one.
  cache.Report(standalone, true);
  EXPECT_EQ(standalone.size(), 9u);
  EXPECT_EQ(parseWithPython(standalone), "classes[CPUCache:4]");
}

TEST(CPUReport, EveryEncodingLabelParses) {
  FakeCpu fake = sampleCpu();
  FakeSys sys;
  TCPU cpu(fake, sys);
  cpu.GetInfo(true, true);
  // An empty codec makes the parser read the bytes by their declared label. The multi-byte East
  // Asian encodings are decoded beforehand, since Python's XML parser does not handle such
  // encodings itself.
  const std::pair<std::uint16_t, const char *> labels[] = {
      {1033, ""},          {1029, ""},     {1049, ""},       {1037, ""},
      {1041, "shift_jis"}, {1028, "big5"}, {2052, "gb2312"}, {1042, "euc_kr"}};
  for (const auto &[id, codec] : labels) {
    TXMLContext ctx = sampleContext();
    ctx.LangID = id;
    // An accented letter and a long dash, which not all of these encodings can hold, so they may
    // only appear as numeric references.
    ctx.OSFullName = "Syst\xC3\xA9me \xE2\x80\x94 test";
    TStrings sl;
    XMLHeader(sl, ctx);
    // The report is written without its own frame, so the header built from this round's context
    // is the only one in the document.
    cpu.Report(sl, false);
    XMLFooter(sl);
    // Every byte must be plain ASCII, which is what lets one and the same body stand under any of
    // the labels.
    for (const std::string &l : sl)
      for (char ch : l)
        ASSERT_LT(static_cast<unsigned char>(ch), 0x80) << l;
    // rfind with position 0 is a starts-with test. It leaves the number of cache lines open.
    EXPECT_EQ(parseWithPython(sl, codec).rfind("classes[CPU:22,CPUFeatures:31,CPUCache:", 0), 0u)
        << id;
  }
}

TEST(CPUReport, NativeReportOfThisMachineParses) {
  TCPU cpu;
  // The mode is set before GetInfo so that it already applies while the real processor and system
  // are read.
  cpu.ExceptionMode = TExceptionMode::emRaise;
  cpu.GetInfo(true, true);
  TStrings sl;
  cpu.Report(sl, true);
  // The real machine's values are unknown here, so only the structure is checked: the CPU and
  // feature counts are fixed, the cache count depends on the processor.
  EXPECT_EQ(parseWithPython(sl).rfind("classes[CPU:22,CPUFeatures:31,CPUCache:", 0), 0u);
}
