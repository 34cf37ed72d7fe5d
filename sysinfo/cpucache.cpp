/*
 * Works out cache sizes in KB and builds description lines, with a separate decoding path for each
 * known vendor. GetInfo resets the sizes and lines, reads the family, model and name that the AMD
 * path relies on, and then picks the path by vendor index. Intel reports one-byte descriptors that
 * are looked up in a table, AMD packs sizes into register fields, and Cyrix is recognised by a
 * marker byte. Report prints the stored results without querying again.
 */
#include "sysinfo/cpucache.h"

#include "sysinfo/textformat.h"

namespace tn {

namespace {

// One row per descriptor byte of function 2: the second-level size it sets
// (0: none), what it adds to the first-level instruction and data sizes,
// and its description line (nullptr: none).
struct Descriptor {
  std::uint8_t code;
  int level2;
  int level1Code;
  int level1Data;
  const char *line;
};

// Each code appears once, so the search can stop at its first hit, and a byte without a row is
// ignored. The trace cache rows add their size in K uOps to the first-level code figure, so that
// sum can mix units.
const Descriptor kDescriptors[] = {
    {0x01, 0, 0, 0, "Instruction TLB, 4K pages, 4-way set associative, 32 entries"},
    {0x02, 0, 0, 0, "Instruction TLB, 4M pages, fully associative, 2 entries"},
    {0x03, 0, 0, 0, "Data TLB, 4K pages, 4-way set associative, 64 entries"},
    {0x04, 0, 0, 0, "Data TLB, 4M pages, 4-way set associative, 8 entries"},
    {0x06, 0, 8, 0, "Instruction cache, 8K, 4-way set associative, 32 byte line size"},
    {0x08, 0, 16, 0, "Instruction cache 16K, 4-way set associative, 32 byte line size"},
    {0x0A, 0, 0, 8, "Data cache, 8K, 2-way set associative, 32 byte line size"},
    {0x0C, 0, 0, 16, "Data cache, 16K, 4-way set associative, 32 byte line size"},
    {0x22, 512, 0, 0, nullptr},
    {0x23, 1024, 0, 0, nullptr},
    {0x25, 2048, 0, 0, nullptr},
    {0x29, 4096, 0, 0, nullptr},
    {0x40, 0, 0, 0, "No L2 cache (P6 family), or No L3 cache (Pentium 4 and Xeon processors)"},
    {0x41, 128, 0, 0, "Unified cache, 32 byte cache line,4-way set associative, 128K"},
    {0x42, 256, 0, 0, "Unified cache, 32 byte cache line, 4-way set associative, 256K"},
    {0x43, 512, 0, 0, "Unified cache, 32 byte cache line, 4-way set associative, 512K"},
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
    {0x79, 128, 0, 0, "Unified cache, sectored, 64 byte cache line, 8 way set associative, 128K"},
    {0x7A, 256, 0, 0, "Unified cache, sectored, 64 byte cache line, 8 way set associative, 256K"},
    {0x7B, 512, 0, 0, "Unified cache, sectored, 64 byte cache line, 8 way set associative, 512K"},
    {0x7C, 1024, 0, 0, "Unified cache, sectored, 64 byte cache line, 8 way set associative, 1M"},
    {0x82, 256, 0, 0, "Unified cache, 32 byte cache line, 8 way set associative, 256K"},
    {0x83, 512, 0, 0, nullptr},
    {0x84, 1024, 0, 0, "Unified cache, 32 byte cache line, 8 way set associative, 1M"},
    {0x85, 2048, 0, 0, "Unified cache, 32 byte cache line, 8 way set associative, 2M"},
};

// Writes the low byte first, whatever the host's byte order: 0x665B5001 is stored as 01 50 5B 66.
// For EAX this puts the repeat count into byte 0.
void putLE(std::uint8_t *p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

std::string ReadNameString(TCpuidSource &cpu) {
  const TCpuidLeaf a = cpu.Cpuid(0x80000002);
  const TCpuidLeaf b = cpu.Cpuid(0x80000003);
  const TCpuidLeaf c = cpu.Cpuid(0x80000004);
  // The name runs through each leaf from EAX to EDX, unlike the vendor text with its EBX, EDX, ECX
  // order.
  return RegisterText(
      {a.eax, a.ebx, a.ecx, a.edx, b.eax, b.ebx, b.ecx, b.edx, c.eax, c.ebx, c.ecx, c.edx});
}

// The argument is a code and not a number of ways: 6 gives 8-way and 8 gives 16-way.
std::string TCPUCache::AssocText(std::uint8_t Code) {
  switch (Code) {
  case 0:
    return "Off";
  case 1:
    return "Direct mapped";
  case 2:
    return "2-way associative";
  case 4:
    return "4-way associative";
  case 6:
    return "8-way associative";
  case 8:
    return "16-way associative";
  default:
    return "fully associative";
  }
}

void TCPUCache::GetInfo(int VendorIndex) {
  std::uint32_t eax = cpu_->Cpuid(1).eax;
  family_ = static_cast<int>(RegisterBits(eax, 8, 4));
  model_ = static_cast<int>(RegisterBits(eax, 4, 4));
  stepping_ = static_cast<int>(RegisterBits(eax, 0, 4));
  nameString_ = ReadNameString(*cpu_);
  descriptions_.clear();
  // The reset matters because decodeIntel adds to the first-level sizes and readAMD sets the
  // second level only for some models. Without it a second call would add to or keep old figures.
  level1Data_ = level1Code_ = level1_ = level2_ = level3_ = 0;
  switch (VendorIndex) {
  case 1:
    readDescriptors();
    decodeIntel();
    break;
  case 2:
    readAMD();
    break;
  case 3:
    readCyrix();
    break;
  default:
    break;
  }
}

void TCPUCache::readDescriptors() {
  // Zeroed before the early return below, so that decodeIntel then finds only zero bytes, which
  // match no row.
  descriptors_.fill(0);
  TCpuidLeaf l = cpu_->Cpuid(2);
  unsigned count = l.eax & 0xFF;
  // A repeat count of 0 leaves no descriptors to decode.
  if (count == 0)
    return;
  // The low byte of EAX tells how often function 2 has to be run. One run is already done, hence
  // the start at 1, and only the registers of the last run are kept.
  for (unsigned i = 1; i < count; ++i)
    l = cpu_->Cpuid(2);
  putLE(&descriptors_[0], l.eax);
  putLE(&descriptors_[4], l.ebx);
  putLE(&descriptors_[8], l.ecx);
  putLE(&descriptors_[12], l.edx);
}

// First-level sizes add up, while a second-level size replaces the one before. Bytes 0x66, 0x70
// and 0x7A give 8 KB data, 12 for code, 20 in total and 256 KB second level.
void TCPUCache::decodeIntel() {
  // The first byte is the repeat count.
  for (std::size_t i = 1; i < descriptors_.size(); ++i)
    for (const Descriptor &d : kDescriptors)
      if (d.code == descriptors_[i]) {
        // Most rows carry 0 here, and assigning it would wipe a size that an earlier byte had set.
        if (d.level2)
          level2_ = d.level2;
        level1Code_ += d.level1Code;
        level1Data_ += d.level1Data;
        if (d.line)
          descriptions_.emplace_back(d.line);
        // Leaves only the table search; the outer loop goes on with the next descriptor byte.
        break;
      }
  level1_ = level1Data_ + level1Code_;
}

void TCPUCache::readAMD() {
  TCpuidLeaf e5 = cpu_->Cpuid(0x80000005);
  TCpuidLeaf e6 = cpu_->Cpuid(0x80000006);
  extInfo_ = {e5.eax, e5.ebx, e5.ecx, e5.edx, e6.eax, e6.ebx, e6.ecx};
  // The top byte of each first-level register is the size in KB, so an ECX of 0x40020140 means 64
  // KB of data cache.
  level1Data_ = static_cast<int>(RegisterBits(e5.ecx, 24, 8));
  level1Code_ = static_cast<int>(RegisterBits(e5.edx, 24, 8));
  level1_ = level1Data_ + level1Code_;
  // The top byte of ECX serves only as a sign that a second-level cache exists. For family 6,
  // models 6 and 7, the size follows from the name: 64 KB when it contains "Duron", otherwise 256
  // KB. Other models keep the 0 set in GetInfo.
  if (family_ == 6 && (model_ == 6 || model_ == 7) && RegisterBits(e6.ecx, 24, 8) != 0)
    level2_ = nameString_.find("Duron") != std::string::npos ? 64 : 256;
  level3_ = 0;

  // Takes the first bits of two byte fields in one register: instruction entries use the low half
  // (8 and 0), data entries the high half (24 and 16). An EBX of 0xFF20FF10 gives 16 instruction
  // and 32 data entries, both fully associative. A zero in either field yields no line.
  auto tlb = [&](const char *what, std::uint32_t reg, unsigned codeLo, unsigned entriesLo) {
    unsigned code = RegisterBits(reg, codeLo, 8), entries = RegisterBits(reg, entriesLo, 8);
    if (code && entries)
      descriptions_.push_back(Format("%s, %s, %u entries", what,
                                     AssocText(static_cast<std::uint8_t>(code)).c_str(), entries));
  };
  // Splits a register into size, associativity code, lines per tag and line size, from the top
  // byte down. 0x40020140 reads as 64K, 2-way associative, 64 byte line size, 1 line per tag.
  auto cache = [&](const char *what, std::uint32_t reg) {
    unsigned size = RegisterBits(reg, 24, 8);
    if (size)
      descriptions_.push_back(
          Format("%s %uK, %s, %u byte line size, %u line per tag", what, size,
                 AssocText(static_cast<std::uint8_t>(RegisterBits(reg, 16, 8))).c_str(),
                 RegisterBits(reg, 0, 8), RegisterBits(reg, 8, 8)));
  };
  tlb("Instruction TLB, 2M/4M pages", e5.eax, 8, 0);
  tlb("Instruction TLB, 4K pages", e5.ebx, 8, 0);
  cache("Instruction cache", e5.edx);
  tlb("Data TLB, 2M/4M pages", e5.eax, 24, 16);
  tlb("Data TLB, 4K pages", e5.ebx, 24, 16);
  cache("Data cache", e5.ecx);
  tlb("L2 Instruction TLB, 2M/4M pages", e6.eax, 8, 0);
  tlb("L2 Instruction TLB, 4K pages", e6.ebx, 8, 0);
  tlb("L2 Data TLB, 2M/4M pages", e6.eax, 24, 16);
  tlb("L2 Data TLB, 4K pages", e6.ebx, 24, 16);
  // Uses the size chosen above, so models left at 0 get no line here.
  if (level2_ != 0)
    descriptions_.push_back(
        Format("Unified cache %dK, 16-way associative, %u byte line size, %u line per tag", level2_,
               RegisterBits(e6.ecx, 0, 8), RegisterBits(e6.ecx, 8, 8)));
}

void TCPUCache::readCyrix() {
  TCpuidLeaf l = cpu_->Cpuid(0x80000005);
  cyrixInfo_ = {l.ecx, l.ebx};
  // One byte equal to 0x80 in ECX is enough, and several do not add up, since the size is
  // assigned. Only the total is set; the data and code sizes stay 0.
  for (int i = 0; i < 4; ++i)
    if (RegisterBits(l.ecx, 8 * static_cast<unsigned>(i), 8) == 0x80)
      level1_ = 16;
}

void TCPUCache::Report(TStrings &SL, bool Standalone) const {
  if (Standalone)
    XMLHeader(SL);
  SL.push_back("<CPUCache classname=\"TCPUCache\">");
  SL.push_back(
      Format("<data name=\"Level1Data\" type=\"integer\" source=\"CPUID\" unit=\"KB\">%d</data>",
             level1Data_));
  SL.push_back(
      Format("<data name=\"Level1Code\" type=\"integer\" source=\"CPUID\" unit=\"KB\">%d</data>",
             level1Code_));
  SL.push_back(Format(
      "<data name=\"Level2\" type=\"integer\" source=\"CPUID\" unit=\"KB\">%d</data>", level2_));
  SL.push_back(Format(
      "<data name=\"Level3\" type=\"integer\" source=\"CPUID\" unit=\"KB\">%d</data>", level3_));
  // Each line becomes its own element under the same name, in the order it was decoded. An empty
  // list adds none.
  for (const std::string &d : descriptions_)
    SL.push_back(
        Format("<data name=\"CacheDescriptions\" type=\"string\" source=\"CPUID\">%s</data>",
               XMLEscape(d).c_str()));
  SL.push_back("</CPUCache>");
  if (Standalone)
    XMLFooter(SL);
}

} // namespace tn
