// PNG images passed on as they are must be whole: every chunk inside the
// bytes, each CRC right, IHDR first and IEND at the end.
#include <gtest/gtest.h>

#include <functional>

#include "imaging/pngcodec.h"
#include "support/testsupport.h"

using namespace tn;
using namespace tn::test;

namespace {

// One chunk without its length and CRC, so a case can change data freely and build() frames it
// afresh; damagedCrc asks AppendPngChunk for a wrong CRC on this chunk alone.
struct Chunk {
  std::string type;
  Bytes data;
  bool damagedCrc = false;
};

// The chunks of a valid 4 x 4 image, to be rearranged by each case.
std::vector<Chunk> sampleChunks() {
  const Bytes png = MakePngImage(4, 4);
  std::vector<Chunk> chunks;
  // Starts past the 8-byte signature; 12 is a chunk's length, type and CRC, 4 bytes each. IHDR
  // with its 13 bytes of data takes 25, so the next chunk starts at 33.
  for (std::size_t at = 8; at + 12 <= png.size();) {
    const std::uint32_t length = static_cast<std::uint32_t>(png[at] << 24 | png[at + 1] << 16 |
                                                            png[at + 2] << 8 | png[at + 3]);
    chunks.push_back({std::string(png.begin() + static_cast<long>(at) + 4,
                                  png.begin() + static_cast<long>(at) + 8),
                      Bytes(png.begin() + static_cast<long>(at) + 8,
                            png.begin() + static_cast<long>(at + 8 + length))});
    at += 12 + length;
  }
  return chunks;
}

Bytes build(const std::vector<Chunk> &chunks) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  for (const Chunk &c : chunks)
    AppendPngChunk(out, c.type.c_str(), c.data, c.damagedCrc);
  return out;
}

} // namespace

TEST(PngChunks, WholeImagesPassAndEveryDamageIsFound) {
  const std::vector<Chunk> good = sampleChunks();
  // The cases reach into c[0], c[1] and c[2] and insert at begin() + 2, so with fewer chunks they
  // would index past the end.
  ASSERT_EQ(good.size(), 3u); // IHDR, IDAT, IEND
  const Bytes text = {'C', 'o', 'm', 'm', 'e', 'n', 't', 0, 'h', 'i'};
  struct Case {
    const char *name;
    std::function<Bytes()> make;
    bool sound;
  };
  auto with = [&](const std::function<void(std::vector<Chunk> &)> &change) {
    // Captures by copy: change refers to a temporary that is gone by the time the case runs, and
    // each call starts from an untouched list, so no case sees another's damage.
    return [=] {
      std::vector<Chunk> chunks = good;
      change(chunks);
      return build(chunks);
    };
  };
  const Case cases[] = {
      {"as made", with([](auto &) {}), true},
      {"a text chunk after the data", with([&](auto &c) {
         c.insert(c.begin() + 2, {"tEXt", text});
       }),
       true},
      {"bytes after IEND",
       [&] {
         Bytes b = build(good);
         b.push_back(0);
         return b;
       },
       true},
      {"IHDR CRC damaged", with([](auto &c) { c[0].damagedCrc = true; }), false},
      {"IDAT CRC damaged", with([](auto &c) { c[1].damagedCrc = true; }), false},
      {"IEND CRC damaged", with([](auto &c) { c[2].damagedCrc = true; }), false},
      {"an ancillary chunk's CRC damaged", with([&](auto &c) {
         c.insert(c.begin() + 2, {"tEXt", text, true});
       }),
       false},
      {"no IEND", with([](auto &c) { c.pop_back(); }), false},
      {"IHDR not first", with([](auto &c) { std::swap(c[0], c[1]); }), false},
      {"IHDR of 14 bytes", with([](auto &c) { c[0].data.push_back(0); }), false},
      {"a second IHDR", with([](auto &c) { c.insert(c.begin() + 1, c[0]); }), false},
      {"cut inside IEND's CRC",
       [&] {
         Bytes b = build(good);
         b.pop_back();
         return b;
       },
       false},
      {"no signature",
       [&] {
         Bytes b = build(good);
         // One wrong byte of the eight is enough; the chunks behind it stay whole.
         b[0] = 0;
         return b;
       },
       false},
      {"a length past the bytes by one",
       [&] {
         Bytes b = build(good);
         // IDAT starts at 33, after the signature and the 25 bytes of IHDR; + 3 is the low byte of
         // its big-endian length. The CRC is now looked for one byte late.
         b[8 + 25 + 3] += 1; // IDAT's length
         return b;
       },
       false},
      {"a length of 2^31",
       [&] {
         Bytes b = build(good);
         b[8 + 25] = 0x80;
         // Gives 0x80000000, one over the largest length PNG allows and negative in a signed
         // 32-bit integer.
         b[8 + 25 + 1] = b[8 + 25 + 2] = b[8 + 25 + 3] = 0;
         return b;
       },
       false},
      {"only the signature", [] { return Bytes{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}; },
       false},
  };
  for (const Case &c : cases)
    EXPECT_EQ(PngChunksSound(c.make()), c.sound) << c.name;
}
