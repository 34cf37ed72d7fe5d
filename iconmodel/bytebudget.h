#pragma once
// The one rule for how many image bytes a file may name: images that share
// bytes cost nothing more in memory, but every image still counts what it
// names, since saving or listing it costs that much. A file may name 32 MiB
// plus four times its own size in all (each image or group also costs a
// small overhead); a file naming more is refused with EBudgetError.
#include <cstdint>

#include "io/exceptions.h"

namespace tn {

class EBudgetError final : public Exception {
public:
  EBudgetError() : Exception("Icon library names more resource bytes than it holds") {}
};

class TByteBudget final {
public:
  static constexpr std::uint64_t kBase = 32ull << 20;
  static constexpr std::uint64_t kPerFileByte = 4;
  // What one image or group costs beyond its bytes.
  static constexpr std::uint64_t kOverhead = 64;

  explicit TByteBudget(std::uint64_t fileSize) : FLeft(kBase + kPerFileByte * fileSize) {}

  // Counts one image's (or group's) bytes; EBudgetError past the budget.
  void Charge(std::uint64_t bytes) {
    if (bytes > FLeft || kOverhead > FLeft - bytes)
      throw EBudgetError();
    FLeft -= bytes + kOverhead;
  }

private:
  std::uint64_t FLeft;
};

} // namespace tn
