/*
 * Holds one processor's identity as stored values behind plain getters. TCPU contains a
 * TCPUFeatures and a TCPUCache and gives both the same CPUID source; its GetInfo fills the set,
 * after which getters and Report work without new queries. Sources are kept as bare pointers, so
 * they must outlive the objects that use them.
 */
#pragma once
// Identification of the processor the program runs on: vendor, numbers,
// names, measured clock, feature flags and caches.
#include <array>
#include <cstdint>
#include <string>

#include "sysinfo/cpucache.h"
#include "sysinfo/orvexcommon.h"
#include "system/cpuid.h"
#include "system/sysqueries.h"

namespace tn {

// In the order of the two-bit type field, 0 to 3, though TCPU::GetInfo maps the number through its
// own table and not by a cast.
enum class TCPUType : std::uint8_t { ctPrimary, ctOverDrive, ctSecondary, ctUnknown };
// These are not raw CPUID family numbers: TCPU::GetInfo turns family 5 into cf586 and family 7
// into cf8086_64.
enum class TCPUFamily : std::uint8_t {
  cfUnknown,
  cf8086,
  cf286,
  cf386,
  cf486,
  cf586,
  cf686,
  cf786,
  cf8086_64
};
// Derived from the family type alone: cf8086_64 gives IA_64 and every other type gives IA_32.
enum class TCPUArchitecture : std::uint8_t { IA_32, IA_64 };

// The feature flags. Read-only outside GetInfo.
class TCPUFeatures final : public TReportable {
public:
  explicit TCPUFeatures(TCpuidSource &cpu = NativeCpuid()) : cpu_(&cpu) {}
  const char *ClassName() const override { return "TCPUFeatures"; }
  // Assigns every flag below, so nothing from an earlier call survives.
  void GetInfo();
  void Report(TStrings &SL, bool Standalone) const override;

  // Public members because the row table in cpu.cpp reaches them through member pointers. A new
  // flag needs a row there, or it is neither reported nor read from function 1.
  bool SEP = false, MTRR = false, MSR = false, PSE = false, TSC = false, MCE = false, MMX = false,
       PAT = false, PAE = false, VME = false, PGE = false, CMOV = false, FPU = false, CX8 = false,
       SSE = false, MCA = false, APIC = false, DE = false, PSE36 = false, PSN = false,
       _3DNOW = false, EX_3DNOW = false, EX_MMX = false, CLFSH = false, ACPI = false, SS = false,
       SSE2 = false, TM = false, DS = false, FXSR = false, HTT = false;
  TCpuidLeaf Regs; // of the last query

private:
  TCpuidSource *cpu_;
};

// Time-stamp counter over about 500 ms against the monotonic clock, at
// raised priority where the system allows it; MHz.
double MeasureFrequency(TCpuidSource &cpu, TSysQueries &sys);
// Snaps a clock to the nearest nominal value (…00, 20, 33, 50, 60, 66, 80, 90).
int RoundFrequency(int MHz);
// True when the division shows the Pentium flaw.
bool HasFDIVBug();
// Function 1's EAX, EDX and ECX as "XXXX-XXXX-XXXX-XXXX-XXXX-XXXX".
std::string SerialNumberText(TCpuidSource &cpu);
// Function 0's EBX, EDX, ECX as text, cut at the first zero byte.
std::string ReadVendorString(TCpuidSource &cpu);

class TCPU final : public TReportable {
public:
  TCPU(TCpuidSource &cpu = NativeCpuid(), TSysQueries &sys = NativeSysQueries());
  const char *ClassName() const override { return "TCPU"; }

  // The arguments switch off only the cache and feature steps. The clock is measured on every
  // call, so expect it to block for about half a second. Both choices are remembered for Report.
  void GetInfo(bool IncludeCache, bool IncludeFeatures);
  void Report(TStrings &SL, bool Standalone) const override;

  // Handed to the guarded cache and feature steps, so set it before calling GetInfo.
  TExceptionMode ExceptionMode = TExceptionMode::emMessage;

  int Frequency() const { return frequency_; }
  const TCPUFeatures &Features() const { return features_; }
  TCPUFeatures &Features() { return features_; }
  // The registry values stay empty, or zero for the clock, on a fresh object whose registry key
  // could not be opened.
  const std::string &RegVendor() const { return regVendor_; }
  const std::string &RegVendorID() const { return regVendorID_; }
  int Count() const { return count_; }
  int Family() const { return family_; }
  int Stepping() const { return stepping_; }
  int Model() const { return model_; }
  const std::string &FriendlyName() const { return friendlyName_; }
  int ProcessorType() const { return processorType_; }
  std::uint32_t MaximumFunctionLevel() const { return maxFunction_; }
  const TCPUCache &Cache() const { return cache_; }
  TCPUCache &Cache() { return cache_; }
  const std::string &SerialNumber() const { return serialNumber_; }
  bool FDIVBug() const { return fdivBug_; }
  const std::string &VendorString() const { return vendorString_; }
  const std::string &NameString() const { return nameString_; }
  int Brand() const { return brand_; }
  // Counts from 1; 0 means the vendor text matched no table entry.
  int VendorIndex() const { return vendorIndex_; }
  const std::string &CodeName() const { return codeName_; }
  const std::string &Vendor() const { return vendor_; }
  const TCpuidLeaf &StdRegs() const { return stdRegs_; }
  int ExtendedModel() const { return extendedModel_; }
  int ExtendedFamily() const { return extendedFamily_; }
  TCPUFamily FamilyType() const { return familyType_; }
  TCPUType CPUType() const { return cpuType_; }
  int ExtendedStepping() const { return extendedStepping_; }
  const TCpuidLeaf &ExtRegs() const { return extRegs_; }
  std::uint32_t MaximumExtendedFunctionLevel() const { return maxExtFunction_; }
  const std::string &RegNameString() const { return regNameString_; }
  int RegFrequency() const { return regFrequency_; }
  TCPUArchitecture Architecture() const { return architecture_; }
  bool IncludeCache() const { return includeCache_; }
  bool IncludeFeatures() const { return includeFeatures_; }

private:
  TCpuidSource *cpu_;
  TSysQueries *sys_;
  // The measured clock after RoundFrequency, in MHz.
  int frequency_ = 0;
  TCPUFeatures features_;
  std::string regVendor_, regVendorID_;
  int count_ = 0, family_ = 0, stepping_ = 0, model_ = 0;
  std::string friendlyName_;
  int processorType_ = 0;
  std::uint32_t maxFunction_ = 0;
  TCPUCache cache_;
  std::string serialNumber_;
  bool fdivBug_ = false;
  std::string vendorString_, nameString_;
  int brand_ = 0, vendorIndex_ = 0;
  std::string codeName_, vendor_;
  TCpuidLeaf stdRegs_;
  int extendedModel_ = 0, extendedFamily_ = 0;
  TCPUFamily familyType_ = TCPUFamily::cfUnknown;
  TCPUType cpuType_ = TCPUType::ctPrimary;
  int extendedStepping_ = 0;
  TCpuidLeaf extRegs_;
  std::uint32_t maxExtFunction_ = 0;
  std::string regNameString_;
  // The clock as the registry states it. It is reported beside the measured one and neither
  // corrects the other.
  int regFrequency_ = 0;
  TCPUArchitecture architecture_ = TCPUArchitecture::IA_32;
  // Arguments of the last GetInfo. Report leaves out the elements that were not asked for.
  bool includeCache_ = false, includeFeatures_ = false;
};

} // namespace tn
