// Cache sizes and descriptions by vendor, from descriptor bytes and
// register values.
#include <gtest/gtest.h>

#include <cstring>

#include "sysinfo/cpucache.h"
#include "sysinfo_fakes.h"

using namespace tn;
using tn::test::FakeCpu;

namespace {

// Function 2 registers holding the repeat count and then the given bytes.
TCpuidLeaf descriptors(std::vector<std::uint8_t> bytes, std::uint8_t count = 1) {
  std::uint8_t b[16] = {count};
  for (std::size_t i = 0; i < bytes.size() && i < 15; ++i)
    b[i + 1] = bytes[i];
  auto reg = [&](int k) {
    return static_cast<std::uint32_t>(b[4 * k] | (b[4 * k + 1] << 8) | (b[4 * k + 2] << 16) |
                                      (static_cast<std::uint32_t>(b[4 * k + 3]) << 24));
  };
  return {reg(0), reg(1), reg(2), reg(3)};
}

} // namespace

TEST(CPUCache, IntelDescriptorsInOrder) {
  FakeCpu cpu;
  cpu.Set(2, descriptors({0x01, 0x02, 0x03, 0x04, 0x08, 0x0C, 0x43}));
  TCPUCache c(cpu);
  c.GetInfo(1);
  EXPECT_EQ(c.Level2(), 512);
  EXPECT_EQ(c.Level1Code(), 16);
  EXPECT_EQ(c.Level1Data(), 16);
  EXPECT_EQ(c.Level1(), 32);
  EXPECT_EQ(c.Level3(), 0);
  EXPECT_EQ(c.Descriptions(),
            (std::vector<std::string>{
                "Instruction TLB, 4K pages, 4-way set associative, 32 entries",
                "Instruction TLB, 4M pages, fully associative, 2 entries",
                "Data TLB, 4K pages, 4-way set associative, 64 entries",
                "Data TLB, 4M pages, 4-way set associative, 8 entries",
                "Instruction cache 16K, 4-way set associative, 32 byte line size",
                "Data cache, 16K, 4-way set associative, 32 byte line size",
                "Unified cache, 32 byte cache line, 4-way set associative, 512K"}));
}

TEST(CPUCache, LastSecondLevelDescriptorWins) {
  FakeCpu cpu;
  cpu.Set(2, descriptors({0x43, 0x44}));
  TCPUCache c(cpu);
  c.GetInfo(1);
  EXPECT_EQ(c.Level2(), 1024);
  cpu.Set(2, descriptors({0x44, 0x43}));
  c.GetInfo(1);
  EXPECT_EQ(c.Level2(), 512);
  EXPECT_EQ(c.Descriptions().size(), 2u); // refilled, not appended
}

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

TEST(CPUCache, SizesWithoutLines) {
  struct Case {
    std::uint8_t code;
    int level2;
  };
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

TEST(CPUCache, EveryDescriptorLine) {
  struct Case {
    std::uint8_t code;
    int l2, l1c, l1d;
    const char *line;
  };
  const Case cases[] = {
      {0x06, 0, 8, 0, "Instruction cache, 8K, 4-way set associative, 32 byte line size"},
      {0x0A, 0, 0, 8, "Data cache, 8K, 2-way set associative, 32 byte line size"},
      {0x40, 0, 0, 0, "No L2 cache (P6 family), or No L3 cache (Pentium 4 and Xeon processors)"},
      {0x41, 128, 0, 0, "Unified cache, 32 byte cache line,4-way set associative, 128K"},
      {0x42, 256, 0, 0, "Unified cache, 32 byte cache line, 4-way set associative, 256K"},
      {0x44, 1024, 0, 0, "Unified cache, 32 byte cache line, 4-way set associative, 1M"},
      {0x45, 2048, 0, 0, "Unified cache, 32 byte cache line, 4-way set associative, 2M"},
      {0x50, 0, 0, 0, "Instruction TLB, 4K, 2M or 4M pages, fully associative, 64 entries"},
      {0x51, 0, 0, 0, "Instruction TLB, 4K, 2M or 4M pages, fully associative, 128 entries"},
      {0x52, 0, 0, 0, "Instruction TLB, 4K, 2M or 4M pages, fully associative, 256 entries"},
      {0x5B, 0, 0, 0, "Data TLB, 4K or 4M pages, fully associative, 64 entries"},
      {0x5C, 0, 0, 0, "Data TLB, 4K or 4M pages, fully associative, 128 entries"},
      {0x5D, 0, 0, 0, "Data TLB, 4K or 4M pages, fully associative, 256 entries"},
      {0x66, 0, 0, 8, "Data cache, sectored, 64 byte cache line, 4 way set associative, 8K"},
      {0x67, 0, 0, 16, "Data cache, sectored, 64 byte cache line, 4 way set associative, 16K"},
      {0x68, 0, 0, 32, "Data cache, sectored, 64 byte cache line, 4 way set associative, 32K"},
      {0x70, 0, 12, 0, "Instruction Trace cache, 8 way set associative, 12K uOps"},
      {0x71, 0, 16, 0, "Instruction Trace cache, 8 way set associative, 16K uOps"},
      {0x72, 0, 32, 0, "Instruction Trace cache, 8 way set associative, 32K uOps"},
      {0x79, 128, 0, 0,
       "Unified cache, sectored, 64 byte cache line, 8 way set associative, 128K"},
      {0x7A, 256, 0, 0,
       "Unified cache, sectored, 64 byte cache line, 8 way set associative, 256K"},
      {0x7B, 512, 0, 0,
       "Unified cache, sectored, 64 byte cache line, 8 way set associative, 512K"},
      {0x7C, 1024, 0, 0, "Unified cache, sectored, 64 byte cache line, 8 way set associative, 1M"},
      {0x82, 256, 0, 0, "Unified cache, 32 byte cache line, 8 way set associative, 256K"},
      {0x84, 1024, 0, 0, "Unified cache, 32 byte cache line, 8 way set associative, 1M"},
      {0x85, 2048, 0, 0, "Unified cache, 32 byte cache line, 8 way set associative, 2M"},
  };
  for (const Case &k : cases) {
    FakeCpu cpu;
    cpu.Set(2, descriptors({k.code}));
    TCPUCache c(cpu);
    c.GetInfo(1);
    EXPECT_EQ(c.Level2(), k.l2) << int(k.code);
    EXPECT_EQ(c.Level1Code(), k.l1c) << int(k.code);
    EXPECT_EQ(c.Level1Data(), k.l1d) << int(k.code);
    EXPECT_EQ(c.Descriptions(), std::vector<std::string>{k.line}) << int(k.code);
  }
}

TEST(CPUCache, RepeatCountRunsFunctionTwoThatManyTimes) {
  FakeCpu cpu;
  cpu.SetSequence(2, {descriptors({0x43}, 3), descriptors({0x44}, 3), descriptors({0x29}, 3)});
  TCPUCache c(cpu);
  c.GetInfo(1);
  EXPECT_EQ(cpu.calls[2], 3);
  EXPECT_EQ(c.Level2(), 4096); // only the last execution counts
  EXPECT_EQ(c.Descriptors()[1], 0x29);
}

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
  std::uint32_t regs[12] = {};
  std::memcpy(regs, name, sizeof name);
  for (int f = 0; f < 3; ++f)
    cpu.Set(0x80000002 + f, {regs[4 * f], regs[4 * f + 1], regs[4 * f + 2], regs[4 * f + 3]});
  cpu.Set(0x80000005, {0x0408FF08, 0xFF20FF10, 0x40020140, 0x40020140});
  cpu.Set(0x80000006, {0, 0x41004100, 0x00408140, 0});
  TCPUCache c(cpu);
  c.GetInfo(2);
  EXPECT_EQ(c.NameString(), name);
  EXPECT_EQ(c.Family(), 6);
  EXPECT_EQ(c.Model(), 7);
  EXPECT_EQ(c.Stepping(), 1);
  EXPECT_EQ(c.Level2(), 0); // high byte of the L2 size field is 0

  EXPECT_EQ(c.Descriptions().size(), 6u); // second-level TLBs without entries add nothing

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
  const Case cases[] = {{0x00000662, "AMD Athlon(tm) XP", 256},
                        {0x00000672, "AMD Athlon(tm) XP", 256},
                        {0x00000681, "AMD Athlon(tm) XP", 0},
                        {0x00000F48, "AMD Athlon(tm) 64", 0},
                        {0x00000562, "AMD-K6 Duron", 0}};
  for (const Case &k : cases) {
    FakeCpu cpu;
    cpu.Set(1, {k.eax1, 0, 0, 0});
    std::uint32_t regs[12] = {};
    std::memcpy(regs, k.name, std::strlen(k.name));
    for (int f = 0; f < 3; ++f)
      cpu.Set(0x80000002 + f, {regs[4 * f], regs[4 * f + 1], regs[4 * f + 2], regs[4 * f + 3]});
    cpu.Set(0x80000006, {0, 0, 0x01008140, 0});
    TCPUCache c(cpu);
    c.GetInfo(2);
    EXPECT_EQ(c.Level2(), k.level2) << k.name << std::hex << k.eax1;
    bool unified = !c.Descriptions().empty() &&
                   c.Descriptions().back().rfind("Unified cache", 0) == 0;
    EXPECT_EQ(unified, k.level2 != 0);
  }
}

TEST(CPUCache, DuronTestIsCaseSensitive) {
  FakeCpu cpu;
  cpu.Set(1, {0x00000670, 0, 0, 0});
  const char name[] = "AMD DURON";
  std::uint32_t regs[12] = {};
  std::memcpy(regs, name, sizeof name);
  cpu.Set(0x80000002, {regs[0], regs[1], regs[2], regs[3]});
  cpu.Set(0x80000006, {0, 0, 0x01008140, 0});
  TCPUCache c(cpu);
  c.GetInfo(2);
  EXPECT_EQ(c.Level2(), 256);
}

TEST(CPUCache, CyrixLevelOneFromDescriptorByte) {
  struct Case {
    std::uint32_t ecx;
    int level1;
  };
  const Case cases[] = {{0x00000080, 16}, {0x80000000, 16}, {0x00800000, 16},
                        {0x00008000, 16}, {0x00000070, 0},  {0x81818181, 0}};
  for (const Case &k : cases) {
    FakeCpu cpu;
    cpu.Set(0x80000005, {0x11111111, 0x22222222, k.ecx, 0x33333333});
    TCPUCache c(cpu);
    c.GetInfo(3);
    EXPECT_EQ(c.Level1(), k.level1) << std::hex << k.ecx;
    EXPECT_EQ(c.Level2(), 0);
    EXPECT_EQ(c.Level1Data(), 0);
    EXPECT_TRUE(c.Descriptions().empty());
    EXPECT_EQ(c.CyrixInfo()[0], k.ecx);
    EXPECT_EQ(c.CyrixInfo()[1], 0x22222222u);
  }
}

TEST(CPUCache, OtherVendorsReadOnlyTheNumbers) {
  for (int vendor : {0, 4, 10, -1, 99}) {
    FakeCpu cpu;
    cpu.Set(1, {0x00000F29, 0, 0, 0});
    cpu.Set(2, descriptors({0x43}));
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
    EXPECT_EQ(cpu.calls[2], 0);
  }
}

TEST(CPUCache, AssocTexts) {
  const std::pair<int, const char *> cases[] = {
      {0, "Off"},
      {1, "Direct mapped"},
      {2, "2-way associative"},
      {3, "fully associative"},
      {4, "4-way associative"},
      {6, "8-way associative"},
      {8, "16-way associative"},
      {0xFF, "fully associative"}};
  for (const auto &[code, text] : cases)
    EXPECT_EQ(TCPUCache::AssocText(static_cast<std::uint8_t>(code)), text) << code;
}
