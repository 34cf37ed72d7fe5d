/*
 * Fills a TCPU from CPUID, the registry, the system and a timed run of the time-stamp counter, and
 * writes the stored results as XML. TCPU::GetInfo fixes the order: the vendor index must be known
 * before the cache step, and the cache sizes, family numbers and clock before the name lookup.
 * Report prints what the last GetInfo left behind, so on a fresh object it shows defaults. The
 * measuring and text helpers get their sources as parameters, while the rounding and the division
 * test need none.
 */
#include "sysinfo/cpu.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "io/text.h"
#include "sysinfo/cpunames.h"
#include "sysinfo/textformat.h"

namespace tn {

namespace {

// The flags of function 1's EDX, one row per flag, in report order with
// the names the report gives them.
struct FeatureRow {
  const char *reportName;
  // A pointer to member lets one row serve both TCPUFeatures::GetInfo, which writes the flag, and
  // Report, which reads it.
  bool TCPUFeatures::*flag;
  int edxBit; // -1: from function 0x80000001
};

// The row order is the order of the report's elements. Rows with -1 are passed over by the loop in
// GetInfo, which sets those three flags by hand, but Report still prints them.
const FeatureRow kFeatureRows[] = {
    {"BuiltInFPU", &TCPUFeatures::FPU, 0},
    {"VirtualModeExtension", &TCPUFeatures::VME, 1},
    {"DebuggingExtension", &TCPUFeatures::DE, 2},
    {"PageSizeExtension", &TCPUFeatures::PSE, 3},
    {"TimeStampCounter", &TCPUFeatures::TSC, 4},
    {"ModelSpecificRegisters", &TCPUFeatures::MSR, 5},
    {"PhysicalAddressExtension", &TCPUFeatures::PAE, 6},
    {"MachineCheckException", &TCPUFeatures::MCE, 7},
    {"CMPXCHG8BInstruction", &TCPUFeatures::CX8, 8},
    {"OnChipAPICHardware", &TCPUFeatures::APIC, 9},
    {"FastSystemCall", &TCPUFeatures::SEP, 11},
    {"MemoryTypeRangeRegisters", &TCPUFeatures::MTRR, 12},
    {"PageGlobalExtension", &TCPUFeatures::PGE, 13},
    {"MachineCheckArchitecture", &TCPUFeatures::MCA, 14},
    {"ConditionalMoveInstruction", &TCPUFeatures::CMOV, 15},
    {"PageAttributeTable", &TCPUFeatures::PAT, 16},
    {"PageSizeExtension36bit", &TCPUFeatures::PSE36, 17},
    {"SerialNumber", &TCPUFeatures::PSN, 18},
    {"CLFLUSHInstruction", &TCPUFeatures::CLFSH, 19},
    {"DebugStore", &TCPUFeatures::DS, 21},
    {"ACPI", &TCPUFeatures::ACPI, 22},
    {"MMX", &TCPUFeatures::MMX, 23},
    {"FastFloatingPointSaveRestore", &TCPUFeatures::FXSR, 24},
    {"StreamingSIMDExtensions", &TCPUFeatures::SSE, 25},
    {"StreamingSIMDExtensions2", &TCPUFeatures::SSE2, 26},
    {"SelfSnoop", &TCPUFeatures::SS, 27},
    {"HyperThreadingTechnology", &TCPUFeatures::HTT, 28},
    {"ThermalMonitor", &TCPUFeatures::TM, 29},
    {"3DNow", &TCPUFeatures::_3DNOW, -1},
    {"Enhanced3DNow", &TCPUFeatures::EX_3DNOW, -1},
    {"EnhancedMMX", &TCPUFeatures::EX_MMX, -1},
};

std::string hex8(std::uint32_t v) { return Format("%.8X", v); }
// Eight hex digits cut in the middle: 0x000106A5 becomes "0001-06A5".
std::string split4(std::uint32_t v) {
  std::string h = hex8(v);
  return h.substr(0, 4) + "-" + h.substr(4);
}

} // namespace

void TCPUFeatures::GetInfo() {
  // Regs is reused for both queries. Function 1 comes second, so its registers are the ones
  // callers find in Regs afterwards.
  Regs = cpu_->Cpuid(0x80000001);
  EX_MMX = ((Regs.edx >> 22) & 1) || ((Regs.edx >> 24) & 1);
  EX_3DNOW = (Regs.edx >> 30) & 1;
  _3DNOW = (Regs.edx >> 31) & 1;
  Regs = cpu_->Cpuid(1);
  for (const FeatureRow &r : kFeatureRows)
    if (r.edxBit >= 0)
      this->*r.flag = (Regs.edx >> r.edxBit) & 1;
}

void TCPUFeatures::Report(TStrings &SL, bool Standalone) const {
  if (Standalone)
    XMLHeader(SL);
  SL.push_back("<CPUFeatures classname=\"TCPUFeatures\">");
  for (const FeatureRow &r : kFeatureRows)
    SL.push_back(Format("<data name=\"%s\" type=\"boolean\" source=\"CPUID\">%d</data>",
                        r.reportName, this->*r.flag ? 1 : 0));
  SL.push_back("</CPUFeatures>");
  if (Standalone)
    XMLFooter(SL);
}

// Counts ticks per microsecond, which is the same number as MHz: 1,200,000,000 ticks in 500,000
// microseconds give 2400.
double MeasureFrequency(TCpuidSource &cpu, TSysQueries &sys) {
  // The old priorities are read before they are raised, so that both can be put back once the
  // measurement is over.
  int priorityClass = sys.GetPriorityClass();
  int threadPriority = sys.GetThreadPriority();
  sys.SetPriorityClass(REALTIME_PRIORITY_CLASS);
  sys.SetThreadPriority(THREAD_PRIORITY_TIME_CRITICAL);
  // The short sleep gives up the processor, so the timed part starts from a fresh wake-up.
  sys.Sleep(10);
  // The counter reads enclose the clock reads. The tick span is therefore longer by the cost of
  // the clock calls, which is tiny against half a second.
  std::uint64_t tsc0 = cpu.ReadTSC();
  std::uint64_t t0 = sys.MonotonicMicroseconds();
  sys.Sleep(500);
  std::uint64_t t1 = sys.MonotonicMicroseconds();
  std::uint64_t tsc1 = cpu.ReadTSC();
  sys.SetThreadPriority(threadPriority);
  sys.SetPriorityClass(priorityClass);
  // The whole 64-bit difference over the time that really passed: a sleep
  // may run long, and 32 bits wrap above 8.6 GHz.
  double ticks = static_cast<double>(tsc1 - tsc0);
  // If the clock did not advance, the requested 500 ms stand in for the elapsed time, which also
  // avoids a division by zero.
  double micros = t1 > t0 ? static_cast<double>(t1 - t0) : 500000.0;
  return ticks / micros;
}

// Splits off the last two digits, finds the table step they lie in and moves to the nearer end.
// 2667 leaves 67, between 66 and 80, and becomes 2666; 2397 leaves 97, between 90 and 100, and
// becomes 2400. A tie goes up, so 1995 becomes 2000.
int RoundFrequency(int MHz) {
  static const int T[] = {0, 20, 33, 50, 60, 66, 80, 90, 100};
  // The remainder of a negative number would be negative and fit no table step, so such values
  // pass through unchanged.
  if (MHz < 0)
    return MHz;
  long long f = MHz;
  long long r = f % 100;
  std::size_t i = 1;
  // Stops with T[i - 1] <= r < T[i]. The remainder is at most 99, so the closing 100 bounds it
  // from above and i never leaves the table.
  while (i < std::size(T) - 1 && !(r < T[i]))
    ++i;
  long long l = T[i - 1];
  long long result = (r - l < T[i] - r) ? f - (r - l) : f + (T[i] - r);
  // Rounding up can pass the int range, which is why the sum is a long long: 2147483647 would
  // become 2147483650 and is held at INT_MAX.
  return result > INT_MAX ? INT_MAX : static_cast<int>(result);
}

bool HasFDIVBug() {
  // volatile: the division must happen at run time, on this processor.
  volatile double x = 4195835.0;
  // This is the well-known operand pair for the flaw. With a correct divider the quotient
  // multiplied by y comes back to x and r is zero; a flawed quotient leaves a visible remainder.
  volatile double y = 3145727.0;
  double r = (x / y) * y - x;
  return r != 0.0;
}

std::string SerialNumberText(TCpuidSource &cpu) {
  std::uint32_t eax = cpu.Cpuid(1).eax;
  TCpuidLeaf second = cpu.Cpuid(1);
  return split4(eax) + "-" + split4(second.edx) + "-" + split4(second.ecx);
}

std::string ReadVendorString(TCpuidSource &cpu) {
  const TCpuidLeaf l = cpu.Cpuid(0);
  // The vendor text runs through EBX, EDX, ECX, not in the order of the leaf's letters:
  // "GenuineIntel" arrives as "Genu", "ineI", "ntel".
  return RegisterText({l.ebx, l.edx, l.ecx});
}

// The feature and cache objects share the CPUID source given here, so a substitute source feeds
// all three. Nothing is queried until GetInfo.
TCPU::TCPU(TCpuidSource &cpu, TSysQueries &sys)
    : cpu_(&cpu), sys_(&sys), features_(cpu), cache_(cpu) {}

void TCPU::GetInfo(bool IncludeCache, bool IncludeFeatures) {
  includeCache_ = IncludeCache;
  includeFeatures_ = IncludeFeatures;
  vendorString_ = ReadVendorString(*cpu_);
  // The vendor tables count from 1, which leaves 0 free to mean that no entry matched.
  vendorIndex_ = 0;
  for (int i = 1; i <= kVendorCount; ++i)
    if (vendorString_ == VendorIDs(i)) {
      vendorIndex_ = i;
      vendor_ = VendorNames(i);
      break;
    }
  // Needs the vendor index found above, which selects the decoding. When skipped it leaves cache_
  // alone, so a fresh object later passes zero second and third level sizes to GetCPUName.
  if (IncludeCache)
    GuardedCall(
        std::string(cache_.ClassName()) + ".GetInfo", ExceptionMode,
        [this](int v) { cache_.GetInfo(v); }, vendorIndex_);
  if (IncludeFeatures)
    GuardedCall(std::string(features_.ClassName()) + ".GetInfo", ExceptionMode,
                [this] { features_.GetInfo(); });
  count_ = static_cast<int>(sys_->NumberOfProcessors());
  // Without the key the registry fields keep their previous values and the CPUID steps go on.
  if (const TRegKey *key = sys_->Registry().OpenKeyReadOnly(kCentralProcessor0)) {
    regVendor_ = key->ReadString("VendorIdentifier");
    regVendorID_ = key->ReadString("Identifier");
    // The name and the clock each have their own try block: an exception from one leaves that
    // field as it was and does not stop the other read or the rest of GetInfo.
    try {
      regNameString_ = key->ReadString("ProcessorNameString");
    } catch (const std::exception &) {
    }
    try {
      regFrequency_ = key->ReadInteger("~MHz");
    } catch (const std::exception &) {
    }
  }
  maxExtFunction_ = cpu_->Cpuid(0x80000000).eax;
  maxFunction_ = cpu_->Cpuid(0).eax;
  stdRegs_ = cpu_->Cpuid(1);
  // RegisterBits takes the first bit and the width. An EAX of 0x6F7 splits into type 0, family 6,
  // model 15 and stepping 7.
  processorType_ = static_cast<int>(RegisterBits(stdRegs_.eax, 12, 2));
  family_ = static_cast<int>(RegisterBits(stdRegs_.eax, 8, 4));
  model_ = static_cast<int>(RegisterBits(stdRegs_.eax, 4, 4));
  stepping_ = static_cast<int>(RegisterBits(stdRegs_.eax, 0, 4));
  brand_ = static_cast<int>(RegisterBits(stdRegs_.ebx, 0, 8));
  extRegs_ = cpu_->Cpuid(0x80000001);
  // These three come from EAX of function 0x80000001, using the same bit positions as function 1
  // above.
  extendedFamily_ = static_cast<int>(RegisterBits(extRegs_.eax, 8, 4));
  extendedModel_ = static_cast<int>(RegisterBits(extRegs_.eax, 4, 4));
  extendedStepping_ = static_cast<int>(RegisterBits(extRegs_.eax, 0, 4));
  // Indexed by a two-bit field, so the values 0 to 3 need exactly these four entries.
  static const TCPUType types[] = {TCPUType::ctPrimary, TCPUType::ctOverDrive,
                                   TCPUType::ctSecondary, TCPUType::ctUnknown};
  cpuType_ = types[processorType_];
  switch (family_) {
  case 0:
    familyType_ = TCPUFamily::cf8086;
    break;
  case 2:
    familyType_ = TCPUFamily::cf286;
    break;
  case 3:
    familyType_ = TCPUFamily::cf386;
    break;
  case 4:
    familyType_ = TCPUFamily::cf486;
    break;
  case 5:
    familyType_ = TCPUFamily::cf586;
    break;
  case 6:
    familyType_ = TCPUFamily::cf686;
    break;
  case 7:
    familyType_ = TCPUFamily::cf8086_64;
    break;
  case 15:
    // Family 15 alone does not settle the type; the extended family decides, with 0 giving cf786
    // and 1 giving cf8086_64.
    if (extendedFamily_ == 0)
      familyType_ = TCPUFamily::cf786;
    else if (extendedFamily_ == 1)
      familyType_ = TCPUFamily::cf8086_64;
    break;
  default:
    familyType_ = TCPUFamily::cfUnknown;
    break;
  }
  // Halves go to the even neighbour (the default rounding mode).
  double measured = std::nearbyint(MeasureFrequency(*cpu_, *sys_));
  // The negated test also catches NaN, which fails every comparison. Both limits are applied
  // before the cast, because converting an out-of-range double to int is undefined.
  int mhz = !(measured >= 0) ? 0 : measured > INT_MAX ? INT_MAX : static_cast<int>(measured);
  frequency_ = RoundFrequency(mhz);
  nameString_ = ReadNameString(*cpu_);
  fdivBug_ = HasFDIVBug();
  // Cleared first so that a lookup that assigns nothing leaves blank names, not those of an
  // earlier call.
  friendlyName_.clear();
  codeName_.clear();
  GetCPUName(vendorIndex_, family_, extendedFamily_, model_, stepping_, brand_, cache_.Level2(),
             cache_.Level3(), frequency_, friendlyName_, codeName_);
  // Depends on the family type chosen in the switch above, so it has to follow it.
  architecture_ =
      familyType_ == TCPUFamily::cf8086_64 ? TCPUArchitecture::IA_64 : TCPUArchitecture::IA_32;
  serialNumber_ = SerialNumberText(*cpu_);
}

void TCPU::Report(TStrings &SL, bool Standalone) const {
  if (Standalone)
    XMLHeader(SL);
  SL.push_back("<CPU classname=\"TCPU\">");
  SL.push_back(Format("<data name=\"Count\" type=\"string\" source=\"API\">%d</data>", count_));
  // Registry and CPUID strings can hold characters that mean something in XML, so each text value
  // goes through XMLEscape.
  SL.push_back(Format("<data name=\"REG_Vendor\" type=\"string\" source=\"Registry\">%s</data>",
                      XMLEscape(regVendor_).c_str()));
  SL.push_back(Format("<data name=\"REG_VendorID\" type=\"string\" source=\"Registry\">%s</data>",
                      XMLEscape(regVendorID_).c_str()));
  SL.push_back(Format("<data name=\"REG_NameString\" type=\"string\" source=\"Registry\">%s</data>",
                      XMLEscape(regNameString_).c_str()));
  SL.push_back(Format(
      "<data name=\"REG_Frequency\" type=\"integer\" source=\"Registry\" unit=\"MHz\">%d</data>",
      regFrequency_));
  SL.push_back(Format("<data name=\"Vendor\" type=\"string\" source=\"CPUID\">%s</data>",
                      XMLEscape(vendorString_).c_str()));
  // Padding is removed only for the report; NameString() still returns the text as read.
  SL.push_back(Format("<data name=\"NameString\" type=\"string\" source=\"CPUID\">%s</data>",
                      XMLEscape(TrimSpaces(nameString_)).c_str()));
  SL.push_back(Format("<data name=\"FriendlyName\" type=\"string\" source=\"CPUID\">%s</data>",
                      XMLEscape(friendlyName_).c_str()));
  SL.push_back(Format("<data name=\"CodeName\" type=\"string\" source=\"CPUID\">%s</data>",
                      XMLEscape(codeName_).c_str()));
  SL.push_back(
      Format("<data name=\"Family\" type=\"integer\" source=\"CPUID\">%d</data>", family_));
  SL.push_back(Format("<data name=\"ExtendedFamily\" type=\"integer\" source=\"CPUID\">%d</data>",
                      extendedFamily_));
  SL.push_back(Format("<data name=\"Model\" type=\"integer\" source=\"CPUID\">%d</data>", model_));
  SL.push_back(Format("<data name=\"ExtendedModel\" type=\"integer\" source=\"CPUID\">%d</data>",
                      extendedModel_));
  SL.push_back(
      Format("<data name=\"Stepping\" type=\"integer\" source=\"CPUID\">%d</data>", stepping_));
  SL.push_back(Format("<data name=\"ExtendedStepping\" type=\"integer\" source=\"CPUID\">%d</data>",
                      extendedStepping_));
  SL.push_back(
      Format("<data name=\"Type\" type=\"integer\" source=\"CPUID\">%d</data>", processorType_));
  SL.push_back(Format("<data name=\"Brand\" type=\"integer\" source=\"CPUID\">%d</data>", brand_));
  // Function levels are unsigned: the extended ones have the top bit set.
  SL.push_back(
      Format("<data name=\"MaximumFunctionLevel\" type=\"integer\" source=\"CPUID\">%u</data>",
             maxFunction_));
  SL.push_back(Format(
      "<data name=\"MaximumExtendedFunctionLevel\" type=\"integer\" source=\"CPUID\">%u</data>",
      maxExtFunction_));
  SL.push_back(
      Format("<data name=\"Frequency\" type=\"integer\" source=\"CPUID\" unit=\"MHz\">%d</data>",
             frequency_));
  SL.push_back(Format("<data name=\"SerialNumber\" type=\"string\" source=\"CPUID\">%s</data>",
                      XMLEscape(serialNumber_).c_str()));
  SL.push_back(
      Format("<data name=\"FDIVBug\" type=\"boolean\" source=\"API\">%d</data>", fdivBug_ ? 1 : 0));
  SL.push_back("</CPU>");
  // The CPU element is already closed, so features and caches follow it as siblings. They are
  // called with Standalone false because the header and footer here frame all of them.
  if (includeFeatures_)
    features_.Report(SL, false);
  if (includeCache_)
    cache_.Report(SL, false);
  if (Standalone)
    XMLFooter(SL);
}

} // namespace tn
