/*
 * Case folding, trimming and UTF-8 decoding over 8-bit text, with no state kept between calls. The
 * trimming functions share one template and differ only in the blank test they pass to it; both
 * comparisons likewise share one, for either character width. Utf8Sequence decodes and checks a
 * sequence, and CutUtf8 steps through a text with it to find a cut that splits no character.
 */
#include "io/text.h"

#include <algorithm>

namespace tn {

namespace {

template <typename Blank> std::string trim(std::string_view text, Blank blank) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && blank(static_cast<unsigned char>(text[b])))
    ++b;
  // Stopping at b makes a text of nothing but blanks come out empty.
  while (e > b && blank(static_cast<unsigned char>(text[e - 1])))
    --e;
  return std::string(text.substr(b, e - b));
}

template <typename View> bool sameText(View a, View b) {
  using Char = typename View::value_type;
  // The sizes must match first, since std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](Char x, Char y) {
           return AsciiUpper(x) == AsciiUpper(y);
         });
}

} // namespace

std::string AsciiUpperCase(std::string text) {
  for (char &c : text)
    c = AsciiUpper(c);
  return text;
}

std::string AsciiLowerCase(std::string text) {
  for (char &c : text)
    c = AsciiLower(c);
  return text;
}

bool SameTextAscii(std::string_view a, std::string_view b) { return sameText(a, b); }

bool SameTextAscii(std::u16string_view a, std::u16string_view b) { return sameText(a, b); }

std::string TrimSpaces(std::string_view text) {
  return trim(text, [](unsigned char c) { return c == ' '; });
}

std::string TrimWhitespace(std::string_view text) {
  return trim(text,
              [](unsigned char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

std::string TrimControls(std::string_view text) {
  // As unsigned values, bytes from 0x80 up lie above ' ' and so are kept.
  return trim(text, [](unsigned char c) { return c <= ' '; });
}

std::size_t Utf8Sequence(std::string_view text, std::size_t at, std::uint32_t &codePoint) {
  const auto c = static_cast<unsigned char>(text[at]);
  const std::size_t len = (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
  // Needs at < text.size(), or the subtraction wraps.
  if (len == 0 || len > text.size() - at)
    return 0;
  // Keeps the payload bits of the lead byte: 0xE2 has len 3, the mask is 0x0F and cp starts as 2.
  std::uint32_t cp = c & (0x7Fu >> len);
  for (std::size_t k = 1; k < len; ++k) {
    const auto d = static_cast<unsigned char>(text[at + k]);
    if ((d & 0xC0) != 0x80)
      return 0;
    cp = (cp << 6) | (d & 0x3Fu);
  }
  // The shortest form only, and no surrogates.
  static constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kLeast[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  codePoint = cp;
  return len;
}

std::size_t Utf8Sequence(std::string_view text, std::size_t at) {
  std::uint32_t codePoint = 0;
  return Utf8Sequence(text, at, codePoint);
}

std::string_view CutUtf8(std::string_view text, std::size_t maxBytes) {
  if (text.size() <= maxBytes)
    return text;
  std::size_t end = 0;
  while (end < text.size()) {
    // Single and malformed bytes count as one, so the walk always advances.
    const std::size_t len = std::max<std::size_t>(Utf8Sequence(text, end), 1);
    if (end + len > maxBytes)
      break;
    end += len;
  }
  return text.substr(0, end);
}

} // namespace tn
