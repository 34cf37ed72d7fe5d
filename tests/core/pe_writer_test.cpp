// The PE writer and set-icon's planning on modules built in memory: where
// the tree goes (in place, grown with the sections after it moved, a new
// last section) at the boundaries that decide it, what the headers say
// afterwards, and what is refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <tuple>

#include "iconmodel/advancedicon.h"
#include "io/bytereader.h"
#include "io/streams.h"
#include "io/text.h"
#include "library/moduleiconwriter.h"
#include "modules/pemodule.h"
#include "modules/pewriter.h"
#include "pe_builder.h"

namespace tn::test {
namespace {

// File and section alignment. BuildLayout writes them into the headers and ExpectSound checks
// written modules against the same two values, so they have to change together.
constexpr std::uint32_t kFa = 0x200, kSa = 0x1000;
// Section flags. Bit 0x40 marks initialized data; kData and kDiscardable have it and kCode does
// not, which decides what BuildLayout adds to SizeOfInitializedData.
constexpr std::uint32_t kData = 0xC0000040, kCode = 0x60000020, kDiscardable = 0x42000040;

// Zero stays zero and an aligned value is unchanged: with a = 0x200, 0x200 stays 0x200 and 0x201
// becomes 0x400. The sum v + a - 1 has to fit in 32 bits.
std::uint32_t alignUp(std::uint32_t v, std::uint32_t a) { return (v + a - 1) / a * a; }

// The PE checksum as Windows computes it, written out on its own.
std::uint32_t CheckSum(const Bytes &b, std::size_t field) {
  std::uint64_t sum = 0;
  for (std::size_t i = 0; i < b.size(); i += 2) {
    // Words are little-endian, and the last byte of a file with odd length is paired with a zero.
    std::uint32_t w = b[i] | (i + 1 < b.size() ? b[i + 1] << 8 : 0);
    // The checksum field counts as zero, so the same function can fill the field in and later
    // verify it in place. The field has to start at an even offset, or the 16-bit steps would not
    // cover exactly its four bytes.
    if (i >= field && i < field + 4)
      w = 0;
    sum += w;
    // Carries out of the low 16 bits are added back in at every step: 0xFFFF + 2 = 0x10001 becomes
    // 2.
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  return static_cast<std::uint32_t>(((sum & 0xFFFF) + (sum >> 16)) + b.size());
}

struct Sec {
  std::string name;
  Bytes data;
  std::uint32_t chars = kData;
};

// A module of sections laid one after another, as linkers lay them out:
// the resource section (data built by BuildPe for its address) where
// rsrcAt says, a base relocation table in a section named .reloc.
struct Layout {
  bool pe32plus = true;
  // Without the resource section, which BuildLayout makes itself and slips in at rsrcAt.
  std::vector<Sec> sections;
  std::vector<PeResource> resources;
  // May be at most sections.size(), which puts the resources last. A larger index would never be
  // reached, and BuildLayout would read past the end of sections.
  std::optional<std::size_t> rsrcAt; // index the resource section takes
  Bytes overlay;
  // Goes at the very end of the file, after the overlay, and gets a data directory entry.
  Bytes certificate;
  bool checksum = false;
  bool crowdedHeaders = false; // bytes right after the section table
};

// opt and table are file offsets of the optional header and the section table. va and raw have one
// element per section in table order, with the resource section counted.
struct Built {
  Bytes bytes;
  std::size_t opt = 0, table = 0;
  std::vector<std::uint32_t> va, raw;
};

// Positions in the optional header's table of data directories, whose entries are 8 bytes each: an
// address, then a size.
constexpr std::size_t kRelocDir = 5, kCertDir = 4, kResDir = 2;

// The fixed part of the optional header is 112 bytes in PE32+ and 96 in PE32. The resource entry
// of a PE32+ module is therefore at opt + 112 + 2 * 8 = opt + 128.
std::size_t DirAt(const Built &b, bool pe32plus, std::size_t index) {
  return b.opt + (pe32plus ? 112 : 96) + 8 * index;
}

// Writes the headers first, then lays the sections out with one cursor for memory and one for the
// file. Sizes that depend on all sections, the overlay, the certificate and the checksum follow in
// that order, because each needs what came before it.
Built BuildLayout(const Layout &spec) {
  std::vector<Sec> secs = spec.sections;
  const std::size_t count = secs.size() + (spec.rsrcAt ? 1 : 0);
  Built out;
  Bytes &b = out.bytes;
  // Headers fill the first 0x400 bytes and section data starts right after. A PE32+ section table
  // begins at 0x148, which leaves 696 bytes, enough for 17 section headers of 40 bytes.
  b.assign(0x400, 0);
  b[0] = 'M';
  b[1] = 'Z';
  put32(b, 0x3C, 0x40);
  put32(b, 0x40, 0x4550);
  // The file header follows the 4-byte signature at 0x40. Tests that patch or read it directly use
  // the literal 0x44.
  const std::size_t fh = 0x44;
  put16(b, fh, spec.pe32plus ? 0x8664 : 0x14C);
  put16(b, fh + 2, static_cast<std::uint16_t>(count));
  // The fixed part plus 16 data directories: 112 + 128 = 240, or 96 + 128 = 224.
  const std::uint16_t optSize = spec.pe32plus ? 240 : 224;
  put16(b, fh + 16, optSize);
  put16(b, fh + 18, 0x22);
  out.opt = fh + 20;
  put16(b, out.opt, spec.pe32plus ? 0x20B : 0x10B);
  put32(b, out.opt + 32, kSa);
  put32(b, out.opt + 36, kFa);
  put32(b, out.opt + 60, 0x400);
  put32(b, out.opt + (spec.pe32plus ? 108 : 92), 16);
  out.table = out.opt + optSize;
  // Nonzero bytes where the next section header would go, so the table cannot be extended without
  // overwriting something.
  if (spec.crowdedHeaders)
    for (std::size_t i = 0; i < 8; ++i)
      b[out.table + count * 40 + i] = 0xAB;

  std::uint32_t va = kSa, raw = 0x400;
  std::uint32_t initData = 0;
  // i counts all sections and k only those given in the spec. From rsrcAt on, k is one behind.
  for (std::size_t i = 0, k = 0; i < count; ++i) {
    Sec s;
    const bool isRsrc = spec.rsrcAt && i == *spec.rsrcAt;
    if (isRsrc) {
      PeSpec p;
      p.pe32plus = spec.pe32plus;
      p.resources = spec.resources;
      // Resource data entries hold addresses relative to the image, not to the section, so the
      // tree has to be built for the address it will get here.
      p.sectionRva = va;
      const PeImage img = BuildPe(p);
      s = {".rsrc", Bytes(img.bytes.begin() + static_cast<long>(img.rsrc), img.bytes.end()), kData};
    } else {
      s = secs[k++];
    }
    const std::size_t h = out.table + i * 40;
    // A section header has 8 bytes for the name. Longer names are cut, shorter ones stay padded
    // with zeros.
    for (std::size_t c = 0; c < s.name.size() && c < 8; ++c)
      b[h + c] = static_cast<std::uint8_t>(s.name[c]);
    const auto size = static_cast<std::uint32_t>(s.data.size());
    // The header keeps the exact size as virtual size and the rounded one as raw size: 200 bytes
    // of .text give 200 and 0x200.
    const std::uint32_t rawSize = alignUp(size, kFa);
    put32(b, h + 8, size);
    put32(b, h + 12, va);
    put32(b, h + 16, rawSize);
    put32(b, h + 20, raw);
    put32(b, h + 36, s.chars);
    // Grows the file with zeros up to the aligned end before the data is copied in, so the padding
    // is defined and the copy has room.
    b.resize(raw + rawSize, 0);
    std::copy(s.data.begin(), s.data.end(), b.begin() + raw);
    if (isRsrc) {
      put32(b, DirAt(out, spec.pe32plus, kResDir), va);
      put32(b, DirAt(out, spec.pe32plus, kResDir) + 4, size);
    }
    if (s.name == ".reloc") {
      put32(b, DirAt(out, spec.pe32plus, kRelocDir), va);
      put32(b, DirAt(out, spec.pe32plus, kRelocDir) + 4, size);
    }
    if (s.chars & 0x40)
      initData += rawSize;
    out.va.push_back(va);
    out.raw.push_back(raw);
    // An empty section still takes one page; with a size of 0 the next section would get the same
    // address.
    va += alignUp(std::max<std::uint32_t>(size, 1), kSa);
    raw += rawSize;
  }
  put32(b, out.opt + 8, initData);
  // After the loop va is the aligned end of the last section, which is what SizeOfImage has to
  // say.
  put32(b, out.opt + 56, va);
  b.insert(b.end(), spec.overlay.begin(), spec.overlay.end());
  if (!spec.certificate.empty()) {
    // The certificate entry holds a file offset, not an address as the other directories do. It is
    // taken before the insert, while the end of the file is where the certificate will start.
    put32(b, DirAt(out, spec.pe32plus, kCertDir), static_cast<std::uint32_t>(b.size()));
    put32(b, DirAt(out, spec.pe32plus, kCertDir) + 4,
          static_cast<std::uint32_t>(spec.certificate.size()));
    b.insert(b.end(), spec.certificate.begin(), spec.certificate.end());
  }
  // Has to stay the last step, since the sum covers every byte and the file length. Without the
  // flag the field stays 0.
  if (spec.checksum)
    put32(b, out.opt + 64, CheckSum(b, out.opt + 64));
  return out;
}

// One base relocation block for the page, with one fixup.
Bytes RelocBlock(std::uint32_t page) {
  // The 12 bytes are the 8-byte header and two 16-bit entries. 0xA000 is a 64-bit fixup (type 10)
  // at offset 0 of the page; the zero entry pads the block to a multiple of four.
  Bytes r;
  append32(r, page);
  append32(r, 12);
  append16(r, 0xA000);
  append16(r, 0);
  return r;
}

// Different seeds give different bytes at every position, so data copied from the wrong place
// shows up. Filled(3, 1) is 1, 32, 63.
Bytes Filled(std::size_t n, std::uint8_t seed) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i)
    b[i] = static_cast<std::uint8_t>(i * 31 + seed);
  return b;
}

std::vector<PeResource> SomeResources() {
  // Mixes numbered and named types and names, and is not in directory order, so both kinds of
  // entry pass through the rewrite.
  return {{TResName(16), TResName(1), 0x409, Filled(300, 1)},
          {TResName(std::string("MANIFEST")), TResName(1), 0, Filled(100, 2)},
          {TResName(10), TResName(std::string("DATA")), 0x409, Filled(77, 3)}};
}

// The module's leaves as (type, name, language, bytes), in directory order.
struct LeafView {
  // Text from ResKey, where # marks a number and $ a name. Number 1 and a resource named "1" stay
  // distinct this way.
  std::string type, name;
  std::uint16_t lang;
  std::uint32_t codePage;
  Bytes data;
  friend bool operator==(const LeafView &, const LeafView &) = default;
  // GoogleTest calls this for failure messages. It gives the length of the data instead of listing
  // every byte.
  friend void PrintTo(const LeafView &l, std::ostream *os) {
    *os << l.type << "/" << l.name << "/" << l.lang << " cp " << l.codePage << ", " << l.data.size()
        << " bytes";
  }
};
std::vector<LeafView> Leaves(const TPEModule &m) {
  std::vector<LeafView> out;
  for (const TResourceInfo &r : m.Resources()) {
    EXPECT_TRUE(r.HasData);
    const auto bytes = m.FileBytes().subspan(r.FileOffset, r.Size);
    out.push_back({ResKey(r.Type), ResKey(r.Name), r.Language, r.CodePage,
                   Bytes(bytes.begin(), bytes.end())});
  }
  return out;
}
// Unlike Leaves, which copies the bytes, this hands over subspans of the module's file. Keep the
// module alive while the leaves are in use.
std::vector<TResourceLeaf> LeavesOf(const TPEModule &m) {
  std::vector<TResourceLeaf> out;
  for (const TResourceInfo &r : m.Resources())
    out.push_back(
        {r.Type, r.Name, r.Language, r.CodePage, m.FileBytes().subspan(r.FileOffset, r.Size)});
  return out;
}

Bytes Write(const TPERewrite &w) {
  TMemorySink sink;
  w.WriteTo(sink);
  Bytes b = sink.TakeBytes();
  // The size a plan announces before writing has to be the number of bytes it really writes.
  EXPECT_EQ(b.size(), w.Size());
  return b;
}

// What every written module must be: sections in address order without
// gaps or overlaps in memory, file-aligned and apart in the file, the image
// size and the resource directory right.
void ExpectSound(const Bytes &b) {
  // Reads the raw header fields first, without TPEModule, so a mistake shared by the writer and
  // the module parser can still be noticed. Only at the end is the file parsed as a module.
  ByteReader r(b);
  const std::size_t fh = r.u32(0x3C) + 4;
  const std::size_t opt = fh + 20;
  const bool plus = r.u16(opt) == 0x20B;
  const std::size_t table = opt + r.u16(fh + 16);
  const std::uint16_t n = r.u16(fh + 2);
  std::uint32_t vaEnd = 0;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> raws;
  for (std::uint16_t i = 0; i < n; ++i) {
    const std::size_t h = table + i * 40u;
    const std::uint32_t vs = r.u32(h + 8), va = r.u32(h + 12), rs = r.u32(h + 16),
                        rp = r.u32(h + 20);
    EXPECT_EQ(va % kSa, 0u);
    // A section may begin no earlier than the page-aligned end of the one before it. The first is
    // compared with 0.
    EXPECT_GE(va, vaEnd) << "section " << i;
    vaEnd = va + alignUp(std::max<std::uint32_t>(vs, 1), kSa);
    EXPECT_EQ(rs % kFa, 0u);
    EXPECT_EQ(rp % kFa, 0u);
    // Added in 64 bits, because offset plus size could wrap in 32 bits and then look small enough.
    EXPECT_LE(std::uint64_t{rp} + rs, b.size());
    // A section without raw data takes no place in the file, so its offset must not count in the
    // overlap check.
    if (rs)
      raws.emplace_back(rp, rp + rs);
  }
  // The table is in address order, but file offsets need not follow it. After sorting, comparing
  // neighbours is enough to find an overlap.
  std::sort(raws.begin(), raws.end());
  for (std::size_t i = 1; i < raws.size(); ++i)
    EXPECT_LE(raws[i - 1].second, raws[i].first);
  EXPECT_EQ(r.u32(opt + 56), vaEnd);
  auto module = TPEModule::FromSpan(b);
  // In a helper this leaves ExpectSound alone; the test that called it runs on.
  ASSERT_TRUE(module);
  EXPECT_TRUE(module->ResourcesIntact());
  (void)plus;
}

// The leaves of a module with one RCDATA resource of n bytes more.
struct Grown {
  // The added leaf is built from these bytes. They are kept beside the leaves so that they last as
  // long.
  Bytes extra;
  std::vector<TResourceLeaf> leaves;
};
Grown WithExtra(const TPEModule &m, std::size_t n) {
  Grown g{Filled(n, 9), LeavesOf(m)};
  // A type that sorts last: its data ends the section, n bytes after it starts.
  g.leaves.push_back({TResName(0x7FFF), TResName(std::string("EXTRA")), 0, 0, g.extra});
  // Returning by value leaves the buffer of extra where it is, whether the copy is elided or the
  // vector is moved, so the new leaf still refers to the right bytes.
  return g;
}

TEST(ResourceSection, IsSortedForTheLoaderAndReadsBackAsGiven) {
  // c is empty on purpose: a resource of length 0 has to keep its entry, language and code page.
  const Bytes a = Filled(5, 1), b = Filled(9, 2), c = Filled(0, 3), d = Filled(64, 4);
  // Unsorted on purpose: numbers before names, languages backwards.
  std::vector<TResourceLeaf> leaves = {
      {TResName(16), TResName(1), 0x409, 1200, a},
      {TResName(3), TResName(7), 0x407, 0, b},
      {TResName(3), TResName(7), 0, 1252, c},
      {TResName(std::string("ZED")), TResName(std::string("b")), 0, 0, d},
      {TResName(std::string("ALPHA")), TResName(2), 0, 0, a},
      {TResName(3), TResName(std::string("NAMED")), 0, 0, b},
  };
  const TResourceSection section(leaves);
  Layout spec;
  spec.sections = {{".text", Filled(64, 5), kCode}};
  Built base = BuildLayout(spec);
  auto module = TPEModule::FromSpan(base.bytes);
  ASSERT_TRUE(module);
  const TPERewrite w = TPERewrite::Plan(*module, section, {});
  const Bytes out = Write(w);
  ExpectSound(out);
  auto again = TPEModule::FromSpan(out);
  ASSERT_TRUE(again);
  // At each level names come before numbers, names in alphabetical and numbers in ascending order.
  // So #3 precedes #16, $NAMED precedes #7, and language 0 precedes 0x407.
  const std::vector<LeafView> want = {{"$ALPHA", "#2", 0, 0, a}, {"$ZED", "$b", 0, 0, d},
                                      {"#3", "$NAMED", 0, 0, b}, {"#3", "#7", 0, 1252, c},
                                      {"#3", "#7", 0x407, 0, b}, {"#16", "#1", 0x409, 1200, a}};
  EXPECT_EQ(Leaves(*again), want);
  for (const TResourceInfo &r : again->Resources())
    EXPECT_EQ(r.DataRva % 8, 0u) << "data is 8-byte aligned";
}

TEST(ResourceSection, RefusesOneResourceHeldTwice) {
  const Bytes a = Filled(4, 1);
  // Type, name and language together identify a resource. The repeat is refused although both
  // copies hold the same bytes, and already when the section is built, before any module is
  // involved.
  EXPECT_THROW(
      TResourceSection({{TResName(3), TResName(1), 0, 0, a}, {TResName(3), TResName(1), 0, 0, a}}),
      EPEWriteError);
}

// One layout and the decision expected for it. moved lists the sections that have to change place,
// and stays empty unless the placement is FollowersMoved.
struct PlacementCase {
  const char *name;
  std::vector<Sec> after; // sections after .rsrc
  long extra;             // bytes added, relative to the slot when slotRelative
  bool slotRelative;
  TResourcePlacement placement;
  std::vector<std::string> moved;
};

class Placement : public testing::TestWithParam<PlacementCase> {};

TEST_P(Placement, PutsTheTreeWhereItFitsAndKeepsTheRest) {
  const PlacementCase &c = GetParam();
  Layout spec;
  // With the resources at index 2, the table reads .text, .data, .rsrc, and the sections of the
  // case start at index 3.
  spec.sections = {{".text", Filled(200, 1), kCode}, {".data", Filled(100, 2)}};
  for (const Sec &s : c.after)
    spec.sections.push_back(s);
  spec.rsrcAt = 2;
  spec.resources = SomeResources();
  const Built base = BuildLayout(spec);
  auto module = TPEModule::FromSpan(base.bytes);
  ASSERT_TRUE(module);
  std::size_t extra = static_cast<std::size_t>(c.extra);
  if (c.slotRelative) {
    // Grow the tree to the slot up to the next section, give or take.
    const Grown probe = WithExtra(*module, 0);
    // The probe already contains the EXTRA leaf with no data, so its directory entries are in the
    // measured size and each byte added later lengthens the section by one.
    const std::uint32_t base0 = TResourceSection(probe.leaves).Size();
    // The distance between two section addresses, here one page of 0x1000 because the original
    // tree is small. A slot-relative case needs a section after the resources.
    const std::uint32_t slot = base.va.size() > 3 ? base.va[3] - base.va[2] : 0;
    // Worked out in signed numbers, since base0 is subtracted from the slot. With c.extra 0 the
    // tree ends exactly where the next section begins; with 1 it is one byte too long.
    extra = static_cast<std::size_t>(static_cast<long>(slot) - base0 + c.extra);
  }
  const Grown g = WithExtra(*module, extra);
  const TResourceSection section(g.leaves);
  const TPERewrite w = TPERewrite::Plan(*module, section, {});
  EXPECT_EQ(w.Summary().Placement, c.placement);
  EXPECT_EQ(w.Summary().MovedSections, c.moved);
  const Bytes out = Write(w);
  ExpectSound(out);
  auto again = TPEModule::FromSpan(out);
  ASSERT_TRUE(again);
  std::vector<LeafView> want;
  // Expected leaves come from the section, not from g.leaves, because the section holds them in
  // the order they are written.
  for (const TResourceLeaf &l : section.Leaves())
    want.push_back({ResKey(l.Type), ResKey(l.Name), l.Language, l.CodePage,
                    Bytes(l.Data.begin(), l.Data.end())});
  EXPECT_EQ(Leaves(*again), want);
  // The sections before the tree keep their bytes at their places.
  for (std::size_t i = 0; i < 2; ++i)
    EXPECT_TRUE(std::equal(spec.sections[i].data.begin(), spec.sections[i].data.end(),
                           out.begin() + base.raw[i]));
  // The sections after it keep their bytes, wherever they went.
  ByteReader r(out);
  for (std::size_t i = 3; i < base.va.size(); ++i) {
    const std::size_t h = base.table + i * 40;
    // spec.sections does not contain the resource section, so after it the indexes are one lower
    // than in the table.
    const Sec &s = spec.sections[i - 1];
    // The file offset is read from the new header, so the check works for sections that moved and
    // for those that stayed.
    EXPECT_TRUE(std::equal(s.data.begin(), s.data.end(), out.begin() + r.u32(h + 20))) << s.name;
    if (s.name == ".reloc") {
      EXPECT_EQ(r.u32(DirAt(base, true, kRelocDir)), r.u32(h + 12))
          << "the relocation directory follows its section";
    }
  }
  if (c.placement == TResourcePlacement::NewSection) {
    // The old section stays as it was.
    EXPECT_TRUE(std::equal(base.bytes.begin() + base.raw[2],
                           base.bytes.begin() + base.raw[2] + 0x200, out.begin() + base.raw[2]));
    // The section count in the file header has to grow by one for the added section.
    EXPECT_EQ(r.u16(0x44 + 2), base.va.size() + 1);
  }
}

const std::vector<Sec> kRelocAfter = {{".reloc", RelocBlock(0x1000), kDiscardable}};
// Four sections of one page each put .reloc at 0x4000 here. The table then fixes up its own page
// and cannot be moved without becoming wrong.
const std::vector<Sec> kRelocIntoItself = {{".reloc", RelocBlock(0x4000), kDiscardable}};
// Holds program data that other code may address directly, so the writer has to leave it where it
// is and put a tree that no longer fits elsewhere.
const std::vector<Sec> kDataAfter = {{".tls", Filled(40, 7)}};

// Pairs with 0 and 1 extra bytes sit on both sides of the slot's end. Past that end, the section
// after the tree decides: a .reloc that can move is moved up, anything else sends the tree to a
// new last section.
INSTANTIATE_TEST_SUITE_P(
    Layouts, Placement,
    testing::Values(
        PlacementCase{"LastGrowsInPlace", {}, 200000, false, TResourcePlacement::InPlace, {}},
        PlacementCase{"LastShrinks", {}, 0, false, TResourcePlacement::InPlace, {}},
        PlacementCase{"FillsItsSlotExactly", kDataAfter, 0, true, TResourcePlacement::InPlace, {}},
        PlacementCase{
            "OneBytePastItsSlot", kDataAfter, 1, true, TResourcePlacement::NewSection, {}},
        PlacementCase{"RelocFollowsUnmoved", kRelocAfter, 0, true, TResourcePlacement::InPlace, {}},
        PlacementCase{
            "RelocMovesUp", kRelocAfter, 1, true, TResourcePlacement::FollowersMoved, {".reloc"}},
        PlacementCase{"RelocFarUp",
                      kRelocAfter,
                      100000,
                      false,
                      TResourcePlacement::FollowersMoved,
                      {".reloc"}},
        PlacementCase{"RelocsThatFixUpTheirOwnPage",
                      kRelocIntoItself,
                      100000,
                      false,
                      TResourcePlacement::NewSection,
                      {}},
        PlacementCase{
            "ProgramDataAfter", kDataAfter, 100000, false, TResourcePlacement::NewSection, {}}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(PeWriter, AddsASectionToAModuleWithoutResources) {
  for (bool plus : {true, false}) {
    Layout spec;
    spec.pe32plus = plus;
    spec.sections = {{".text", Filled(200, 1), kCode},
                     {".reloc", RelocBlock(0x1000), kDiscardable}};
    const Built base = BuildLayout(spec);
    auto module = TPEModule::FromSpan(base.bytes);
    ASSERT_TRUE(module);
    const Bytes data = Filled(1000, 4);
    const TResourceSection section({{TResName(10), TResName(1), 0, 0, data}});
    const TPERewrite w = TPERewrite::Plan(*module, section, {});
    EXPECT_EQ(w.Summary().Placement, TResourcePlacement::NewSection);
    // .reloc is last at 0x2000 and its 12 bytes take one page, so the new section starts at
    // 0x3000.
    EXPECT_EQ(w.Summary().SectionRva, base.va.back() + kSa);
    const Bytes out = Write(w);
    ExpectSound(out);
    // The old bytes are all where they were.
    EXPECT_TRUE(std::equal(base.bytes.begin() + 0x400, base.bytes.end(), out.begin() + 0x400));
    ByteReader r(out);
    // The sum is 0x800: 0x200 for .reloc and 0x600 for the new section, whose 1000 bytes of data
    // and 88 of directory round up to that. The code section does not count.
    EXPECT_EQ(r.u32(base.opt + 8), 0x200u + 0x200u + 0x400u) << "SizeOfInitializedData";
    auto again = TPEModule::FromSpan(out);
    ASSERT_TRUE(again);
    ASSERT_EQ(Leaves(*again).size(), 1u);
    EXPECT_EQ(Leaves(*again)[0].data, data);
  }
}

TEST(PeWriter, RefusesWhereTheHeadersHaveNoRoomForAnotherSection) {
  Layout spec;
  spec.sections = {{".text", Filled(200, 1), kCode}};
  spec.crowdedHeaders = true;
  const Built base = BuildLayout(spec);
  auto module = TPEModule::FromSpan(base.bytes);
  ASSERT_TRUE(module);
  const Bytes data = Filled(10, 4);
  const TResourceSection section({{TResName(10), TResName(1), 0, 0, data}});
  EXPECT_THROW(
      {
        try {
          (void)TPERewrite::Plan(*module, section, {});
        } catch (const EPEWriteError &e) {
          EXPECT_STREQ(e.what(), "its headers have no room for another section");
          // Thrown again so that the EXPECT_THROW around the block sees it. This way both the
          // message and the type are checked.
          throw;
        }
      },
      EPEWriteError);
}

struct TailCase {
  const char *name;
  std::size_t extra; // added to the tree
  bool certificate, strip;
  const char *error; // start of the message, or null
  bool overlayKept;
};

class Tail : public testing::TestWithParam<TailCase> {};

TEST_P(Tail, KeepsAnOverlayInPlaceOrRefuses) {
  const TailCase &c = GetParam();
  Layout spec;
  spec.sections = {{".text", Filled(200, 1), kCode}, {".reloc", RelocBlock(0x1000), kDiscardable}};
  // .reloc comes after the resources and the overlay after .reloc, so a tree that outgrows its
  // place would push both along.
  spec.rsrcAt = 1;
  spec.resources = SomeResources();
  spec.overlay = Filled(333, 7);
  if (c.certificate)
    spec.certificate = Filled(64, 8);
  spec.checksum = true;
  const Built base = BuildLayout(spec);
  auto module = TPEModule::FromSpan(base.bytes);
  ASSERT_TRUE(module);
  EXPECT_EQ(PEHasSignature(*module), c.certificate);
  const Grown g = WithExtra(*module, c.extra);
  const TResourceSection section(g.leaves);
  if (c.error) {
    try {
      (void)TPERewrite::Plan(*module, section, {c.strip});
      ADD_FAILURE() << "not refused";
    } catch (const EPEWriteError &e) {
      // rfind with position 0 can match only at the start, so this tests for a prefix. The rest of
      // the message is free to change.
      EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
    }
    return;
  }
  const TPERewrite w = TPERewrite::Plan(*module, section, {c.strip});
  const Bytes out = Write(w);
  ExpectSound(out);
  // Counted back from the end of the file, since the overlay has the certificate behind it when
  // there is one.
  const std::size_t overlayAt = base.bytes.size() - spec.overlay.size() - spec.certificate.size();
  EXPECT_EQ(w.Summary().OverlaySize, spec.overlay.size());
  ASSERT_GE(out.size(), overlayAt + spec.overlay.size());
  EXPECT_TRUE(std::equal(spec.overlay.begin(), spec.overlay.end(), out.begin() + overlayAt));
  EXPECT_EQ(out.size(), overlayAt + spec.overlay.size()) << "the certificate is gone";
  ByteReader r(out);
  EXPECT_EQ(r.u32(DirAt(base, true, kCertDir)), 0u);
  EXPECT_EQ(r.u32(DirAt(base, true, kCertDir) + 4), 0u);
  // The module had a checksum, so the writer has to compute a new one over the changed bytes.
  // Contrast the test below, where the field is 0 and stays 0.
  EXPECT_EQ(r.u32(base.opt + 64), CheckSum(out, base.opt + 64));
  EXPECT_EQ(w.Summary().NewCheckSum, r.u32(base.opt + 64));
}

// 5000 extra bytes do not fit in the 0x1000-byte slot before .reloc, so the overlay would have to
// move, which is refused. A signed module is refused even when the tree fits, unless the signature
// may be stripped.
INSTANTIATE_TEST_SUITE_P(
    Overlays, Tail,
    testing::Values(TailCase{"FitsInPlace", 0, false, false, nullptr, true},
                    TailCase{"WouldMove", 5000, false, false, "the 333 bytes after", false},
                    TailCase{"Signed", 0, true, false, "it is signed", false},
                    TailCase{"SignatureStripped", 0, true, true, nullptr, true}),
    [](const auto &p) { return std::string(p.param.name); });

TEST(PeWriter, LeavesAZeroChecksumZeroAndMovesTheSymbolTable) {
  Layout spec;
  spec.sections = {{".text", Filled(200, 1), kCode}, {".reloc", RelocBlock(0x1000), kDiscardable}};
  spec.rsrcAt = 1;
  spec.resources = SomeResources();
  // COFF symbols after the sections: two records and a string table.
  Bytes symbols = Filled(36, 3);
  // A COFF string table starts with its own length, the 4 length bytes included: 8 covers them and
  // the text abc with its terminator. The 36 bytes before it are two 18-byte symbol records.
  append32(symbols, 8);
  append32(symbols, 0x00636261);
  spec.overlay = symbols;
  Built base = BuildLayout(spec);
  const std::size_t symAt = base.bytes.size() - symbols.size();
  // The file header's symbol table offset and, below, the symbol count. They are what sets these
  // bytes apart from an ordinary overlay, which would make the plan fail instead of moving.
  put32(base.bytes, 0x44 + 8, static_cast<std::uint32_t>(symAt));
  put32(base.bytes, 0x44 + 12, 2);
  auto module = TPEModule::FromSpan(base.bytes);
  ASSERT_TRUE(module);
  const Grown g = WithExtra(*module, 9000);
  const TResourceSection section(g.leaves);
  const TPERewrite w = TPERewrite::Plan(*module, section, {});
  EXPECT_EQ(w.Summary().OverlaySize, 0u) << "symbols are no overlay";
  const Bytes out = Write(w);
  ExpectSound(out);
  ByteReader r(out);
  EXPECT_EQ(r.u32(base.opt + 64), 0u);
  const std::uint32_t moved = r.u32(0x44 + 8);
  EXPECT_GT(moved, symAt);
  // The symbols are still the last thing in the file and complete, and the header's new offset
  // points at their first byte.
  ASSERT_EQ(out.size(), moved + symbols.size());
  EXPECT_TRUE(std::equal(symbols.begin(), symbols.end(), out.begin() + moved));
}

// --- set-icon's plan -------------------------------------------------------------

Bytes Image(int w, std::uint8_t seed) { return MakeDibImage(w, w, 32, seed); }

// A failed load is recorded but the icon is returned all the same, so the calling test goes on
// with whatever was read.
std::unique_ptr<TAdvancedIcon> IconOf(const Bytes &ico) {
  auto icon = std::make_unique<TAdvancedIcon>();
  TSpanStream s(ico);
  EXPECT_TRUE(icon->LoadFromStream(s));
  return icon;
}

// Group A names icons 1 and 2, group B icons 2 and 3; a string after them.
std::vector<PeResource> SharedIcons(std::uint16_t lang = 0x409) {
  // The lengths in the groups below are real: a 16-pixel image has 40 bytes of header, 16 * 16 * 4
  // of colour and 64 of mask, 1128 in all; a 32-pixel one has 40 + 4096 + 128 = 4264.
  return {{TResName(RT_ICON), TResName(1), lang, Image(16, 1)},
          {TResName(RT_ICON), TResName(2), lang, Image(32, 2)},
          {TResName(RT_ICON), TResName(3), lang, Image(16, 3)},
          {TResName(RT_GROUP_ICON), TResName(std::string("A")), lang,
           MakeGroup({{16, 32, 1128, 1}, {32, 32, 4264, 2}})},
          {TResName(RT_GROUP_ICON), TResName(7), lang,
           MakeGroup({{32, 32, 4264, 2}, {16, 32, 1128, 3}})},
          {TResName(6), TResName(1), lang, Filled(40, 5)}};
}

Bytes ModuleWith(const std::vector<PeResource> &resources) {
  Layout spec;
  spec.sections = {{".text", Filled(100, 1), kCode}};
  // The resources are the last section, so a larger tree can grow in place and these tests do not
  // depend on where it goes.
  spec.rsrcAt = 1;
  spec.resources = resources;
  return BuildLayout(spec).bytes;
}

struct Written {
  Bytes bytes;
  std::unique_ptr<TPEModule> module;
};
Written Apply(const TModuleIconChange &c) {
  Written out{Write(c.File), nullptr};
  // Parsed from the bytes already stored in out, not from a temporary, and the struct keeps both
  // together. Moving the struct leaves the byte buffer at its address.
  out.module = TPEModule::FromSpan(out.bytes);
  EXPECT_TRUE(out.module);
  return out;
}

TEST(SetIcon, ReplacesTheApplicationIconKeepingIconsOtherGroupsUse) {
  const TModuleIconWriter w(ModuleWith(SharedIcons()), "m.exe");
  const Bytes ico =
      MakeIco({DibEntry(48, 48, 32, 7), DibEntry(16, 16, 8, 8), DibEntry(24, 24, 4, 9)});
  auto icon = IconOf(ico);
  const TModuleIconChange c = w.Plan(*icon, {});
  EXPECT_EQ(c.Group, TResName(std::string("A"))) << "named groups come first";
  EXPECT_FALSE(c.GroupAdded);
  EXPECT_EQ(c.Language, 0x409);
  // Icon 1 was used by group A alone and can go. Icon 2 is also named by group 7, so it has to
  // stay even though A no longer uses it.
  EXPECT_EQ(c.RemovedIcons, std::vector<std::uint16_t>({1}));
  EXPECT_EQ(c.SharedIcons, std::vector<std::uint16_t>({2}));
  EXPECT_EQ(c.NewIcons, std::vector<std::uint16_t>({1, 4, 5})) << "1 freed, then the lowest free";
  const Written out = Apply(c);
  const TPEModule &m = *out.module;
  EXPECT_EQ(
      m.EnumResourceNames(TResName(RT_ICON)),
      std::vector<TResName>({TResName(1), TResName(2), TResName(3), TResName(4), TResName(5)}));
  // The new group gives the icon back; the other group still has its own.
  TAdvancedIcon back;
  ASSERT_TRUE(back.LoadFromResource(m, TResName(std::string("A"))));
  TMemorySink saved;
  back.SaveToStream(saved);
  // Whole files are compared, so the order of the images, their directory fields and their data
  // all have to survive the round trip.
  EXPECT_EQ(saved.TakeBytes(), ico);
  const auto kept = m.FindResource(TResName(RT_ICON), TResName(2));
  // Planning must leave the writer's own module as it was loaded, so it can serve as the state
  // before the change.
  const auto had = w.Module().FindResource(TResName(RT_ICON), TResName(2));
  ASSERT_TRUE(kept && had);
  EXPECT_TRUE(std::equal(kept->begin(), kept->end(), had->begin(), had->end()));
  const auto other = m.FindResource(TResName(RT_GROUP_ICON), TResName(7));
  const auto before = w.Module().FindResource(TResName(RT_GROUP_ICON), TResName(7));
  ASSERT_TRUE(other && before);
  EXPECT_TRUE(std::equal(other->begin(), other->end(), before->begin(), before->end()));
  EXPECT_EQ(*m.FindResourceLanguage(TResName(RT_ICON), TResName(4)), 0x409);
}

TEST(SetIcon, AnIconPutBackOverItselfChangesNoResource) {
  const TModuleIconWriter w(ModuleWith(SharedIcons()), "m.exe");
  for (const char *group : {"A", "7"}) {
    TAdvancedIcon own;
    // The number 7 and the name "7" are different resources, so the text has to be turned into a
    // numeric name here.
    const TResName name = std::string(group) == "7" ? TResName(7) : TResName(std::string(group));
    ASSERT_TRUE(own.LoadFromResource(w.Module(), name));
    TModuleIconOptions options;
    options.Group = name;
    const TModuleIconChange c = w.Plan(own, options);
    const Written out = Apply(c);
    // The same leaves, in the loader's order rather than the builder's.
    auto sorted = [](std::vector<LeafView> v) {
      // Data is left out of the key, as type, name and language already identify a leaf. Bytes and
      // code pages are compared afterwards by the equality of the lists.
      std::sort(v.begin(), v.end(), [](const LeafView &a, const LeafView &b) {
        return std::tie(a.type, a.name, a.lang) < std::tie(b.type, b.name, b.lang);
      });
      return v;
    };
    EXPECT_EQ(sorted(Leaves(*out.module)), sorted(Leaves(w.Module()))) << group;
  }
}

TEST(SetIcon, AddsTheGroupAModuleLacks) {
  struct Case {
    std::optional<TResName> id;
    TResName expect;
  };
  const Bytes ico = MakeIco({DibEntry(32, 32, 32, 3)});
  auto icon = IconOf(ico);
  // With no name given the new group gets number 1, a given number is kept, and a text name is
  // stored in upper case, so MyIcon becomes MYICON.
  for (const Case &c : {Case{std::nullopt, TResName(1)}, Case{TResName(99), TResName(99)},
                        Case{TResName(std::string("MyIcon")), TResName(std::string("MYICON"))}}) {
    // Only a version block, in German.
    const TModuleIconWriter w(ModuleWith({{TResName(16), TResName(1), 0x407, Filled(90, 1)}}),
                              "v.exe");
    TModuleIconOptions options;
    options.Group = c.id;
    const TModuleIconChange change = w.Plan(*icon, options);
    EXPECT_TRUE(change.GroupAdded);
    EXPECT_EQ(change.Group, c.expect);
    EXPECT_EQ(change.Language, 0x407) << "the language of the module's first resource";
    EXPECT_EQ(change.NewIcons, std::vector<std::uint16_t>({1}));
    const Written out = Apply(change);
    EXPECT_EQ(out.module->EnumResourceNames(TResName(RT_GROUP_ICON)),
              std::vector<TResName>({c.expect}));
  }
}

TEST(SetIcon, ANameThatDiffersOnlyInCaseIsTheFirstGroupSoNamed) {
  // "APP" and "app" are one name to a lookup, which finds the first.
  std::vector<PeResource> res = SharedIcons();
  // The two groups name different icons, 3 here and 1 below, so their bytes show which of them was
  // replaced.
  res.push_back({TResName(RT_GROUP_ICON), TResName(std::string("app")), 0x409,
                 MakeGroup({{16, 32, 1128, 3}})});
  res.push_back({TResName(RT_GROUP_ICON), TResName(std::string("APP")), 0x409,
                 MakeGroup({{16, 32, 1128, 1}})});
  const TModuleIconWriter w(ModuleWith(res), "m.exe");
  // Searched for in directory order rather than assumed, so the test does not rely on whether
  // "APP" or "app" is stored first.
  std::optional<TResName> first;
  for (const TResName &g : w.Module().EnumResourceNames(TResName(RT_GROUP_ICON)))
    if (!g.IsNumber() && SameTextAscii(g.Text(), "App")) {
      first = g;
      break;
    }
  ASSERT_TRUE(first);
  auto icon = IconOf(MakeIco({DibEntry(32, 32, 32, 4)}));
  TModuleIconOptions options;
  // Matches neither stored spelling exactly, so the group can be found only by ignoring case.
  options.Group = TResName(std::string("App"));
  const TModuleIconChange c = w.Plan(*icon, options);
  EXPECT_EQ(c.Group, *first);
  EXPECT_FALSE(c.GroupAdded);
  // The other one is written back as it was (told apart by its exact name,
  // which a lookup cannot do).
  const std::string other = first->Text() == "APP" ? "app" : "APP";
  auto leafOf = [&](const TPEModule &m) {
    for (const LeafView &l : Leaves(m))
      if (l.type == ResKey(TResName(RT_GROUP_ICON)) && l.name == ResKey(TResName(other)))
        return l.data;
    return Bytes();
  };
  const Written out = Apply(c);
  // leafOf gives empty bytes when it finds nothing. Without this check the next line would also
  // pass if the group were missing from both modules.
  EXPECT_FALSE(leafOf(w.Module()).empty());
  EXPECT_EQ(leafOf(*out.module), leafOf(w.Module()));
}

TEST(SetIcon, ChoosesTheGroupsLanguage) {
  // Group 1 in English and neutral: the neutral one is the application
  // icon, --language picks either, and one it lacks is added beside them.
  std::vector<PeResource> res = SharedIcons(0x409);
  // Adds a neutral copy of every resource with the same types and names, so the two sets differ
  // only in language.
  for (PeResource r : SharedIcons(0))
    res.push_back(r);
  const Bytes ico = MakeIco({DibEntry(32, 32, 32, 3)});
  auto icon = IconOf(ico);
  const TModuleIconWriter w(ModuleWith(res), "l.exe");
  struct Case {
    std::optional<std::uint16_t> language;
    std::uint16_t expect;
    bool added;
  };
  for (const Case &c :
       {Case{std::nullopt, 0, false}, Case{0x409, 0x409, false}, Case{0x40C, 0x40C, true}}) {
    TModuleIconOptions options;
    options.Language = c.language;
    const TModuleIconChange change = w.Plan(*icon, options);
    EXPECT_EQ(change.Language, c.expect);
    EXPECT_EQ(change.GroupAdded, c.added);
    const Written out = Apply(change);
    const auto langs =
        out.module->EnumResourceLanguages(TResName(RT_GROUP_ICON), TResName(std::string("A")));
    // Replacing a language keeps the two that were there; 0x40C is new and makes three.
    EXPECT_EQ(langs.size(), c.added ? 3u : 2u);
  }
}

TEST(SetIcon, RefusesWhatItCannotWrite) {
  const Bytes ico = MakeIco({DibEntry(32, 32, 32, 3)});
  auto icon = IconOf(ico);
  // Files that are no PE module, named in the message.
  Bytes ne(0x80, 0);
  ne[0] = 'M';
  ne[1] = 'Z';
  // The offset at 0x3C leads to the letters NE instead of a PE signature, which makes this an old
  // 16-bit module behind a valid MZ start.
  put32(ne, 0x3C, 0x40);
  ne[0x40] = 'N';
  ne[0x41] = 'E';
  struct Case {
    Bytes bytes;
    const char *message;
  };
  for (const Case &c :
       {Case{ne, "x.dll: is a 16-bit (NE) module"}, Case{ico, "x.dll: is an icon file"},
        Case{Filled(300, 1), "x.dll: is not a 32-bit or 64-bit Windows module"}}) {
    try {
      // The refusal is expected from the constructor, before any plan is asked for.
      TModuleIconWriter w(c.bytes, "x.dll");
      ADD_FAILURE() << "taken as a module: " << c.message;
    } catch (const Exception &e) {
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << e.what();
    }
  }
  // A resource whose bytes lie outside the file: rebuilding would lose it.
  PeSpec spec;
  spec.resources = {{TResName(10), TResName(1), 0, Filled(20, 1)}};
  PeImage img = BuildPe(spec);
  // Offset 0 of the data entry is the address of the data, moved here to where no section reaches.
  // The writer still accepts the module, and only Plan refuses, because it would have to copy
  // bytes it cannot find.
  put32(img.bytes, img.dataEntries[0], 0x7FFF0000);
  const TModuleIconWriter damaged(img.bytes, "d.dll");
  EXPECT_THROW((void)damaged.Plan(*icon, {}), Exception);
  // An icon without images.
  const TModuleIconWriter w(ModuleWith(SharedIcons()), "m.exe");
  EXPECT_THROW((void)w.Plan(TAdvancedIcon(), {}), Exception);
}

} // namespace
} // namespace tn::test
