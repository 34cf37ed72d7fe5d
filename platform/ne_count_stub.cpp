// Placeholder until the NE resource walk lands.
#include "platform/shell.h"

namespace tn {
unsigned CountNEGroupIcons(std::span<const std::uint8_t>) { return 0; }
} // namespace tn
