#include "io/orderedwork.h"

#include <sched.h>

#include <algorithm>

namespace tn {

unsigned UsableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned BatchHelpers(std::size_t items) {
  if (items < 2)
    return 0;
  static const unsigned processors = UsableProcessors();
  return static_cast<unsigned>(
      std::min<std::size_t>({processors - 1, kMaxBatchHelpers, items - 1}));
}

} // namespace tn
