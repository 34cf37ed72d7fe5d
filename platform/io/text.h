#pragma once
// The one text helper: ASCII case folding, trimming and UTF-8 sequences.
// Text is 8-bit throughout; folding touches only the letters a-z and A-Z,
// as the platform's ANSI comparisons of names do, never a byte above 0x7F.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tn {

template <typename Char> constexpr Char AsciiUpper(Char c) {
  return c >= Char('a') && c <= Char('z') ? static_cast<Char>(c - Char('a') + Char('A')) : c;
}
template <typename Char> constexpr Char AsciiLower(Char c) {
  return c >= Char('A') && c <= Char('Z') ? static_cast<Char>(c - Char('A') + Char('a')) : c;
}
std::string AsciiUpperCase(std::string text);
std::string AsciiLowerCase(std::string text);

// Equal but for the case of ASCII letters; the UTF-16 form is the GUI's.
bool SameTextAscii(std::string_view a, std::string_view b);
bool SameTextAscii(std::u16string_view a, std::u16string_view b);

// Leading and trailing blanks removed. The blank sets differ on purpose:
// spaces only (' '), for the system information's own texts,
std::string TrimSpaces(std::string_view text);
// white space (' ', '\t', '\r', '\n'), for lines of the system's text files,
std::string TrimWhitespace(std::string_view text);
// every byte up to ' ' (blanks and control characters), as the class
// library's Trim takes them.
std::string TrimControls(std::string_view text);

// The length of the well-formed UTF-8 sequence of two to four bytes at
// text[at], with its code point; 0 for anything else (a single byte,
// overlong forms, surrogates, code points past U+10FFFF, a cut sequence).
std::size_t Utf8Sequence(std::string_view text, std::size_t at, std::uint32_t &codePoint);
std::size_t Utf8Sequence(std::string_view text, std::size_t at);
// The longest start of text of at most maxBytes bytes that does not end
// inside a well-formed UTF-8 sequence (a name cut to fit a length limit).
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);

// A message as the error box shows it: with a closing full stop. For the
// core's std::string and the GUI's QString alike.
template <typename Text> Text WithFullStop(Text message) {
  if (message.size() == 0 || message.back() != '.')
    message += '.';
  return message;
}

} // namespace tn
