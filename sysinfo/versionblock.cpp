#include "sysinfo/versionblock.h"

#include <algorithm>

#include "platform/bytereader.h"

namespace tn {

namespace {

std::size_t align4(std::size_t v) { return v + ((4 - v % 4) % 4); }

bool sameKey(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z')
      x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z')
      y = static_cast<unsigned char>(y - 32);
    if (x != y)
      return false;
  }
  return true;
}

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
  std::size_t n = utf16le.size() / 2;
  for (std::size_t i = 0; i < n; ++i) {
    std::uint32_t u = ByteReader::load16(utf16le.data() + 2 * i);
    if (u == 0)
      break;
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
      std::uint32_t lo = ByteReader::load16(utf16le.data() + 2 * (i + 1));
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00));
        ++i;
        continue;
      }
    }
    appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
  }
  return out;
}

std::string AnsiToUtf8(std::span<const std::uint8_t> text) {
  std::string out;
  for (std::uint8_t c : text) {
    if (c == 0)
      break;
    appendUtf8(out, c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : c);
  }
  return out;
}

std::optional<TFixedFileInfo> TFixedFileInfo::Decode(std::span<const std::uint8_t> value) {
  if (value.size() < kSize)
    return std::nullopt;
  ByteReader r(value);
  TFixedFileInfo f;
  std::uint32_t *fields[] = {&f.dwSignature,     &f.dwStrucVersion,     &f.dwFileVersionMS,
                             &f.dwFileVersionLS, &f.dwProductVersionMS, &f.dwProductVersionLS,
                             &f.dwFileFlagsMask, &f.dwFileFlags,        &f.dwFileOS,
                             &f.dwFileType,      &f.dwFileSubtype,      &f.dwFileDateMS,
                             &f.dwFileDateLS};
  for (std::size_t i = 0; i < std::size(fields); ++i)
    *fields[i] = r.u32(4 * i);
  return f;
}

struct TVersionBlock::Node {
  std::size_t end = 0; // one past the node, inside its parent
  std::string key;     // UTF-8
  std::size_t valueOff = 0;
  std::size_t valueLen = 0; // bytes, cut at the node's end
  std::size_t childrenOff = 0;
};

TVersionBlock::TVersionBlock(std::vector<std::uint8_t> bytes, TVersionBlockFormat format)
    : bytes_(std::move(bytes)), format_(format) {}

// The node at offset, which must end by limit.
std::optional<TVersionBlock::Node> TVersionBlock::node(std::size_t offset,
                                                       std::size_t limit) const {
  ByteReader r(bytes_);
  bool wide = format_ == TVersionBlockFormat::Wide;
  std::size_t header = wide ? 6 : 4;
  if (offset > limit || header > limit - offset)
    return std::nullopt;
  std::size_t length = r.u16(offset);
  if (length < header)
    return std::nullopt;
  Node n;
  // A node claiming more than its parent holds is cut at the parent's end.
  n.end = offset + std::min(length, limit - offset);
  std::size_t declared = r.u16(offset + 2);
  std::size_t p = offset + header;
  if (wide) {
    std::size_t k = p;
    while (k + 2 <= n.end && r.u16(k) != 0)
      k += 2;
    n.key = Utf16ToUtf8(r.slice(p, k - p));
    p = k + 2;
    // Text values count UTF-16 units.
    if (r.u16(offset + 4) == 1)
      declared *= 2;
  } else {
    std::size_t k = p;
    while (k < n.end && r.u8(k) != 0)
      ++k;
    n.key = AnsiToUtf8(r.slice(p, k - p));
    p = k + 1;
  }
  n.valueOff = std::min(align4(p), n.end);
  n.valueLen = std::min(declared, n.end - n.valueOff);
  n.childrenOff = std::min(align4(n.valueOff + n.valueLen), n.end);
  return n;
}

std::optional<TVersionBlock::Node> TVersionBlock::walk(std::string_view path) const {
  std::optional<Node> cur = node(0, bytes_.size());
  if (!cur)
    return std::nullopt;
  if (!path.empty() && path.front() == '\\')
    path.remove_prefix(1);
  std::size_t depth = 0;
  while (!path.empty()) {
    if (++depth > kMaxDepth)
      return std::nullopt;
    std::size_t cut = path.find('\\');
    std::string_view part = path.substr(0, cut);
    path = cut == std::string_view::npos ? std::string_view{} : path.substr(cut + 1);
    if (part.empty())
      return std::nullopt;
    std::optional<Node> found;
    std::size_t off = cur->childrenOff;
    for (std::size_t i = 0; i < kMaxChildren && off < cur->end; ++i) {
      std::optional<Node> child = node(off, cur->end);
      if (!child)
        break;
      if (sameKey(child->key, part)) {
        found = std::move(child);
        break;
      }
      off = align4(child->end); // every node is at least 4 bytes: always moves on
    }
    if (!found)
      return std::nullopt;
    cur = std::move(found);
  }
  return cur;
}

std::optional<std::span<const std::uint8_t>>
TVersionBlock::QueryValue(std::string_view path) const {
  std::optional<Node> n = walk(path);
  if (!n || n->valueLen == 0)
    return std::nullopt;
  return std::span<const std::uint8_t>(bytes_).subspan(n->valueOff, n->valueLen);
}

std::optional<std::string> TVersionBlock::QueryString(std::string_view path) const {
  std::optional<Node> n = walk(path);
  if (!n)
    return std::nullopt;
  // Strings are read up to their first zero inside the node, whatever the
  // declared length says: writers disagree on whether it counts the zero.
  std::span<const std::uint8_t> rest =
      std::span<const std::uint8_t>(bytes_).subspan(n->valueOff, n->end - n->valueOff);
  if (n->valueLen == 0)
    return std::string();
  return format_ == TVersionBlockFormat::Wide ? Utf16ToUtf8(rest) : AnsiToUtf8(rest);
}

} // namespace tn
