#pragma once
// The processor's identification instruction and time-stamp counter behind
// one small interface, so the decoding above it runs on recorded register
// dumps as well as on the processor at hand.
#include <cstdint>

namespace tn {

struct TCpuidLeaf {
  std::uint32_t eax = 0;
  std::uint32_t ebx = 0;
  std::uint32_t ecx = 0;
  std::uint32_t edx = 0;
  friend bool operator==(const TCpuidLeaf &, const TCpuidLeaf &) = default;
};

class TCpuidSource {
public:
  virtual ~TCpuidSource() = default;
  // CPUID with the function number in EAX (ECX 0). Executed as asked: no
  // check against the maximum function levels.
  virtual TCpuidLeaf Cpuid(std::uint32_t function) = 0;
  // RDTSC; 0 where the processor has none.
  virtual std::uint64_t ReadTSC() = 0;
};

// The processor the program runs on: the instructions themselves on x86 and
// x86-64, zeros on every other processor.
TCpuidSource &NativeCpuid();

} // namespace tn
