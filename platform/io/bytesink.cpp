/*
 * Appends copied bytes or zeros to one vector, so nothing waits for a Flush.
 */
#include "io/bytesink.h"

namespace tn {

void TMemorySink::Write(std::span<const std::uint8_t> bytes) {
  FBytes.insert(FBytes.end(), bytes.begin(), bytes.end());
}

void TMemorySink::WriteZeros(std::uint64_t count) {
  FBytes.resize(FBytes.size() + static_cast<std::size_t>(count));
}

} // namespace tn
