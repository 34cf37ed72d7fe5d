// Cache sizes and descriptions by vendor, from descriptor bytes and
// register values.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "sysinfo/cpucache.h"
#include "sysinfo_fakes.h"

using namespace tn;
using tn::test::FakeCpu;

namespace {

// Function 2 registers holding the repeat count and then the given bytes.
TCpuidLeaf descriptors(std::vector<std::uint8_t> bytes, std::uint8_t count = 1) {
  // Byte 0 is the repeat count. The bytes not filled stay 0, which decodes to nothing.
  std::uint8_t b[16] = {count};
  // Four registers hold 16 bytes, so at most 15 descriptors fit behind the count and further ones
  // are dropped.
  for (std::size_t i = 0; i < bytes.size() && i < 15; ++i)
    b[i + 1] = bytes[i];
  // The lowest byte of a register comes first: descriptors({0x43}) gives 0x00004301 in the first
  // one. The top byte is made unsigned before the shift, because a value of 0x80 or more would
  // otherwise reach the sign bit of an int.
  auto reg = [&](int k) {
    return static_cast<std::uint32_t>(b[4 * k] | (b[4 * k + 1] << 8) | (b[4 * k + 2] << 16) |
                                      (static_cast<std::uint32_t>(b[4 * k + 3]) << 24));
  };
  // The order is EAX, EBX, ECX, EDX, as in the register values written out in the tests below.
  return {reg(0), reg(1), reg(2), reg(3)};
}

} // namespace

// The seven bytes fill EAX behind the count and then EBX, and the lines must follow that byte
// order. 0x08 sets the code size, 0x0C the data size and 0x43 the second level, while the TLB
// bytes add only text.
TEST(CPUCache, IntelDescriptorsInOrder) {
  FakeCpu cpu;
  cpu.Set(2, descriptors({0x01, 0x02, 0x03, 0x04, 0x08, 0x0C, 0x43}));
  TCPUCache c(cpu);
  // The argument is the vendor number, and 1 selects the decoding of function 2.
  c.GetInfo(1);
  EXPECT_EQ(c.Level2(), 512);
  EXPECT_EQ(c.Level1Code(), 16);
  EXPECT_EQ(c.Level1Data(), 16);
  // Level1 is the sum of the code and data sizes, 16 + 16.
  EXPECT_EQ(c.Level1(), 32);
  EXPECT_EQ(c.Level3(), 0);
  EXPECT_EQ(
      c.Descriptions(),
      (std::vector<std::string>{"Instruction TLB, 4K pages, 4-way set associative, 32 entries",
                                "Instruction TLB, 4M pages, fully associative, 2 entries",
                                "Data TLB, 4K pages, 4-way set associative, 64 entries",
                                "Data TLB, 4M pages, 4-way set associative, 8 entries",
                                "Instruction cache 16K, 4-way set associative, 32 byte line size",
                                "Data cache, 16K, 4-way set associative, 32 byte line size",
                                "Unified cache, 32 byte cache line, 4-way set associative, 512K"}));
}

// The later byte wins, not the larger size: 0x43 then 0x44 gives 1024, and the reverse order gives
// 512.
TEST(CPUCache, LastSecondLevelDescriptorWins) {
  FakeCpu cpu;
  cpu.Set(2, descriptors({0x43, 0x44}));
  TCPUCache c(cpu);
  c.GetInfo(1);
  EXPECT_EQ(c.Level2(), 1024);
  // The same object is asked again after the registers change, so GetInfo must read them anew and
  // drop its earlier results.
  cpu.Set(2, descriptors({0x44, 0x43}));
  c.GetInfo(1);
  EXPECT_EQ(c.Level2(), 512);
  EXPECT_EQ(c.Descriptions().size(), 2u); // refilled, not appended
}

// 0x70 is a trace cache counted in thousands of micro-operations. Its 12 is still taken as the
// code size and enters the sum: 12 + 8 = 20.
TEST(CPUCache, Pentium4Descriptors) {
  FakeCpu cpu;
  cpu.Set(2, descriptors({0x70, 0x66, 0x7B}));
  TCPUCache c(cpu);
  c.GetInfo(1);
  EXPECT_EQ(c.Level1Code(), 12);
  EXPECT_EQ(c.Level1Data(), 8);
  EXPECT_EQ(c.Level2(), 512);
  EXPECT_EQ(c.Level1(), 20);
}

// These bytes set a size but have no line of text, so an empty description list does not mean that
// nothing was decoded.
TEST(CPUCache, SizesWithoutLines) {
  struct Case {
    std::uint8_t code;
    int level2;
  };
  // All five count as second level. Level3 stays 0 for them too, which decodeOne checks for the
  // whole byte range.
  const Case cases[] = {{0x29, 4096}, {0x22, 512}, {0x23, 1024}, {0x25, 2048}, {0x83, 512}};
  for (const Case &k : cases) {
    FakeCpu cpu;
    cpu.Set(2, descriptors({k.code}));
    TCPUCache c(cpu);
    c.GetInfo(1);
    EXPECT_EQ(c.Level2(), k.level2) << int(k.code);
    EXPECT_TRUE(c.Descriptions().empty()) << int(k.code);
  }
}

namespace {

// What one descriptor byte gives on its own.
struct Decoded {
  // The zeros stand for a byte that sets no size.
  int level2 = 0, level1Code = 0, level1Data = 0;
  std::vector<std::string> lines;
};
// A new fake processor and cache object for each byte keep results from carrying over. The checks
// on the sum and on Level3 sit here so that both loops over all 256 bytes make them.
Decoded decodeOne(std::uint8_t code) {
  FakeCpu cpu;
  cpu.Set(2, descriptors({code}));
  TCPUCache c(cpu);
  c.GetInfo(1);
  EXPECT_EQ(c.Level1(), c.Level1Code() + c.Level1Data()) << int(code);
  EXPECT_EQ(c.Level3(), 0) << int(code);
  return {c.Level2(), c.Level1Code(), c.Level1Data(), c.Descriptions()};
}

// n & (n - 1) clears the lowest set bit: 8 & 7 is 0, but 12 & 11 is 8. Zero would pass that test,
// hence the check on n > 0.
bool powerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

} // namespace

TEST(CPUCache, SizesFollowTheDescriptorGroups) {
  // The sizes grouped by value, as Intel documents the descriptors: every
  // byte in a group gives that size, every other byte none.
  const std::vector<std::pair<int, std::vector<std::uint8_t>>> level2 = {
      {128, {0x41, 0x79}},
      {256, {0x42, 0x7A, 0x82}},
      {512, {0x22, 0x43, 0x7B, 0x83}},
      {1024, {0x23, 0x44, 0x7C, 0x84}},
      {2048, {0x25, 0x45, 0x85}},
      {4096, {0x29}}};
  // The 12 belongs to the trace cache byte 0x70, and 0x71 and 0x72 are its larger kin.
  const std::vector<std::pair<int, std::vector<std::uint8_t>>> level1Code = {
      {8, {0x06}}, {12, {0x70}}, {16, {0x08, 0x71}}, {32, {0x72}}};
  const std::vector<std::pair<int, std::vector<std::uint8_t>>> level1Data = {
      {8, {0x0A, 0x66}}, {16, {0x0C, 0x67}}, {32, {0x68}}};
  // A code found in no group gives 0, the same value a byte without effect leaves in Decoded, so
  // one comparison covers both kinds.
  auto sizeOf = [](const auto &groups, int code) {
    for (const auto &[size, codes] : groups)
      for (std::uint8_t c : codes)
        if (c == code)
          return size;
    return 0;
  };
  // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
  // end.
  for (int code = 0; code < 256; ++code) {
    const Decoded d = decodeOne(static_cast<std::uint8_t>(code));
    EXPECT_EQ(d.level2, sizeOf(level2, code)) << std::hex << code;
    EXPECT_EQ(d.level1Code, sizeOf(level1Code, code)) << std::hex << code;
    EXPECT_EQ(d.level1Data, sizeOf(level1Data, code)) << std::hex << code;
  }
}

TEST(CPUCache, EveryDescriptionIsWellFormedAndStatesTheSizesItSets) {
  // The bytes that have a line, by what the line names (Intel's grouping);
  // each line names it in one of the forms below, with power-of-two ways and
  // entries, a cache's size is the size the byte sets, and a byte gives one
  // line at most.
  const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> kinds = {
      {"Instruction TLB", {0x01, 0x02, 0x50, 0x51, 0x52}},
      {"Data TLB", {0x03, 0x04, 0x5B, 0x5C, 0x5D}},
      {"Instruction ", {0x06, 0x08, 0x70, 0x71, 0x72}},
      {"Data cache", {0x0A, 0x0C, 0x66, 0x67, 0x68}},
      {"Unified cache", {0x41, 0x42, 0x43, 0x44, 0x45, 0x79, 0x7A, 0x7B, 0x7C, 0x82, 0x84, 0x85}},
      {"No L2 cache", {0x40}}};
  // An empty result means that the byte must have no line.
  auto kindOf = [&](int c) -> std::string {
    for (const auto &[kind, codes] : kinds)
      for (std::uint8_t k : codes)
        if (k == c)
          return kind;
    return {};
  };
  // Group 4, the ways, takes part only when the TLB is set associative. Group 5 holds the entries.
  const std::regex tlb(R"(^(Instruction|Data) TLB, (4K|4M|4K, 2M or 4M|4K or 4M) pages, )"
                       R"((fully associative|(\d+)-way set associative), (\d+) entries$)");
  // The comma is optional because the texts differ: "Instruction cache 16K" but "Instruction
  // cache, 8K".
  const std::regex code(R"(^Instruction cache,? (\d+)K, (\d+)-way set associative, )"
                        R"(32 byte line size$)");
  // Here the ways come before the size, so the group numbers are swapped against the plain cache
  // pattern. The sectored data cache below has the same order.
  const std::regex trace(R"(^Instruction Trace cache, (\d+) way set associative, (\d+)K uOps$)");
  const std::regex data(R"(^Data cache, (\d+)K, (\d+)-way set associative, 32 byte line size$)");
  const std::regex sectored(R"(^Data cache, sectored, 64 byte cache line, (\d+) way set )"
                            R"(associative, (\d+)K$)");
  // The optional space and the choice of hyphen or blank admit all the spellings in use, such as
  // "line,4-way" for 0x41 and "line, 8 way" for 0x82.
  const std::regex unified(R"(^Unified cache, (sectored, 64|32) byte cache line, ?(\d+)[- ]way )"
                           R"(set associative, (\d+)([KM])$)");
  for (int c = 0; c < 256; ++c) {
    const Decoded d = decodeOne(static_cast<std::uint8_t>(c));
    // This must be an assertion, since lines[0] is read below for a byte that has a kind.
    ASSERT_EQ(d.lines.size(), kindOf(c).empty() ? 0u : 1u) << std::hex << c;
    if (d.lines.empty()) {
      // A byte without a line gives a second-level size at most.
      EXPECT_EQ(d.level1Code + d.level1Data, 0) << std::hex << c;
      continue;
    }
    const std::string &line = d.lines[0];
    // The kind "Instruction " ends in a space so that it is a prefix of both "Instruction cache"
    // and "Instruction Trace cache".
    EXPECT_EQ(line.rfind(kindOf(c), 0), 0u) << std::hex << c << ": " << line;
    const auto number = [](const std::ssub_match &m) { return std::stoi(m.str()); };
    std::smatch m;
    // The expected sizes come from the text alone and stay 0 where it names no cache, so a TLB
    // byte that set a size would fail.
    int l2 = 0, l1c = 0, l1d = 0;
    if (std::regex_match(line, m, tlb)) {
      EXPECT_TRUE(powerOfTwo(number(m[5]))) << line;
      // matched is tested first because a fully associative TLB leaves group 4 empty, and stoi
      // throws on an empty string.
      EXPECT_TRUE(!m[4].matched || powerOfTwo(number(m[4]))) << line;
    } else if (std::regex_match(line, m, code)) {
      l1c = number(m[1]);
      EXPECT_TRUE(powerOfTwo(number(m[2]))) << line;
    } else if (std::regex_match(line, m, trace)) {
      l1c = number(m[2]);
      EXPECT_TRUE(powerOfTwo(number(m[1]))) << line;
    } else if (std::regex_match(line, m, data)) {
      l1d = number(m[1]);
      EXPECT_TRUE(powerOfTwo(number(m[2]))) << line;
    } else if (std::regex_match(line, m, sectored)) {
      l1d = number(m[2]);
      EXPECT_TRUE(powerOfTwo(number(m[1]))) << line;
    } else if (std::regex_match(line, m, unified)) {
      // Sizes are kept in K, so a line saying 2M must go with 2048.
      l2 = number(m[3]) * (m[4] == "M" ? 1024 : 1);
      EXPECT_TRUE(powerOfTwo(number(m[2]))) << line;
    } else {
      // A line that fits none of the patterns may only be this one, which belongs to byte 0x40.
      EXPECT_EQ(line, "No L2 cache (P6 family), or No L3 cache (Pentium 4 and Xeon processors)")
          << std::hex << c;
    }
    EXPECT_EQ(d.level2, l2) << line;
    EXPECT_EQ(d.level1Code, l1c) << line;
    EXPECT_EQ(d.level1Data, l1d) << line;
  }
}

TEST(CPUCache, KnownIntelProcessors) {
  // Function 2 as these processors answer it (the Pentium 4's is the
  // example of Intel's manual), and what their caches come to.
  struct Case {
    const char *name;
    // The low byte of EAX is the repeat count, 1 in all these leaves, and not a descriptor.
    TCpuidLeaf leaf;
    int level1Code, level1Data, level2;
    std::vector<std::string> lines;
  };
  // These six lines recur in the P6 family cases. Lines found in one processor only are written
  // out in its case.
  const std::string itlb4k = "Instruction TLB, 4K pages, 4-way set associative, 32 entries";
  const std::string itlb4m = "Instruction TLB, 4M pages, fully associative, 2 entries";
  const std::string dtlb4k = "Data TLB, 4K pages, 4-way set associative, 64 entries";
  const std::string dtlb4m = "Data TLB, 4M pages, 4-way set associative, 8 entries";
  const std::string i16 = "Instruction cache 16K, 4-way set associative, 32 byte line size";
  const std::string d16 = "Data cache, 16K, 4-way set associative, 32 byte line size";
  // Bytes are read from the low end of each register. The Pentium Pro's EDX 0x06040A42 gives 0x42,
  // 0x0A, 0x04, 0x06, so its second-level line stands before the data cache. The Pentium 4's EAX
  // gives 0x50, 0x5B, 0x66 after the count, and the zero bytes in its EDX are passed over.
  const Case cases[] = {
      {"Pentium Pro, 256K",
       {0x03020101, 0, 0, 0x06040A42},
       8,
       8,
       256,
       {itlb4k, itlb4m, dtlb4k, "Unified cache, 32 byte cache line, 4-way set associative, 256K",
        "Data cache, 8K, 2-way set associative, 32 byte line size", dtlb4m,
        "Instruction cache, 8K, 4-way set associative, 32 byte line size"}},
      {"Pentium II",
       {0x03020101, 0, 0, 0x0C040843},
       16,
       16,
       512,
       {itlb4k, itlb4m, dtlb4k, "Unified cache, 32 byte cache line, 4-way set associative, 512K",
        i16, dtlb4m, d16}},
      {"Celeron (Mendocino)",
       {0x03020101, 0, 0, 0x0C040841},
       16,
       16,
       128,
       {itlb4k, itlb4m, dtlb4k, "Unified cache, 32 byte cache line,4-way set associative, 128K",
        i16, dtlb4m, d16}},
      {"Pentium III (Coppermine)",
       {0x03020101, 0, 0, 0x0C040882},
       16,
       16,
       256,
       {itlb4k, itlb4m, dtlb4k, "Unified cache, 32 byte cache line, 8 way set associative, 256K",
        i16, dtlb4m, d16}},
      {"Pentium 4",
       {0x665B5001, 0, 0, 0x007A7000},
       12,
       8,
       256,
       {"Instruction TLB, 4K, 2M or 4M pages, fully associative, 64 entries",
        "Data TLB, 4K or 4M pages, fully associative, 64 entries",
        "Data cache, sectored, 64 byte cache line, 4 way set associative, 8K",
        "Instruction Trace cache, 8 way set associative, 12K uOps",
        "Unified cache, sectored, 64 byte cache line, 8 way set associative, 256K"}},
  };
  for (const Case &k : cases) {
    FakeCpu cpu;
    cpu.Set(2, k.leaf);
    TCPUCache c(cpu);
    c.GetInfo(1);
    EXPECT_EQ(c.Level1Code(), k.level1Code) << k.name;
    EXPECT_EQ(c.Level1Data(), k.level1Data) << k.name;
    EXPECT_EQ(c.Level1(), k.level1Code + k.level1Data) << k.name;
    EXPECT_EQ(c.Level2(), k.level2) << k.name;
    EXPECT_EQ(c.Level3(), 0) << k.name;
    EXPECT_EQ(c.Descriptions(), k.lines) << k.name;
  }
}

TEST(CPUCache, RepeatCountRunsFunctionTwoThatManyTimes) {
  FakeCpu cpu;
  // The fake gives these answers one after the other. All three carry the count 3, and their sizes
  // differ so that the result shows which one was decoded.
  cpu.SetSequence(2, {descriptors({0x43}, 3), descriptors({0x44}, 3), descriptors({0x29}, 3)});
  TCPUCache c(cpu);
  c.GetInfo(1);
  // The run that reveals the count is itself one of the three.
  EXPECT_EQ(cpu.calls[2], 3);
  EXPECT_EQ(c.Level2(), 4096); // only the last execution counts
  // Index 0 holds the repeat count, so the first descriptor is at index 1.
  EXPECT_EQ(c.Descriptors()[1], 0x29);
}

// Function 2 must run once for its count to be known. With a count of 0 the bytes 0x43 and 0x0C
// are then ignored, though they would give 512 and 16.
TEST(CPUCache, RepeatCountZeroDecodesNothing) {
  FakeCpu cpu;
  cpu.Set(2, descriptors({0x43, 0x0C}, 0));
  TCPUCache c(cpu);
  c.GetInfo(1);
  EXPECT_EQ(cpu.calls[2], 1);
  EXPECT_EQ(c.Level2(), 0);
  EXPECT_EQ(c.Level1(), 0);
  EXPECT_TRUE(c.Descriptions().empty());
}

TEST(CPUCache, AmdDuronGetsSixtyFourK) {
  FakeCpu cpu;
  cpu.Set(1, {0x00000671, 0, 0, 0}); // family 6 model 7
  const char name[] = "AMD Duron(tm) processor";
  // The name is spread over three functions of four registers, 48 bytes in all. The zeros behind
  // the copied text end the string.
  std::uint32_t regs[12] = {};
  std::memcpy(regs, name, sizeof name);
  for (int f = 0; f < 3; ++f)
    cpu.Set(0x80000002 + f, {regs[4 * f], regs[4 * f + 1], regs[4 * f + 2], regs[4 * f + 3]});
  // The fields can be read off the lines expected below. In 0x40020140 the top byte 0x40 is 64K,
  // 0x02 the ways, 0x01 the lines per tag and the low 0x40 the line size. In 0xFF20FF10 the
  // entries are 0x10 = 16 for instructions and 0x20 = 32 for data.
  cpu.Set(0x80000005, {0x0408FF08, 0xFF20FF10, 0x40020140, 0x40020140});
  cpu.Set(0x80000006, {0, 0x41004100, 0x00408140, 0});
  TCPUCache c(cpu);
  // Vendor 2 selects the AMD functions from 0x80000005 on in place of the descriptor bytes.
  c.GetInfo(2);
  EXPECT_EQ(c.NameString(), name);
  // Function 1 gave 0x671, read as one hexadecimal digit each for family 6, model 7 and stepping
  // 1.
  EXPECT_EQ(c.Family(), 6);
  EXPECT_EQ(c.Model(), 7);
  EXPECT_EQ(c.Stepping(), 1);
  EXPECT_EQ(c.Level2(), 0); // high byte of the L2 size field is 0

  EXPECT_EQ(c.Descriptions().size(), 6u); // second-level TLBs without entries add nothing

  // The size field is now 0x0140, so its high byte is no longer 0. That is 320 as a number, yet a
  // Duron is expected to report 64. The low bytes 0x10 in the second register give the two new TLB
  // lines their 16 entries.
  cpu.Set(0x80000006, {0, 0x41104110, 0x01408140, 0});
  c.GetInfo(2);
  EXPECT_EQ(c.Level2(), 64);
  EXPECT_EQ(c.Level1Data(), 64);
  EXPECT_EQ(c.Level1Code(), 64);
  EXPECT_EQ(c.Level3(), 0);
  EXPECT_EQ(c.Descriptions(),
            (std::vector<std::string>{
                "Instruction TLB, 2M/4M pages, fully associative, 8 entries",
                "Instruction TLB, 4K pages, fully associative, 16 entries",
                "Instruction cache 64K, 2-way associative, 64 byte line size, 1 line per tag",
                "Data TLB, 2M/4M pages, 4-way associative, 8 entries",
                "Data TLB, 4K pages, fully associative, 32 entries",
                "Data cache 64K, 2-way associative, 64 byte line size, 1 line per tag",
                "L2 Instruction TLB, 4K pages, fully associative, 16 entries",
                "L2 Data TLB, 4K pages, fully associative, 16 entries",
                "Unified cache 64K, 16-way associative, 64 byte line size, 129 line per tag"}));
}

TEST(CPUCache, AmdOtherModelsGetNoSecondLevel) {
  struct Case {
    std::uint32_t eax1;
    const char *name;
    int level2;
  };
  // The model digit decides within family 6: models 6 and 7 report a size and model 8 does not.
  // The last row shows that Duron in the name does not help a processor of family 5.
  const Case cases[] = {{0x00000662, "AMD Athlon(tm) XP", 256},
                        {0x00000672, "AMD Athlon(tm) XP", 256},
                        {0x00000681, "AMD Athlon(tm) XP", 0},
                        {0x00000F48, "AMD Athlon(tm) 64", 0},
                        {0x00000562, "AMD-K6 Duron", 0}};
  for (const Case &k : cases) {
    FakeCpu cpu;
    cpu.Set(1, {k.eax1, 0, 0, 0});
    std::uint32_t regs[12] = {};
    // The name is a pointer here, so its length comes from strlen. The zeroed registers supply the
    // terminator.
    std::memcpy(regs, k.name, std::strlen(k.name));
    for (int f = 0; f < 3; ++f)
      cpu.Set(0x80000002 + f, {regs[4 * f], regs[4 * f + 1], regs[4 * f + 2], regs[4 * f + 3]});
    // The size field 0x0100 is 256 and the same in all cases, so a different result can come only
    // from the family, the model or the name.
    cpu.Set(0x80000006, {0, 0, 0x01008140, 0});
    TCPUCache c(cpu);
    c.GetInfo(2);
    EXPECT_EQ(c.Level2(), k.level2) << k.name << std::hex << k.eax1;
    // The unified cache line is added last when there is one. The test for an empty list must come
    // first, because back() needs an element.
    bool unified =
        !c.Descriptions().empty() && c.Descriptions().back().rfind("Unified cache", 0) == 0;
    EXPECT_EQ(unified, k.level2 != 0);
  }
}

TEST(CPUCache, DuronTestIsCaseSensitive) {
  FakeCpu cpu;
  cpu.Set(1, {0x00000670, 0, 0, 0});
  const char name[] = "AMD DURON";
  std::uint32_t regs[12] = {};
  std::memcpy(regs, name, sizeof name);
  // The name and its terminator take ten bytes, so the 16 of the first name function are enough.
  cpu.Set(0x80000002, {regs[0], regs[1], regs[2], regs[3]});
  cpu.Set(0x80000006, {0, 0, 0x01008140, 0});
  TCPUCache c(cpu);
  c.GetInfo(2);
  // Family 6 model 7 without a recognised Duron name keeps the 256 of the size field. A match that
  // ignored case would give 64.
  EXPECT_EQ(c.Level2(), 256);
}

TEST(CPUCache, CyrixLevelOneFromDescriptorByte) {
  struct Case {
    std::uint32_t ecx;
    int level1;
  };
  // The first four rows put 0x80 in each byte of ECX in turn, and one such byte is enough for 16K.
  // 0x81 has the same high bit but gives 0, so the whole byte must match.
  const Case cases[] = {{0x00000080, 16}, {0x80000000, 16}, {0x00800000, 16},
                        {0x00008000, 16}, {0x00000070, 0},  {0x81818181, 0}};
  for (const Case &k : cases) {
    FakeCpu cpu;
    // The other registers hold different patterns, so that a value taken from the wrong one would
    // show in CyrixInfo.
    cpu.Set(0x80000005, {0x11111111, 0x22222222, k.ecx, 0x33333333});
    TCPUCache c(cpu);
    c.GetInfo(3);
    // The size counts for level 1 as a whole, and the data part stays 0.
    EXPECT_EQ(c.Level1(), k.level1) << std::hex << k.ecx;
    EXPECT_EQ(c.Level2(), 0);
    EXPECT_EQ(c.Level1Data(), 0);
    EXPECT_TRUE(c.Descriptions().empty());
    // The order differs from the leaf's: ECX comes first and EBX second.
    EXPECT_EQ(c.CyrixInfo()[0], k.ecx);
    EXPECT_EQ(c.CyrixInfo()[1], 0x22222222u);
  }
}

TEST(CPUCache, OtherVendorsReadOnlyTheNumbers) {
  // None of these is 1, 2 or 3, the numbers that have a decoding of their own. Negative and large
  // values must be accepted as well.
  for (int vendor : {0, 4, 10, -1, 99}) {
    FakeCpu cpu;
    cpu.Set(1, {0x00000F29, 0, 0, 0});
    // This byte and the AMD register values below would give sizes if they were decoded, so the
    // zeros expected later are a real result.
    cpu.Set(2, descriptors({0x43}));
    // With the low byte first, 0x20444d41 is 41 4D 44 20, the text "AMD " with its blank kept.
    cpu.Set(0x80000002, {0x20444d41, 0, 0, 0});
    cpu.Set(0x80000005, {0xff08ff08, 0xff20ff20, 0x40020140, 0x40020140});
    TCPUCache c(cpu);
    c.GetInfo(vendor);
    EXPECT_EQ(c.Family(), 15);
    EXPECT_EQ(c.Model(), 2);
    EXPECT_EQ(c.Stepping(), 9);
    EXPECT_EQ(c.NameString(), "AMD ");
    EXPECT_EQ(c.Level1(), 0);
    EXPECT_EQ(c.Level2(), 0);
    EXPECT_EQ(c.Level3(), 0);
    EXPECT_TRUE(c.Descriptions().empty());
    // Function 2 must not even be run for these vendors.
    EXPECT_EQ(cpu.calls[2], 0);
  }
}

TEST(CPUCache, AssocTexts) {
  // The code is not simply the number of ways: 2 and 4 stand for themselves, but 6 means 8 ways
  // and 8 means 16.
  const std::pair<int, const char *> cases[] = {{0, "Off"},
                                                {1, "Direct mapped"},
                                                {2, "2-way associative"},
                                                {3, "fully associative"},
                                                {4, "4-way associative"},
                                                {6, "8-way associative"},
                                                {8, "16-way associative"},
                                                {0xFF, "fully associative"}};
  // The code is kept as an int so that a failure prints it as a number. A uint8_t would be printed
  // as a character.
  for (const auto &[code, text] : cases)
    EXPECT_EQ(TCPUCache::AssocText(static_cast<std::uint8_t>(code)), text) << code;
}
