#include "io/orderedwork.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>

namespace tn {

namespace {

unsigned usableProcessors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) == 0)
    return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
  return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace

void KeepFreedMemory() {
  // Blocks up to 16 MB come from the heaps, which give back what lies free
  // at their top beyond 64 MB and grow 4 MB at a time.
  ::mallopt(M_MMAP_THRESHOLD, 16 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 64 << 20);
  ::mallopt(M_TOP_PAD, 4 << 20);
}

unsigned BatchHelpers(std::size_t items, unsigned most) {
  if (items < 2)
    return 0;
  static const unsigned processors = usableProcessors();
  return static_cast<unsigned>(std::min<std::size_t>({processors - 1, most, items - 1}));
}

} // namespace tn
