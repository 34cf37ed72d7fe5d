/*
 * Converts between UTF-16, UTF-8 and Windows-1252 text. Both conversions to UTF-8 find a code
 * point for each character and leave its encoding to appendUtf8, while the way back has
 * Utf8Sequence check and decode the multi-byte sequences. Utf16RoundTrips walks the units as
 * Utf16ToUtf8 does, but fails where that one would stop early or substitute a character.
 */
#include "io/textconv.h"

#include "io/bytereader.h"
#include "io/text.h"

namespace tn {

namespace {

// Encodes whatever it is given, surrogates included, so callers must replace those first and stay
// within U+10FFFF.
void appendUtf8(std::string &out, std::uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Windows-1252 0x80..0x9F; the five holes keep their own code points.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

} // namespace

std::string Utf16ToUtf8(std::span<const std::uint8_t> utf16le) {
  std::string out;
  // An odd last byte is ignored.
  std::size_t n = utf16le.size() / 2;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t u = ByteReader::load16(utf16le.data() + 2 * i);
    if (u == 0)
      break;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      std::uint32_t lo = ByteReader::load16(utf16le.data() + 2 * (i + 1));
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        // Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    // Only the unpaired unit is replaced; the one after it is still read on its own in the next
    // round.
    appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
  }
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input, as no sequence yields more units than it has bytes: four bytes become
  // two units.
  out.reserve(utf8.size());
  for (std::size_t at = 0; at < utf8.size();) {
    std::uint32_t cp = static_cast<unsigned char>(utf8[at]);
    std::size_t length = 1;
    if (cp >= 0x80) {
      length = Utf8Sequence(utf8, at, cp);
      if (length == 0) {
        cp = 0xFFFD;
        // Skips a single byte, so the cut sequence E2 82 gives two U+FFFD.
        length = 1;
      }
    }
    at += length;
    if (cp >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
  }
  return out;
}

bool Utf16RoundTrips(std::span<const std::uint8_t> utf16le) {
  const std::size_t n = utf16le.size() / 2;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t u = ByteReader::load16(utf16le.data() + 2 * i);
    // A low surrogate met here is unpaired, since the step below passes over the second half of
    // each pair.
    if (u == 0 || (u >= 0xDC00 && u <= 0xDFFF))
      return false;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= n)
        return false;
      const std::uint32_t lo = ByteReader::load16(utf16le.data() + 2 * (i + 1));
      if (lo < 0xDC00 || lo > 0xDFFF)
        return false;
      ++i;
    }
  }
  return true;
}

std::string AnsiToUtf8(std::span<const std::uint8_t> text) {
  std::string out;
  for (std::uint8_t c : text) {
    if (c == 0)
      break;
    // Outside 0x80..0x9F the byte is its own code point. 0x80 maps to U+20AC and comes out as E2
    // 82 AC.
    appendUtf8(out, c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
  }
  return out;
}

} // namespace tn
