/*
 * Measures the formatted length first, then writes into a string of that size; an error or empty
 * result gives an empty string.
 */
#include "sysinfo/textformat.h"

#include <cstdarg>
#include <cstdio>

namespace tn {

std::string Format(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list copy;
  // The measuring pass uses up its argument list, so the writing pass needs its own.
  va_copy(copy, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string out(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
  if (n > 0)
    std::vsnprintf(out.data(), out.size() + 1, fmt, ap);
  va_end(ap);
  return out;
}

} // namespace tn
