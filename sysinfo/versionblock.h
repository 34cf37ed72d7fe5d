#pragma once
// The version block of a module (the RT_VERSION resource) and the lookup of
// values in it by path, in place of the platform's VerQueryValue.
//
// A block is a tree of nodes; each node starts on a 4-byte boundary counted
// from the start of the block.
// 32-bit modules (PE), strings in UTF-16:
//   0  u16 wLength       bytes of the node, its children included
//   2  u16 wValueLength  value size: bytes (wType 0) or UTF-16 units (wType 1)
//   4  u16 wType         0 binary, 1 text
//   6  key               UTF-16, zero-terminated, then padding to 4
//      value             then padding to 4
//      children          nodes, each padded to 4
// 16-bit modules (NE), strings in 8-bit text:
//   0  u16 wLength
//   2  u16 wValueLength  bytes
//   4  key               8-bit, zero-terminated, then padding to 4
//      value, children   as above
// The root node "VS_VERSION_INFO" holds VS_FIXEDFILEINFO as its value and
// the children "StringFileInfo" (one child per string table named by
// language and code page, e.g. "040904B0", holding one node per string) and
// "VarFileInfo" (child "Translation": pairs of u16 language, u16 code page).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tn {

enum class TVersionBlockFormat { Wide, Narrow };

// VS_FIXEDFILEINFO, 52 bytes:
//   0 dwSignature 0xFEEF04BD    4 dwStrucVersion
//   8 dwFileVersionMS           12 dwFileVersionLS
//   16 dwProductVersionMS       20 dwProductVersionLS
//   24 dwFileFlagsMask  28 dwFileFlags  32 dwFileOS  36 dwFileType
//   40 dwFileSubtype    44 dwFileDateMS 48 dwFileDateLS
struct TFixedFileInfo {
  std::uint32_t dwSignature = 0, dwStrucVersion = 0;
  std::uint32_t dwFileVersionMS = 0, dwFileVersionLS = 0;
  std::uint32_t dwProductVersionMS = 0, dwProductVersionLS = 0;
  std::uint32_t dwFileFlagsMask = 0, dwFileFlags = 0, dwFileOS = 0, dwFileType = 0;
  std::uint32_t dwFileSubtype = 0, dwFileDateMS = 0, dwFileDateLS = 0;

  static constexpr std::size_t kSize = 52;
  static constexpr std::uint32_t kSignature = 0xFEEF04BD;
  // Nothing when the value is shorter than the structure.
  static std::optional<TFixedFileInfo> Decode(std::span<const std::uint8_t> value);
};

class TVersionBlock final {
public:
  TVersionBlock(std::vector<std::uint8_t> bytes, TVersionBlockFormat format);

  TVersionBlockFormat Format() const { return format_; }
  const std::vector<std::uint8_t> &Bytes() const { return bytes_; }

  // The value at a path such as "\", "\VarFileInfo\Translation" or
  // "\StringFileInfo\040904B0\CompanyName"; keys ignore letter case. Nothing
  // when a node is missing, the path has an empty part, or the node has no
  // value. The span points into the block.
  std::optional<std::span<const std::uint8_t>> QueryValue(std::string_view path) const;
  // A text value up to its first zero, in UTF-8.
  std::optional<std::string> QueryString(std::string_view path) const;

  // Paths deeper than this find nothing; real blocks are four levels deep.
  static constexpr std::size_t kMaxDepth = 8;
  // Children looked at per node.
  static constexpr std::size_t kMaxChildren = 4096;

private:
  struct Node;
  std::optional<Node> node(std::size_t offset, std::size_t limit) const;
  std::optional<Node> walk(std::string_view path) const;

  std::vector<std::uint8_t> bytes_;
  TVersionBlockFormat format_;
};


} // namespace tn
