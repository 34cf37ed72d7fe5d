#pragma once
// Text from files as the 8-bit (UTF-8) text used throughout.
#include <cstdint>
#include <span>
#include <string>

namespace tn {

// UTF-16LE code units up to the first zero unit (or the end) as UTF-8;
// unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::span<const std::uint8_t> utf16le);
// 8-bit text of the 16-bit blocks (Windows-1252) as UTF-8, up to the first zero.
std::string AnsiToUtf8(std::span<const std::uint8_t> text);

} // namespace tn
