#pragma once
// printf-style formatting into a string, checked by the compiler.
#include <string>

namespace tn {

std::string Format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
// Leading and trailing blanks removed (other characters kept).
std::string TrimBlanks(const std::string &s);

} // namespace tn
