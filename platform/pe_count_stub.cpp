// Placeholder until the PE resource walk lands.
#include "platform/shell.h"

namespace tn {
unsigned CountPEGroupIcons(std::span<const std::uint8_t>) { return 0; }
} // namespace tn
