/*
 * Reads a version resource held as a tree of nodes, in a wide (UTF-16) or narrow (ANSI) layout.
 * node decodes one header at an offset and clips its parts to the parent; walk follows a backslash
 * path from the root by calling node for each child. QueryValue and QueryString both start from
 * walk and differ in how they take the value. Nothing is cached, so each query parses the bytes
 * again.
 */
#include "sysinfo/versionblock.h"

#include <algorithm>

#include "io/bytereader.h"
#include "io/text.h"
#include "io/textconv.h"

namespace tn {

namespace {

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
std::size_t align4(std::size_t v) { return v + ((4 - v % 4) % 4); }

} // namespace

std::optional<TFixedFileInfo> TFixedFileInfo::Decode(std::span<const std::uint8_t> value) {
  if (value.size() < kSize)
    return std::nullopt;
  ByteReader r(value);
  TFixedFileInfo f;
  // The order of this list is the order in the data: entry i is read from byte 4 * i, so the last
  // of the 13 starts at byte 48.
  std::uint32_t *fields[] = {&f.dwSignature,     &f.dwStrucVersion,     &f.dwFileVersionMS,
                             &f.dwFileVersionLS, &f.dwProductVersionMS, &f.dwProductVersionLS,
                             &f.dwFileFlagsMask, &f.dwFileFlags,        &f.dwFileOS,
                             &f.dwFileType,      &f.dwFileSubtype,      &f.dwFileDateMS,
                             &f.dwFileDateLS};
  for (std::size_t i = 0; i < std::size(fields); ++i)
    *fields[i] = r.u32(4 * i);
  return f;
}

// All offsets count from the start of the whole block, not from the node, and so does the 4-byte
// alignment.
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
  // Written as a subtraction after the first test, so that a large offset cannot wrap around.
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
  // Example: a wide node at 0 with the key "A" has its text at 6, its zero at 8 and p = 10, so the
  // value starts at 12. The min covers a key without a terminator, where p lies beyond the end.
  n.valueOff = std::min(align4(p), n.end);
  n.valueLen = std::min(declared, n.end - n.valueOff);
  n.childrenOff = std::min(align4(n.valueOff + n.valueLen), n.end);
  return n;
}

// An empty path or a single backslash gives the root. One trailing backslash is accepted, while a
// doubled one makes an empty part and fails.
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
      // A child that cannot be decoded ends the search, because its length is needed to find the
      // next one.
      if (!child)
        break;
      if (SameTextAscii(child->key, part)) {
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
  // The span borrows from bytes_, so it must not outlive this object.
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
  // With no value, the bytes after the key belong to the children and must not be read as text.
  // Unlike QueryValue, this reports an existing node as an empty string.
  if (n->valueLen == 0)
    return std::string();
  return format_ == TVersionBlockFormat::Wide ? Utf16ToUtf8(rest) : AnsiToUtf8(rest);
}

} // namespace tn
