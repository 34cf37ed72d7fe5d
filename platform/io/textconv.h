#pragma once
// Text from files as the 8-bit (UTF-8) text used throughout.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tn {

// UTF-16LE code units up to the first zero unit (or the end) as UTF-8;
// unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::span<const std::uint8_t> utf16le);
// UTF-8 text as UTF-16 code units (surrogate pairs past U+FFFF); a byte that
// starts no well-formed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
// Whether Utf16ToUtf8 keeps every unit: no zero unit, no unpaired surrogate.
bool Utf16RoundTrips(std::span<const std::uint8_t> utf16le);
// 8-bit text of the 16-bit blocks (Windows-1252) as UTF-8, up to the first zero.
std::string AnsiToUtf8(std::span<const std::uint8_t> text);

} // namespace tn
