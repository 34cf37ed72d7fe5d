/*
 * Builds version resources as byte vectors so that tests can read them back or damage them at
 * known offsets. VersionTree assembles a tree of VNode from the small helper functions, and
 * AppendWide or AppendNarrow then writes it depth first. Each writer reserves a node's header,
 * appends key, value and children, and fills in the lengths last, when they are known. Padding is
 * measured from base, so every node of one block must be written with the same base.
 */
#pragma once
// Version blocks built in memory: the 32-bit (UTF-16) and 16-bit (8-bit
// text) layouts, node by node.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/testsupport.h"

namespace tn::test {

// isText decides which of value and text is written; the other is ignored. Children follow the
// value.
struct VNode {
  std::string key;
  std::vector<std::uint8_t> value; // binary value, or
  std::string text;                // text value (UTF-8) when isText
  bool isText = false;
  std::vector<VNode> children;
};

inline VNode Str(std::string key, std::string text) {
  VNode n;
  n.key = std::move(key);
  n.text = std::move(text);
  n.isText = true;
  return n;
}
inline VNode Bin(std::string key, std::vector<std::uint8_t> value) {
  VNode n;
  n.key = std::move(key);
  n.value = std::move(value);
  return n;
}
// The value stays empty, so the node is written as binary with a value length of 0.
inline VNode Node(std::string key, std::vector<VNode> children) {
  VNode n;
  n.key = std::move(key);
  n.children = std::move(children);
  return n;
}

// For example, with base 6 and a size of 49, 43 bytes are in use and one zero is added.
inline void pad4(std::vector<std::uint8_t> &b, std::size_t base) {
  while ((b.size() - base) % 4)
    b.push_back(0);
}
// Overwrites two existing bytes, low byte first. Bits above the sixteenth are dropped, so a node
// longer than 65535 bytes would get a wrapped length.
inline void put16At(std::vector<std::uint8_t> &b, std::size_t at, std::size_t v) {
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Appends node n to b; offsets are aligned relative to base (the block start).
inline void AppendWide(std::vector<std::uint8_t> &b, const VNode &n, std::size_t base = 0) {
  std::size_t start = b.size();
  b.resize(start + 6, 0);
  for (std::uint16_t u : Utf16(n.key))
    append16(b, u);
  append16(b, 0);
  // For the root, 6 header bytes and 16 two-byte characters make 38, padded to 40.
  pad4(b, base);
  std::size_t valueLength = 0;
  if (n.isText) {
    std::vector<std::uint16_t> t = Utf16(n.text);
    for (std::uint16_t u : t)
      append16(b, u);
    append16(b, 0);
    valueLength = t.size() + 1; // characters, zero included
  } else {
    b.insert(b.end(), n.value.begin(), n.value.end());
    valueLength = n.value.size();
  }
  for (const VNode &c : n.children) {
    // This padding counts towards the parent's length but not the previous child's, and none
    // follows the last child.
    pad4(b, base);
    AppendWide(b, c, base);
  }
  put16At(b, start, b.size() - start);
  put16At(b, start + 2, valueLength);
  put16At(b, start + 4, n.isText ? 1 : 0);
}

inline void AppendNarrow(std::vector<std::uint8_t> &b, const VNode &n, std::size_t base = 0) {
  // The header has no type field here, and lengths are in bytes for text too. Text is copied
  // unconverted, so the caller supplies it in the 8-bit code page.
  std::size_t start = b.size();
  b.resize(start + 4, 0);
  b.insert(b.end(), n.key.begin(), n.key.end());
  b.push_back(0);
  pad4(b, base);
  std::size_t valueLength = 0;
  if (n.isText) {
    b.insert(b.end(), n.text.begin(), n.text.end());
    b.push_back(0);
    valueLength = n.text.size() + 1;
  } else {
    b.insert(b.end(), n.value.begin(), n.value.end());
    valueLength = n.value.size();
  }
  for (const VNode &c : n.children) {
    pad4(b, base);
    AppendNarrow(b, c, base);
  }
  put16At(b, start, b.size() - start);
  put16At(b, start + 2, valueLength);
}

inline std::vector<std::uint8_t> Le32(std::initializer_list<std::uint32_t> values) {
  std::vector<std::uint8_t> out;
  for (std::uint32_t v : values)
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  return out;
}

// VS_FIXEDFILEINFO with the file version a.b.c.d.
inline std::vector<std::uint8_t> FixedInfo(int a, int b, int c, int d) {
  return Le32({0xFEEF04BD, 0x00010000, static_cast<std::uint32_t>(a << 16 | b),
               static_cast<std::uint32_t>(c << 16 | d), 0x00010000, 0, 0x3F, 0, 0x40004, 1, 0, 0,
               0});
}

inline std::vector<std::uint8_t> Translation(std::uint16_t lang, std::uint16_t codePage) {
  return {static_cast<std::uint8_t>(lang), static_cast<std::uint8_t>(lang >> 8),
          static_cast<std::uint8_t>(codePage), static_cast<std::uint8_t>(codePage >> 8)};
}

// A whole version block: version a.b.c.d, one translation, one string table.
inline VNode VersionTree(int a, int b, int c, int d, std::uint16_t lang, std::uint16_t cp,
                         std::vector<VNode> strings, const std::string &tableKey = "") {
  char key[9];
  std::snprintf(key, sizeof key, "%04X%04X", lang, cp);
  VNode root = Bin("VS_VERSION_INFO", FixedInfo(a, b, c, d));
  // Tests reach into the tree by position: the string tables are child 0 and the translation node
  // is child 1. A tableKey of its own lets the table disagree with the translation.
  root.children.push_back(
      Node("StringFileInfo", {Node(tableKey.empty() ? key : tableKey, std::move(strings))}));
  root.children.push_back(Node("VarFileInfo", {Bin("Translation", Translation(lang, cp))}));
  return root;
}

} // namespace tn::test
