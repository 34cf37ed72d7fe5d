/*
 * Turns a PeSpec into a byte image and returns it as a PeImage, whose offsets let a test patch one
 * chosen field. BuildPe writes the headers into one buffer and lays out the resource section in a
 * second, where offsets count from the resource root. Room for directories and data entries is
 * reserved first; strings and data are appended after them, and the fields that point there are
 * filled in along the way. Only when the two buffers are joined do the recorded positions become
 * file offsets.
 */
#pragma once
// Builds small Portable Executable images in memory: headers, one .rsrc
// section and a three-level resource tree, with the offsets of the parts a
// test wants to damage.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "modules/resources.h"
#include "support/testsupport.h"

namespace tn::test {

struct PeResource {
  TResName type;
  TResName name;
  std::uint16_t lang = 0;
  Bytes data;
};

// By default RVA 0x1000 maps to file offset 0x200. sectionFileOffset is also the size of the
// zeroed header block, so it must leave room for the section table, which in a PE32+ image ends at
// 0x170 with one section and at 0x198 with two.
struct PeSpec {
  bool pe32plus = true;
  std::vector<PeResource> resources; // grouped by type and name, order kept
  std::uint32_t sectionRva = 0x1000;
  std::uint32_t sectionFileOffset = 0x200;
  bool noResourceDirectory = false;
};

struct PeImage {
  Bytes bytes;
  std::size_t peHeader = 0;  // file offset of "PE\0\0"
  std::size_t optHeader = 0; // file offset of the optional header
  std::size_t sectionTable = 0;
  std::size_t rsrc = 0; // file offset of the resource root
  std::uint32_t rsrcRva = 0;
  // Indexed like spec.resources, as data is, and not in tree order.
  std::vector<std::size_t> dataEntries; // file offset of each leaf's data entry
  std::vector<std::size_t> data;        // file offset of each leaf's bytes
  std::vector<std::size_t> nameStrings; // file offsets of name strings, in writing order
  // Zero when the spec has no resources. Named types are moved forward first, so this need not be
  // the type of the first resource in the spec.
  std::size_t typeDir = 0;              // file offset of the first type's name directory
};

// The prefix keeps the number 5 ("#5") apart from a name spelled 5 ("$5").
inline std::string ResKey(const TResName &n) {
  return n.IsNumber() ? "#" + std::to_string(n.Id()) : "$" + n.Text();
}

inline PeImage BuildPe(const PeSpec &spec) {
  PeImage img;
  Bytes &b = img.bytes;
  b.assign(spec.sectionFileOffset, 0);
  b[0] = 'M';
  b[1] = 'Z';
  img.peHeader = 0x40;
  put32(b, 0x3C, static_cast<std::uint32_t>(img.peHeader));
  put32(b, img.peHeader, 0x00004550);
  const std::size_t fh = img.peHeader + 4;
  put16(b, fh, spec.pe32plus ? 0x8664 : 0x14C);
  put16(b, fh + 2, 1);
  // The fixed fields are followed by 16 data directories of 8 bytes: 112 + 128 = 240 for PE32+, 96
  // + 128 = 224 for PE32.
  const std::uint16_t optSize = spec.pe32plus ? 240 : 224;
  put16(b, fh + 16, optSize);
  put16(b, fh + 18, 0x2102);
  img.optHeader = fh + 20;
  put16(b, img.optHeader, spec.pe32plus ? 0x20B : 0x10B);
  put32(b, img.optHeader + (spec.pe32plus ? 108 : 92), 16);
  img.sectionTable = img.optHeader + optSize;

  // The resource section: directories, data entries, strings, then data.
  struct Name {
    TResName name;
    std::vector<std::size_t> leaves;
  };
  struct Type {
    TResName type;
    std::vector<Name> names;
  };
  std::vector<Type> types;
  for (std::size_t i = 0; i < spec.resources.size(); ++i) {
    const auto &r = spec.resources[i];
    // t and n are good for this pass only, since a later push_back may move the elements they
    // point to.
    Type *t = nullptr;
    for (auto &x : types)
      if (x.type == r.type)
        t = &x;
    if (!t) {
      types.push_back({r.type, {}});
      t = &types.back();
    }
    Name *n = nullptr;
    for (auto &x : t->names)
      if (x.name == r.name)
        n = &x;
    if (!n) {
      t->names.push_back({r.name, {}});
      n = &t->names.back();
    }
    n->leaves.push_back(i);
  }
  // Named entries come first, as the format keeps them.
  auto namedFirst = [](auto &v, auto key) {
    std::stable_partition(v.begin(), v.end(), [&](const auto &x) { return !key(x).IsNumber(); });
  };
  namedFirst(types, [](const Type &t) -> const TResName & { return t.type; });
  for (auto &t : types)
    namedFirst(t.names, [](const Name &n) -> const TResName & { return n.name; });

  Bytes s;
  auto dirHeader = [&](std::size_t at, const auto &entries, auto key) {
    std::uint16_t named = 0;
    for (const auto &e : entries)
      named = static_cast<std::uint16_t>(named + (key(e).IsNumber() ? 0 : 1));
    put16(s, at + 12, named);
    put16(s, at + 14, static_cast<std::uint16_t>(entries.size() - named));
  };
  std::size_t cursor = 16 + 8 * types.size();
  s.assign(cursor, 0);
  dirHeader(0, types, [](const Type &t) -> const TResName & { return t.type; });
  std::vector<std::size_t> typeDirs, nameDirs;
  for (auto &t : types) {
    typeDirs.push_back(cursor);
    cursor += 16 + 8 * t.names.size();
    s.resize(cursor);
    dirHeader(typeDirs.back(), t.names, [](const Name &n) -> const TResName & { return n.name; });
  }
  for (auto &t : types)
    for (auto &n : t.names) {
      nameDirs.push_back(cursor);
      cursor += 16 + 8 * n.leaves.size();
      s.resize(cursor);
      put16(s, nameDirs.back() + 14, static_cast<std::uint16_t>(n.leaves.size()));
    }
  std::vector<std::size_t> entryAt(spec.resources.size());
  for (auto &t : types)
    for (auto &n : t.names)
      for (std::size_t leaf : n.leaves) {
        entryAt[leaf] = cursor;
        cursor += 16;
        s.resize(cursor);
      }
  // Appends to the section, so it may run only once directories and data entries have their room;
  // a string written earlier would land where they are due to go. The high bit marks a string
  // offset from the resource root, while a number is stored as it is.
  auto writeName = [&](const TResName &name) -> std::uint32_t {
    if (name.IsNumber())
      return name.Id();
    const std::vector<std::uint16_t> u = Utf16(name.Text());
    std::size_t at = s.size();
    append16(s, static_cast<std::uint16_t>(u.size()));
    for (std::uint16_t unit : u)
      append16(s, unit);
    img.nameStrings.push_back(at);
    return 0x80000000u | static_cast<std::uint32_t>(at);
  };
  // Runs on across types, because nameDirs is one flat list filled in this same order.
  std::size_t ni = 0;
  for (std::size_t ti = 0; ti < types.size(); ++ti) {
    put32(s, 16 + 8 * ti, writeName(types[ti].type));
    put32(s, 16 + 8 * ti + 4, 0x80000000u | static_cast<std::uint32_t>(typeDirs[ti]));
    for (std::size_t k = 0; k < types[ti].names.size(); ++k, ++ni) {
      const Name &n = types[ti].names[k];
      put32(s, typeDirs[ti] + 16 + 8 * k, writeName(n.name));
      put32(s, typeDirs[ti] + 16 + 8 * k + 4,
            0x80000000u | static_cast<std::uint32_t>(nameDirs[ni]));
      for (std::size_t l = 0; l < n.leaves.size(); ++l) {
        put32(s, nameDirs[ni] + 16 + 8 * l, spec.resources[n.leaves[l]].lang);
        // With the high bit clear the offset leads to a data entry, not to another directory.
        put32(s, nameDirs[ni] + 16 + 8 * l + 4, static_cast<std::uint32_t>(entryAt[n.leaves[l]]));
      }
    }
  }
  std::vector<std::size_t> dataAt(spec.resources.size());
  for (std::size_t i = 0; i < spec.resources.size(); ++i) {
    // Padding goes before the data and none follows it, so a last resource that is not empty ends
    // exactly where the file ends.
    while (s.size() % 8)
      s.push_back(0);
    dataAt[i] = s.size();
    const Bytes &d = spec.resources[i].data;
    s.insert(s.end(), d.begin(), d.end());
    // A data entry holds an RVA, unlike directory and string offsets, which count from the
    // resource root.
    put32(s, entryAt[i], spec.sectionRva + static_cast<std::uint32_t>(dataAt[i]));
    put32(s, entryAt[i] + 4, static_cast<std::uint32_t>(d.size()));
  }

  // Section header: .rsrc
  const std::size_t sh = img.sectionTable;
  const char name[8] = {'.', 'r', 's', 'r', 'c', 0, 0, 0};
  for (int i = 0; i < 8; ++i)
    b[sh + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(name[i]);
  put32(b, sh + 8, static_cast<std::uint32_t>(s.size()));
  put32(b, sh + 12, spec.sectionRva);
  put32(b, sh + 16, static_cast<std::uint32_t>(s.size()));
  put32(b, sh + 20, spec.sectionFileOffset);
  put32(b, sh + 36, 0x40000040);
  if (!spec.noResourceDirectory) {
    // The resource directory is slot 2 of the data directories, 8 bytes a slot.
    const std::size_t dd = img.optHeader + (spec.pe32plus ? 112 : 96) + 2 * 8;
    put32(b, dd, spec.sectionRva);
    put32(b, dd + 4, static_cast<std::uint32_t>(s.size()));
  }
  b.insert(b.end(), s.begin(), s.end());
  img.rsrc = spec.sectionFileOffset;
  img.rsrcRva = spec.sectionRva;
  for (std::size_t i = 0; i < spec.resources.size(); ++i) {
    img.dataEntries.push_back(img.rsrc + entryAt[i]);
    img.data.push_back(img.rsrc + dataAt[i]);
  }
  for (auto &at : img.nameStrings)
    at += img.rsrc;
  img.typeDir = typeDirs.empty() ? 0 : img.rsrc + typeDirs[0];
  return img;
}

} // namespace tn::test
