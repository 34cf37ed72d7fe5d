// Placeholder until the image decoder lands: no bytes decode yet.
#include "platform/iconhandle.h"

namespace tn {
HICON CreateIconFromResourceEx(std::span<const std::uint8_t>, int, int) { return {}; }
HICON CopyIcon(const HICON &icon) { return icon; }
void DestroyIcon(HICON &icon) { icon.reset(); }
} // namespace tn
