// The processor object over recorded register dumps of named processors,
// end to end, and the pieces it is made of.
#include <gtest/gtest.h>

#include <cstring>

#include "sysinfo/cpu.h"
#include "sysinfo/cpunames.h"
#include "sysinfo/errorsink.h"
#include "sysinfo_fakes.h"

using namespace tn;
using tn::test::FakeCpu;
using tn::test::FakeSys;

namespace {

// Intel(R) Pentium(R) 4 CPU 3.00GHz (family 15 model 4, Prescott).
FakeCpu Pentium4_300() {
  // A row is a function number and its answer in the order EAX, EBX, ECX, EDX. The vendor text
  // therefore reads EBX, EDX, ECX: "Genu", "ineI", "ntel". The signature 0x0F43 splits by nibbles
  // into family 15, model 4, stepping 3.
  return FakeCpu({
      {0x00000000, {0x00000005, 0x756e6547, 0x6c65746e, 0x49656e69}},
      {0x00000001, {0x00000f43, 0x00020800, 0x0000649d, 0xbfebfbff}},
      {0x00000002, {0x605b5001, 0x00000000, 0x00000000, 0x007d7040}},
      {0x80000000, {0x80000008, 0x00000000, 0x00000000, 0x00000000}},
      {0x80000001, {0x00000000, 0x00000000, 0x00000000, 0x20100800}},
      {0x80000002, {0x20202020, 0x20202020, 0x20202020, 0x6e492020}},
      {0x80000003, {0x286c6574, 0x50202952, 0x69746e65, 0x52286d75}},
      {0x80000004, {0x20342029, 0x20555043, 0x30302e33, 0x007a4847}},
      {0x80000005, {0x00000000, 0x00000000, 0x00000000, 0x00000000}},
      {0x80000006, {0x00000000, 0x00000000, 0x08006040, 0x00000000}},
  });
}

// Intel(R) Pentium(R) M processor 2.00GHz (family 6 model 13, Dothan). Its
// functions past 0x80000004 answer what its last standard function does.
FakeCpu PentiumM_200() {
  // The braces after the rows hold the answer for functions that have no row. They repeat the row
  // of function 2, so 0x80000005 and 0x80000006 return cache descriptors here instead of cache
  // sizes.
  return FakeCpu(
      {
          {0x00000000, {0x00000002, 0x756e6547, 0x6c65746e, 0x49656e69}},
          {0x00000001, {0x000006d6, 0x00000816, 0x00000180, 0xafe9f9bf}},
          {0x00000002, {0x02b3b001, 0x000000f0, 0x00000000, 0x2c04307d}},
          {0x80000000, {0x80000004, 0x00000000, 0x00000000, 0x00000000}},
          {0x80000001, {0x00000000, 0x00000000, 0x00000000, 0x00000000}},
          {0x80000002, {0x20202020, 0x20202020, 0x65746e49, 0x2952286c}},
          {0x80000003, {0x6e655020, 0x6d756974, 0x20295228, 0x7270204d}},
          {0x80000004, {0x7365636f, 0x20726f73, 0x30302e32, 0x007a4847}},
      },
      {0x02b3b001, 0x000000f0, 0x00000000, 0x2c04307d});
}

// AMD Athlon(tm) 64 Processor 3200+ (family 15 model 4).
FakeCpu Athlon64_3200() {
  // In function 0x80000005, ECX and EDX describe the data and the code cache. 0x40020140 reads
  // from the top byte down as 64 KB, 2-way, 1 line per tag, 64 byte lines.
  return FakeCpu({
      {0x00000000, {0x00000001, 0x68747541, 0x444d4163, 0x69746e65}},
      {0x00000001, {0x00000f48, 0x00000800, 0x00000000, 0x078bfbff}},
      {0x80000000, {0x80000018, 0x68747541, 0x444d4163, 0x69746e65}},
      {0x80000001, {0x00000f48, 0x0000010a, 0x00000000, 0xe1d3fbff}},
      {0x80000002, {0x20444d41, 0x6c687441, 0x74286e6f, 0x3620296d}},
      {0x80000003, {0x72502034, 0x7365636f, 0x20726f73, 0x30303233}},
      {0x80000004, {0x0000002b, 0x00000000, 0x00000000, 0x00000000}},
      {0x80000005, {0xff08ff08, 0xff20ff20, 0x40020140, 0x40020140}},
      {0x80000006, {0x00000000, 0x42004200, 0x04008140, 0x00000000}},
  });
}

// AMD EPYC as a virtual machine reports it (family 23 model 1 stepping 2).
FakeCpu EpycVm() {
  // The signature 0x00800F12 has 15 in its base family field and 8 in the extended one, which add
  // up to 23. The name ends inside function 0x80000002, so there are no rows for the next two.
  return FakeCpu({
      {0x00000000, {0x0000000D, 0x68747541, 0x444D4163, 0x69746E65}},
      {0x00000001, {0x00800F12, 0x02100800, 0xFFF83203, 0x178BFBFD}},
      {0x80000000, {0x80000021, 0x68747541, 0x444D4163, 0x69746E65}},
      {0x80000001, {0x00800F12, 0x40000000, 0x004003F3, 0x2FD3FBFD}},
      {0x80000002, {0x20444D41, 0x43595045, 0x00000000, 0x00000000}},
      {0x80000005, {0xFF40FF40, 0xFF40FF40, 0x20080140, 0x40040140}},
      {0x80000006, {0x36006400, 0x56006400, 0x02006140, 0x0200C140}},
  });
}

// A host whose clock runs with the fake TSC at the given rate.
struct Bench {
  // The processor keeps a pointer into the system next to it, so a Bench has to stay where it was
  // built: a copy's processor would go on reading the first one's clock.
  FakeCpu cpu;
  FakeSys sys;
  // The rate and the clock are wired in the body, when both members exist. Sleeping on the fake
  // system moves the clock, and the counter follows it at this rate, so a measurement gives the
  // same result on each run.
  Bench(FakeCpu c, double mhz) : cpu(std::move(c)) {
    cpu.clockMicros = &sys.clock;
    cpu.mhz = mhz;
  }
};

} // namespace

// The same facts come from two sources: the CPUID dump and the registry. Each has its own
// accessors, so the Reg values are checked apart from the decoded ones.
TEST(CpuDump, Pentium4_300) {
  Bench b(Pentium4_300(), 2998.2);
  b.sys.processors = 2;
  b.sys.registry.Set(kCentralProcessor0, "VendorIdentifier", std::string("GenuineIntel"));
  b.sys.registry.Set(kCentralProcessor0, "Identifier",
                     std::string("x86 Family 15 Model 4 Stepping 3"));
  b.sys.registry.Set(kCentralProcessor0, "ProcessorNameString",
                     std::string("Intel(R) Pentium(R) 4 CPU 3.00GHz"));
  // This is stored as a 32-bit integer because the reader goes by kind: the same name holding a
  // string would read as 0.
  b.sys.registry.Set(kCentralProcessor0, "~MHz", std::int32_t{2992});
  TCPU cpu(b.cpu, b.sys);
  cpu.GetInfo(true, true);

  EXPECT_EQ(cpu.VendorString(), "GenuineIntel");
  EXPECT_EQ(cpu.VendorIndex(), 1);
  EXPECT_EQ(cpu.Vendor(), "Intel Corporation");
  EXPECT_EQ(cpu.Family(), 15);
  EXPECT_EQ(cpu.Model(), 4);
  EXPECT_EQ(cpu.Stepping(), 3);
  // The type sits in bits 12 and 13 of the signature, above the family nibble. 0x0F43 has both
  // clear, which gives type 0, the primary processor.
  EXPECT_EQ(cpu.ProcessorType(), 0);
  EXPECT_EQ(cpu.Brand(), 0);
  EXPECT_EQ(cpu.ExtendedFamily(), 0);
  // Family 15 alone does not settle the kind. The extended family from 0x80000001 decides, and it
  // is 0 in this dump, which gives cf786; a 1 there would give cf8086_64.
  EXPECT_EQ(cpu.FamilyType(), TCPUFamily::cf786);
  EXPECT_EQ(cpu.Architecture(), TCPUArchitecture::IA_32);
  EXPECT_EQ(cpu.CPUType(), TCPUType::ctPrimary);
  EXPECT_EQ(cpu.MaximumFunctionLevel(), 5u);
  EXPECT_EQ(cpu.MaximumExtendedFunctionLevel(), 0x80000008u);
  // The leading blanks are part of the answer and are kept: three registers of four blanks and two
  // more in 0x6E492020 make 14.
  EXPECT_EQ(cpu.NameString(), "              Intel(R) Pentium(R) 4 CPU 3.00GHz");
  EXPECT_EQ(cpu.Frequency(), 3000); // 2998 snaps to 3000
  // The groups are EAX, EDX and ECX of function 1, in that order and each split into halves:
  // 00000F43, BFEBFBFF, 0000649D.
  EXPECT_EQ(cpu.SerialNumber(), "0000-0F43-BFEB-FBFF-0000-649D");
  EXPECT_FALSE(cpu.FDIVBug());
  EXPECT_EQ(cpu.Count(), 2);
  EXPECT_EQ(cpu.RegVendor(), "GenuineIntel");
  EXPECT_EQ(cpu.RegVendorID(), "x86 Family 15 Model 4 Stepping 3");
  EXPECT_EQ(cpu.RegNameString(), "Intel(R) Pentium(R) 4 CPU 3.00GHz");
  // The registry value is passed on as stored. The snapping that turns 2998 into 3000 applies to
  // the measured frequency.
  EXPECT_EQ(cpu.RegFrequency(), 2992);
  // Model 4 of family 15 is not in the name tables.
  EXPECT_EQ(cpu.FriendlyName(), "");
  EXPECT_EQ(cpu.CodeName(), "");

  const TCPUFeatures &f = cpu.Features();
  EXPECT_TRUE(f.FPU && f.VME && f.DE && f.PSE && f.TSC && f.MSR && f.PAE && f.MCE && f.CX8 &&
              f.APIC && f.SEP && f.MTRR && f.PGE && f.MCA && f.CMOV && f.PAT && f.PSE36);
  // PSN is bit 18 of EDX. In 0xBFEBFBFF the third byte from the bottom is 0xEB, binary 11101011,
  // where that bit is clear while its neighbours 17 and 19 are set.
  EXPECT_FALSE(f.PSN);
  EXPECT_TRUE(f.CLFSH && f.DS && f.ACPI && f.MMX && f.FXSR && f.SSE && f.SSE2 && f.SS && f.HTT &&
              f.TM);
  EXPECT_FALSE(f._3DNOW || f.EX_3DNOW || f.EX_MMX);

  // Descriptors 50 5B 60 | 40 70 7D: 0x60 and 0x7D are not in the table.
  const TCPUCache &c = cpu.Cache();
  EXPECT_EQ(c.Level2(), 0);
  // Descriptor 0x70, the trace cache of 12K uOps, is counted as level 1 code, so the total is 12
  // although no data cache was recognised.
  EXPECT_EQ(c.Level1Code(), 12);
  EXPECT_EQ(c.Level1Data(), 0);
  EXPECT_EQ(c.Level1(), 12);
  EXPECT_EQ(c.Level3(), 0);
  // Lines follow the descriptor bytes from the lowest upwards, EAX before EDX. The lowest byte of
  // EAX, 01, is a count and not a descriptor, so it gives no line.
  EXPECT_EQ(c.Descriptions(),
            (std::vector<std::string>{
                "Instruction TLB, 4K, 2M or 4M pages, fully associative, 64 entries",
                "Data TLB, 4K or 4M pages, fully associative, 64 entries",
                "No L2 cache (P6 family), or No L3 cache (Pentium 4 and Xeon processors)",
                "Instruction Trace cache, 8 way set associative, 12K uOps"}));
}

// The processor reports nothing above 0x80000004 and many descriptors the table lacks. The dump
// checks that neither ends up as a made-up cache size.
TEST(CpuDump, PentiumM_200) {
  Bench b(PentiumM_200(), 1995.0);
  TCPU cpu(b.cpu, b.sys);
  cpu.GetInfo(true, true);
  EXPECT_EQ(cpu.VendorIndex(), 1);
  EXPECT_EQ(cpu.Family(), 6);
  EXPECT_EQ(cpu.Model(), 13);
  EXPECT_EQ(cpu.Stepping(), 6);
  // The brand is the low byte of EBX: 0x0816 gives 0x16, which is 22. The 08 above it belongs to
  // another field.
  EXPECT_EQ(cpu.Brand(), 22);
  EXPECT_EQ(cpu.FamilyType(), TCPUFamily::cf686);
  EXPECT_EQ(cpu.MaximumFunctionLevel(), 2u);
  EXPECT_EQ(cpu.MaximumExtendedFunctionLevel(), 0x80000004u);
  EXPECT_EQ(cpu.NameString(), "        Intel(R) Pentium(R) M processor 2.00GHz");
  // 1995 lies as far from 1990 as from 2000, and a tie goes to the higher step.
  EXPECT_EQ(cpu.Frequency(), 2000);
  EXPECT_EQ(cpu.SerialNumber(), "0000-06D6-AFE9-F9BF-0000-0180");
  EXPECT_EQ(cpu.FriendlyName(), ""); // model 13 is newer than the tables
  EXPECT_TRUE(cpu.Features().SSE2);
  EXPECT_FALSE(cpu.Features().HTT);
  EXPECT_TRUE(cpu.Features().PSN == false && cpu.Features().TM);
  const TCPUCache &c = cpu.Cache();
  EXPECT_EQ(c.Level2(), 0);
  EXPECT_EQ(c.Level1(), 0);
  // Of the descriptors in this dump, 02 and 04 have a line in the table. Unknown ones such as 7D
  // and 2C are passed over without an error or a placeholder line.
  EXPECT_EQ(c.Descriptions(),
            (std::vector<std::string>{"Instruction TLB, 4M pages, fully associative, 2 entries",
                                      "Data TLB, 4M pages, 4-way set associative, 8 entries"}));
  // No registry key: the registry fields stay empty.
  EXPECT_EQ(cpu.RegVendor(), "");
  EXPECT_EQ(cpu.RegFrequency(), 0);
}

// AMD processors describe their caches through the extended functions, so the sizes below come
// from 0x80000005 and not from the descriptors of function 2.
TEST(CpuDump, Athlon64_3200) {
  Bench b(Athlon64_3200(), 2009.9);
  TCPU cpu(b.cpu, b.sys);
  cpu.GetInfo(true, true);
  EXPECT_EQ(cpu.VendorString(), "AuthenticAMD");
  EXPECT_EQ(cpu.VendorIndex(), 2);
  EXPECT_EQ(cpu.Vendor(), "Advanced Micro Devices");
  EXPECT_EQ(cpu.Family(), 15);
  EXPECT_EQ(cpu.Model(), 4);
  EXPECT_EQ(cpu.Stepping(), 8);
  EXPECT_EQ(cpu.ExtendedFamily(), 15);
  EXPECT_EQ(cpu.ExtendedModel(), 4);
  EXPECT_EQ(cpu.ExtendedStepping(), 8);
  // Family 15 with extended family 15 keeps the fresh object's kind.
  EXPECT_EQ(cpu.FamilyType(), TCPUFamily::cfUnknown);
  EXPECT_EQ(cpu.Architecture(), TCPUArchitecture::IA_32);
  // The text fills two functions and one byte of the third: 0x0000002B is a "+" followed by the
  // zero that ends the name.
  EXPECT_EQ(cpu.NameString(), "AMD Athlon(tm) 64 Processor 3200+");
  EXPECT_EQ(cpu.Frequency(), 2020); // 2010 is as far from 2000 as from 2020
  EXPECT_EQ(cpu.FriendlyName(), "");
  EXPECT_EQ(cpu.SerialNumber(), "0000-0F48-078B-FBFF-0000-0000");
  const TCPUFeatures &f = cpu.Features();
  EXPECT_TRUE(f.EX_MMX && f.EX_3DNOW && f._3DNOW);
  EXPECT_TRUE(f.SSE2 && f.CLFSH && f.CMOV);
  // These flags are bits 28, 18, 29, 21, 22 and 27 of EDX, and 0x078BFBFF has each of them clear.
  EXPECT_FALSE(f.HTT || f.PSN || f.TM || f.DS || f.ACPI || f.SS);
  const TCPUCache &c = cpu.Cache();
  EXPECT_EQ(c.Level1Data(), 64);
  EXPECT_EQ(c.Level1Code(), 64);
  EXPECT_EQ(c.Level1(), 128);
  EXPECT_EQ(c.Level2(), 0); // only family 6 models 6 and 7 report one
  // The raw registers stay available even where no size is derived. Index 6 is ECX of 0x80000006,
  // since the four registers of 0x80000005 take 0 to 3. Its upper half 0x0400 is 1024 KB, which
  // Level2 leaves out.
  EXPECT_EQ(c.ExtInfo()[6], 0x04008140u);
  // Instruction entries come before data entries. The low half of EAX and EBX holds the
  // instruction TLB and the high half the data TLB: 0xFF08 is fully associative with 8 entries,
  // 0xFF20 the same with 32.
  EXPECT_EQ(c.Descriptions(),
            (std::vector<std::string>{
                "Instruction TLB, 2M/4M pages, fully associative, 8 entries",
                "Instruction TLB, 4K pages, fully associative, 32 entries",
                "Instruction cache 64K, 2-way associative, 64 byte line size, 1 line per tag",
                "Data TLB, 2M/4M pages, fully associative, 8 entries",
                "Data TLB, 4K pages, fully associative, 32 entries",
                "Data cache 64K, 2-way associative, 64 byte line size, 1 line per tag"}));
}

TEST(CpuDump, EpycVirtualMachine) {
  Bench b(EpycVm(), 1996.2);
  TCPU cpu(b.cpu, b.sys);
  cpu.GetInfo(true, true);
  EXPECT_EQ(cpu.VendorIndex(), 2);
  EXPECT_EQ(cpu.NameString(), "AMD EPYC");
  // Family and model are the plain nibbles of the signature. The extended bits are not added, so
  // family 23 reads as 15.
  EXPECT_EQ(cpu.Family(), 15);
  EXPECT_EQ(cpu.Model(), 1);
  EXPECT_EQ(cpu.Stepping(), 2);
  EXPECT_EQ(cpu.Brand(), 0);
  EXPECT_EQ(cpu.MaximumExtendedFunctionLevel(), 0x80000021u);
  EXPECT_EQ(cpu.Frequency(), 2000);
  EXPECT_EQ(cpu.SerialNumber(), "0080-0F12-178B-FBFD-FFF8-3203");
  EXPECT_EQ(cpu.Cache().Level1Data(), 32);
  EXPECT_EQ(cpu.Cache().Level1Code(), 64);
  ASSERT_FALSE(cpu.Cache().Descriptions().empty());
  EXPECT_EQ(cpu.Cache().Descriptions().front(),
            "Instruction TLB, 2M/4M pages, fully associative, 64 entries");
  // Its second-level TLB fields are wider than the 8 bits read here: no L2 lines.
  EXPECT_EQ(cpu.Cache().Descriptions().size(), 6u);
}

// Rows count from 1, and 0 stands for an unknown vendor. Inserting a row in the middle shifts the
// index of those after it, which this loop would catch.
TEST(CpuInfo, VendorTableRowsMatchExactly) {
  const char *ids[] = {"GenuineIntel", "AuthenticAMD", "CyrixInstead", "CentaurHauls",
                       "NexGenDriven", "UMC UMC UMC",  "RiseRiseRise", "GenuineTMx86",
                       "SiS SiS SiS",  "Geode by NSC"};
  for (int i = 1; i <= 10; ++i) {
    FakeCpu fake;
    // The zeros matter for the two names of 11 characters: their twelfth byte stays 0 and ends the
    // text.
    std::uint32_t r[3] = {};
    std::memcpy(r, ids[i - 1], std::strlen(ids[i - 1]));
    // Registers 1 and 2 are swapped because CPUID returns the twelve characters in EBX, EDX, ECX,
    // while Set takes EBX, ECX, EDX.
    fake.Set(0, {0, r[0], r[2], r[1]});
    FakeSys sys;
    TCPU cpu(fake, sys);
    cpu.GetInfo(false, false);
    EXPECT_EQ(cpu.VendorString(), ids[i - 1]);
    EXPECT_EQ(cpu.VendorIndex(), i) << ids[i - 1];
    EXPECT_EQ(cpu.Vendor(), VendorNames(i));
  }
  EXPECT_STREQ(VendorNames(10), "National Semiconductor");
  EXPECT_STREQ(VendorShortNames(4), "IDT");
  EXPECT_EQ(std::strlen(VendorIDs(6)), 11u);
  EXPECT_EQ(std::strlen(VendorIDs(9)), 11u);
  // Row 0 and a row past the end both give an empty string, not a null pointer, so a caller may
  // pass an unknown vendor's index directly.
  EXPECT_STREQ(VendorIDs(0), "");
  EXPECT_STREQ(VendorShortNames(11), "");
}

// The signature is a plausible family 6 one, but the name tables belong to vendors, so without a
// known vendor it must not lead to a name.
TEST(CpuInfo, UnknownVendorLeavesVendorAndNamesEmpty) {
  FakeCpu fake;
  fake.Set(0, {0, 0x756e6567, 0x6c65746e, 0x49656e69}); // "genuineIntel": case matters
  fake.Set(1, {0x00000683, 0x00000002, 0, 0});
  FakeSys sys;
  TCPU cpu(fake, sys);
  cpu.GetInfo(true, true);
  EXPECT_EQ(cpu.VendorIndex(), 0);
  EXPECT_EQ(cpu.Vendor(), "");
  EXPECT_EQ(cpu.FriendlyName(), "");
  EXPECT_EQ(cpu.CodeName(), "");
  EXPECT_TRUE(cpu.Cache().Descriptions().empty());
}

TEST(CpuInfo, FamilyTypeAndArchitecture) {
  struct Case {
    std::uint32_t eax1, eaxExt;
    TCPUFamily family;
    TCPUArchitecture arch;
  };
  // The family is the third nibble of eax1. 15 is split further by the same nibble of eaxExt: 1, 0
  // and 2 give three different kinds. Families with no kind of their own, such as 1, 8 and 14, are
  // unknown and still count as IA_32.
  const Case cases[] = {
      {0x0F29, 0x0100, TCPUFamily::cf8086_64, TCPUArchitecture::IA_64},
      {0x0F29, 0x0000, TCPUFamily::cf786, TCPUArchitecture::IA_32},
      {0x0F29, 0x0200, TCPUFamily::cfUnknown, TCPUArchitecture::IA_32},
      {0x0029, 0, TCPUFamily::cf8086, TCPUArchitecture::IA_32},
      {0x0129, 0, TCPUFamily::cfUnknown, TCPUArchitecture::IA_32},
      {0x0229, 0, TCPUFamily::cf286, TCPUArchitecture::IA_32},
      {0x0329, 0, TCPUFamily::cf386, TCPUArchitecture::IA_32},
      {0x0429, 0, TCPUFamily::cf486, TCPUArchitecture::IA_32},
      {0x0529, 0, TCPUFamily::cf586, TCPUArchitecture::IA_32},
      {0x0629, 0, TCPUFamily::cf686, TCPUArchitecture::IA_32},
      {0x0729, 0, TCPUFamily::cf8086_64, TCPUArchitecture::IA_64},
      {0x0829, 0, TCPUFamily::cfUnknown, TCPUArchitecture::IA_32},
      {0x0E29, 0, TCPUFamily::cfUnknown, TCPUArchitecture::IA_32},
  };
  for (const Case &c : cases) {
    FakeCpu fake;
    fake.Set(1, {c.eax1, 0, 0, 0});
    fake.Set(0x80000001, {c.eaxExt, 0, 0, 0});
    FakeSys sys;
    TCPU cpu(fake, sys);
    cpu.GetInfo(false, false);
    EXPECT_EQ(cpu.FamilyType(), c.family) << std::hex << c.eax1 << " " << c.eaxExt;
    EXPECT_EQ(cpu.Architecture(), c.arch) << std::hex << c.eax1 << " " << c.eaxExt;
  }
}

TEST(CpuInfo, FunctionOneFieldsAndSerialNumber) {
  FakeCpu fake;
  fake.Set(1, {0x00000F29, 0x0001E0FF, 0x89ABCDEF, 0x01234567});
  FakeSys sys;
  TCPU cpu(fake, sys);
  cpu.GetInfo(false, false);
  EXPECT_EQ(cpu.Family(), 15);
  EXPECT_EQ(cpu.Model(), 2);
  EXPECT_EQ(cpu.Stepping(), 9);
  EXPECT_EQ(cpu.ProcessorType(), 0);
  // EBX is 0x0001E0FF and the brand takes its low byte alone, so the bits above must not leak in.
  EXPECT_EQ(cpu.Brand(), 0xFF);
  EXPECT_EQ(cpu.SerialNumber(), "0000-0F29-0123-4567-89AB-CDEF");
  EXPECT_EQ(cpu.StdRegs().ecx, 0x89ABCDEFu);

  FakeCpu types;
  types.Set(1, {0x00003000, 0, 0, 0});
  TCPU t(types, sys);
  t.GetInfo(false, false);
  EXPECT_EQ(t.ProcessorType(), 3);
  EXPECT_EQ(t.CPUType(), TCPUType::ctUnknown);
  // The same processor object is asked again after the fake has changed. It has to query the fake
  // anew and overwrite what the earlier call left.
  types.Set(1, {0x00001000, 0, 0, 0});
  t.GetInfo(false, false);
  EXPECT_EQ(t.CPUType(), TCPUType::ctOverDrive);
  types.Set(1, {0x00002000, 0, 0, 0});
  t.GetInfo(false, false);
  EXPECT_EQ(t.CPUType(), TCPUType::ctSecondary);
}

// The first execution supplies EAX and the second EDX and ECX. With different answers for each,
// merging the two queries into one would change the text.
TEST(CpuInfo, SerialNumberUsesTwoExecutionsOfFunctionOne) {
  FakeCpu fake;
  fake.SetSequence(
      1, {{0x11111111, 0, 0x22222222, 0x33333333}, {0x44444444, 0, 0x55555555, 0x66666666}});
  EXPECT_EQ(SerialNumberText(fake), "1111-1111-6666-6666-5555-5555");
}

TEST(CpuInfo, NameStringStopsAtTheFirstZeroAndKeepsBlanks) {
  FakeCpu fake;
  // The first register is four blanks, the second "AB" and two zero bytes. The C characters behind
  // them must not appear in the result.
  fake.Set(0x80000002, {0x20202020, 0x00004241, 0x43434343, 0x43434343});
  EXPECT_EQ(ReadNameString(fake), "    AB");
  FakeCpu full;
  for (std::uint32_t f = 0x80000002; f <= 0x80000004; ++f)
    full.Set(f, {0x41414141, 0x41414141, 0x41414141, 0x41414141});
  // Three functions of four registers make 48 bytes with no zero among them, so the reader has to
  // stop at that length by itself.
  EXPECT_EQ(ReadNameString(full), std::string(48, 'A'));
}

TEST(CpuInfo, WithoutCacheTheNameLookupUsesTheFreshCacheSizes) {
  // Intel family 6 model 5: with L2 0 it is a Covington Celeron.
  FakeCpu fake;
  fake.Set(0, {2, 0x756e6547, 0x6c65746e, 0x49656e69});
  fake.Set(1, {0x00000652, 0, 0, 0});
  fake.Set(2, {0x03020101, 0, 0, 0x0C040844});
  FakeSys sys;
  TCPU cpu(fake, sys);
  cpu.GetInfo(false, true);
  EXPECT_EQ(cpu.Cache().Level2(), 0);
  EXPECT_EQ(cpu.FriendlyName(), "Celeron");
  EXPECT_EQ(cpu.CodeName(), "Covington (0,25µm)");
  // With the first argument false, function 2 is never executed. The L2 size of 0 is then the
  // value of a fresh object and not a measured one.
  EXPECT_EQ(fake.calls[2], 0);
  // Reading the cache turns descriptor 0x44 into 1024 KB of L2, and the lookup for the same model
  // 5 now gives a different name. The name depends on the cache step having run before it.
  cpu.GetInfo(true, true);
  EXPECT_EQ(cpu.Cache().Level2(), 1024);
  EXPECT_EQ(cpu.FriendlyName(), "Pentium II Xeon");
}

TEST(CpuInfo, RegistryValuesOfTheWrongKindAreIgnored) {
  FakeCpu fake;
  FakeSys sys;
  sys.registry.Set(kCentralProcessor0, "VendorIdentifier", std::string("GenuineIntel"));
  sys.registry.Set(kCentralProcessor0, "ProcessorNameString", std::int32_t{5});
  sys.registry.Set(kCentralProcessor0, "~MHz", std::string("fast"));
  TCPU cpu(fake, sys);
  cpu.GetInfo(false, false);
  EXPECT_EQ(cpu.RegVendor(), "GenuineIntel");
  EXPECT_EQ(cpu.RegVendorID(), ""); // missing string values read as empty
  EXPECT_EQ(cpu.RegNameString(), "");
  EXPECT_EQ(cpu.RegFrequency(), 0);
}

TEST(CpuInfo, FrequencyIsMeasuredAtRaisedPriorityWhichIsRestored) {
  FakeCpu fake;
  FakeSys sys;
  fake.clockMicros = &sys.clock;
  fake.mhz = 1667.4;
  // Neither starting value equals what the measurement sets, so a missing restore would show in
  // the checks at the end.
  sys.priorityClass = 0x20;
  sys.threadPriority = 2;
  double mhz = MeasureFrequency(fake, sys);
  EXPECT_NEAR(mhz, 1667.4, 0.01);
  // The priorities are undone in reverse order: thread first, then class, where 32 is the 0x20
  // from above. Both sleeps lie between raising and restoring.
  EXPECT_EQ(sys.log, (std::vector<std::string>{"class 256", "thread 15", "sleep 10", "sleep 500",
                                               "thread 2", "class 32"}));
  EXPECT_EQ(sys.priorityClass, 0x20);
  EXPECT_EQ(sys.threadPriority, 2);
}

TEST(CpuInfo, FrequencyUsesTheTimeThatReallyPassed) {
  FakeCpu fake;
  FakeSys sys;
  fake.clockMicros = &sys.clock;
  fake.mhz = 3000;
  sys.sleepOverrun = 20000; // the long sleep ran 20 ms late
  // 520 ms passed at 3000 MHz. Dividing the ticks by the planned 500 ms would give 3120, so the
  // elapsed time has to be read from the clock.
  EXPECT_NEAR(MeasureFrequency(fake, sys), 3000.0, 0.01);
  // Above 8.6 GHz the 32-bit difference would wrap.
  fake.mhz = 9000;
  // The late sleep is still in force: 9000 MHz over 520 ms is 4,680,000,000 ticks, more than 32
  // bits hold.
  EXPECT_NEAR(MeasureFrequency(fake, sys), 9000.0, 0.01);
}

TEST(CpuInfo, MeasuredValueRoundsHalvesToEvenThenSnaps) {
  struct Case {
    double mhz;
    int frequency;
  };
  // 1665.5 rounds up and 1666.5 down, both to the even 1666, which is itself a step. 1667.4 rounds
  // to 1667 and snaps back by one.
  const Case cases[] = {{1666.5, 1666}, {1667.4, 1666}, {1665.5, 1666}, {2399.0, 2400}};
  for (const Case &c : cases) {
    FakeCpu fake;
    FakeSys sys;
    fake.clockMicros = &sys.clock;
    fake.mhz = c.mhz;
    TCPU cpu(fake, sys);
    cpu.GetInfo(false, false);
    EXPECT_EQ(cpu.Frequency(), c.frequency) << c.mhz;
  }
}

TEST(CpuInfo, NoTimeStampCounterGivesZero) {
  FakeCpu fake; // answers zeros everywhere, like a processor without CPUID here
  FakeSys sys;
  fake.clockMicros = &sys.clock;
  // A rate of 0 keeps the counter still while the clock moves on, so the difference is 0 and the
  // result is 0 MHz.
  fake.mhz = 0;
  TCPU cpu(fake, sys);
  cpu.GetInfo(true, true);
  EXPECT_EQ(cpu.Frequency(), 0);
  EXPECT_EQ(cpu.VendorString(), "");
  EXPECT_EQ(cpu.SerialNumber(), "0000-0000-0000-0000-0000-0000");
}

TEST(RoundFrequency, Table) {
  struct Case {
    int in, out;
  };
  // The last two digits move to the nearest of 0, 20, 33, 50, 60, 66, 80, 90 and 100, and a tie
  // goes up: 63 is 3 away from both 60 and 66 and gives 66. Negative input stays as it is, and so
  // does the largest int, whose 47 would otherwise snap to 50 and overflow.
  const Case cases[] = {{1667, 1666}, {2399, 2400},
                        {1010, 1020}, {800, 800},
                        {2350, 2350}, {2354, 2350},
                        {2355, 2360}, {0, 0},
                        {99, 100},    {95, 100},
                        {94, 90},     {10, 20},
                        {9, 0},       {26, 20},
                        {27, 33},     {41, 33},
                        {42, 50},     {63, 66},
                        {62, 60},     {73, 80},
                        {85, 90},     {84, 80},
                        {133, 133},   {466, 466},
                        {-5, -5},     {2147483647, 2147483647}};
  for (const Case &c : cases)
    EXPECT_EQ(RoundFrequency(c.in), c.out) << c.in;
}

// This one runs a real division on the machine that executes the tests, with no fake in between.
TEST(CpuInfo, DivisionTestOnThisProcessor) { EXPECT_FALSE(HasFDIVBug()); }

TEST(GuardedCall, ModesOfTheCacheStep) {
  struct Case {
    TExceptionMode mode;
    bool raises;
    int messages;
  };
  const Case cases[] = {{TExceptionMode::emRaise, true, 0},
                        {TExceptionMode::emMessage, false, 1},
                        {TExceptionMode::emSilent, false, 0}};
  for (const Case &c : cases) {
    std::vector<std::string> shown;
    // The sink captures the vector by reference, so the old sink goes back at the end of the
    // round, before the vector is gone.
    TErrorSink old = SetErrorSink([&](const std::string &t) { shown.push_back(t); });
    FakeCpu fake = Athlon64_3200();
    fake.Fail(0x80000005);
    FakeSys sys;
    TCPU cpu(fake, sys);
    // The mode is read when a step fails, so it is set before GetInfo runs.
    cpu.ExceptionMode = c.mode;
    if (c.raises) {
      try {
        cpu.GetInfo(true, true);
        ADD_FAILURE() << "no exception";
      } catch (const Exception &e) {
        // The message gains the name of the failed step in front. The number is 0x80000005 in
        // decimal.
        EXPECT_STREQ(e.what(), "TCPUCache.GetInfo: CPUID 2147483653 failed");
      }
    } else {
      cpu.GetInfo(true, true);
      // The steps after the failed one still ran.
      EXPECT_TRUE(cpu.Features().SSE2);
      EXPECT_EQ(cpu.NameString(), "AMD Athlon(tm) 64 Processor 3200+");
      EXPECT_EQ(cpu.Count(), 1);
    }
    ASSERT_EQ(static_cast<int>(shown.size()), c.messages);
    if (c.messages) {
      EXPECT_EQ(shown[0], "TCPUCache.GetInfo: CPUID 2147483653 failed");
    }
    SetErrorSink(old);
  }
}

TEST(GuardedCall, FeatureStepContextAndDefaultMode) {
  std::vector<std::string> shown;
  TErrorSink old = SetErrorSink([&](const std::string &t) { shown.push_back(t); });
  FakeCpu fake;
  fake.Fail(0x80000001); // first query of the feature step
  FakeSys sys;
  TCPU cpu(fake, sys);
  EXPECT_EQ(cpu.ExceptionMode, TExceptionMode::emMessage);
  // The failure in the feature step is shown and swallowed. A later step meets the same failing
  // function without a guard, and that second exception reaches the caller.
  EXPECT_THROW(cpu.GetInfo(false, true), std::runtime_error); // step 10 is not guarded
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], "TCPUFeatures.GetInfo: CPUID 2147483649 failed");
  SetErrorSink(old);
}

TEST(GuardedCall, OtherExceptionsPassThrough) {
  // Silent mode does not swallow whatever is thrown: an int passes through unchanged.
  EXPECT_THROW(GuardedCall("X", TExceptionMode::emSilent, [] { throw 42; }), int);
  int seen = 0;
  // Arguments after the callable are handed on to it, here the 7.
  GuardedCall(
      "X", TExceptionMode::emSilent, [&](int v) { seen = v; }, 7);
  EXPECT_EQ(seen, 7);
}

TEST(ErrorSink, DefaultWritesALineToStandardError) {
  testing::internal::CaptureStderr();
  ShowErrorMessage("TCPUCache.GetInfo: boom");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "TCPUCache.GetInfo: boom\n");
  // The default sink comes back as a callable object and not as an empty one, so a caller can save
  // it and set it again later.
  TErrorSink old = SetErrorSink(nullptr);
  EXPECT_TRUE(static_cast<bool>(old));
}
