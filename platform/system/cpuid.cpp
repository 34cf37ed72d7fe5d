#include "system/cpuid.h"

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#include <x86intrin.h>
#define TN_HAVE_CPUID 1
#endif

namespace tn {

namespace {

class TNativeCpuid final : public TCpuidSource {
public:
  TCpuidLeaf Cpuid(std::uint32_t function) override {
    TCpuidLeaf r;
#ifdef TN_HAVE_CPUID
    // __cpuid_count, not __get_cpuid: the callers want every function
    // executed, whatever the processor reports as its maximum.
    __cpuid_count(function, 0, r.eax, r.ebx, r.ecx, r.edx);
#else
    (void)function;
#endif
    return r;
  }
  std::uint64_t ReadTSC() override {
#ifdef TN_HAVE_CPUID
    return __rdtsc();
#else
    return 0;
#endif
  }
};

} // namespace

TCpuidSource &NativeCpuid() {
  static TNativeCpuid cpu;
  return cpu;
}

} // namespace tn
