#pragma once
// Cache sizes and plain-language descriptions of a processor's caches and
// address-translation buffers, read the way its vendor reports them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "sysinfo/orvexcommon.h"
#include "system/cpuid.h"

namespace tn {

// The processor's own name string (functions 0x80000002..4), 48 characters
// cut at the first zero byte.
std::string ReadNameString(TCpuidSource &cpu);

class TCPUCache final : public TReportable {
public:
  explicit TCPUCache(TCpuidSource &cpu = NativeCpuid()) : cpu_(&cpu) {}
  const char *ClassName() const override { return "TCPUCache"; }

  // Refills every size and the description list; VendorIndex 1 Intel,
  // 2 AMD, 3 Cyrix, anything else gives zero sizes and no lines.
  void GetInfo(int VendorIndex);
  // The cache element of the XML report; framed when Standalone.
  void Report(TStrings &SL, bool Standalone) const override;

  static std::string AssocText(std::uint8_t Code);

  int Family() const { return family_; }
  int Stepping() const { return stepping_; }
  int Model() const { return model_; }
  const std::string &NameString() const { return nameString_; }
  int Level2() const { return level2_; } // KB
  int Level1() const { return level1_; }
  int Level1Data() const { return level1Data_; }
  int Level1Code() const { return level1Code_; }
  int Level3() const { return level3_; }
  const std::vector<std::string> &Descriptions() const { return descriptions_; }
  const std::array<std::uint8_t, 16> &Descriptors() const { return descriptors_; }
  const std::array<std::uint32_t, 7> &ExtInfo() const { return extInfo_; }
  const std::array<std::uint32_t, 2> &CyrixInfo() const { return cyrixInfo_; }

private:
  void readDescriptors();
  void decodeIntel();
  void readAMD();
  void readCyrix();

  TCpuidSource *cpu_;
  int family_ = 0, stepping_ = 0, model_ = 0;
  std::string nameString_;
  int level2_ = 0, level1_ = 0, level1Data_ = 0, level1Code_ = 0;
  std::vector<std::string> descriptions_;
  int level3_ = 0;
  std::array<std::uint8_t, 16> descriptors_{};
  std::array<std::uint32_t, 7> extInfo_{};
  std::array<std::uint32_t, 2> cyrixInfo_{};
};

} // namespace tn
