#pragma once
// printf-style formatting into a string, checked by the compiler.
#include <string>

namespace tn {

std::string Format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace tn
