/*
 * Builds the binary inputs of the tests byte by byte and gives them temporary folders and a way to
 * run shell commands. Icon and bitmap fields go through the little-endian put and append helpers,
 * PNG fields through the big-endian one. An image is made first, wrapped in an IcoImage with its
 * directory fields, and MakeIco then lays several of them out as one file. The hand-built pixels
 * follow from size and seed alone, so equal arguments give equal bytes.
 */
#include "support/testsupport.h"

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>

#include "imaging/pngcodec.h"

namespace tn::test {

// Overwrites in place when the position exists and otherwise grows the buffer, filling any gap
// with zeros. It can therefore patch a field of a finished file as well as append one.
void put16(Bytes &b, std::size_t at, std::uint16_t v) {
  if (b.size() < at + 2)
    b.resize(at + 2);
  b[at] = static_cast<std::uint8_t>(v);
  b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(Bytes &b, std::size_t at, std::uint32_t v) {
  if (b.size() < at + 4)
    b.resize(at + 4);
  for (int i = 0; i < 4; ++i)
    b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

void append16(Bytes &b, std::uint16_t v) { put16(b, b.size(), v); }
void append32(Bytes &b, std::uint32_t v) { put32(b, b.size(), v); }

// Lays out header, palette, colour rows and mask rows in that order. A 16 x 16 image of 8 bits
// takes 40 + 1024 + 256 + 64 = 1384 bytes.
Bytes MakeDibImage(int w, int h, int bpp, std::uint8_t seed) {
  Bytes b;
  append32(b, 40);
  append32(b, static_cast<std::uint32_t>(w));
  // In an icon the header's height counts the colour rows and the mask rows together, hence twice
  // the image's height.
  append32(b, static_cast<std::uint32_t>(h * 2));
  append16(b, 1);
  append16(b, static_cast<std::uint16_t>(bpp));
  for (int i = 0; i < 6; ++i)
    append32(b, 0);
  // The zero colour count written above means a full palette, so all 1 << bpp entries must follow;
  // above 8 bits there is none.
  int colours = bpp <= 8 ? 1 << bpp : 0;
  for (int i = 0; i < colours; ++i) {
    b.push_back(static_cast<std::uint8_t>(i * 37 + seed));
    b.push_back(static_cast<std::uint8_t>(i * 11 + seed));
    b.push_back(static_cast<std::uint8_t>(i * 5 + seed));
    b.push_back(0);
  }
  // Rows are padded to 4 bytes: 24 pixels of 4 bits are 96 bits and take 12 bytes, while their
  // mask row of 24 bits takes 4.
  std::size_t xorRow = static_cast<std::size_t>(((w * bpp + 31) / 32) * 4);
  std::size_t andRow = static_cast<std::size_t>(((w + 31) / 32) * 4);
  for (std::size_t i = 0; i < xorRow * static_cast<std::size_t>(h); ++i)
    b.push_back(static_cast<std::uint8_t>(i * 7 + seed));
  for (std::size_t i = 0; i < andRow * static_cast<std::size_t>(h); ++i)
    b.push_back(static_cast<std::uint8_t>(i % 3 == 0 ? 0xF0 : 0x00));
  return b;
}

namespace {

// Works bit by bit without a table. The inversion on entry and exit lets an earlier result be
// passed in to continue over more data.
std::uint32_t crc32(const std::uint8_t *p, std::size_t n, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    // 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // applied without a branch.
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

} // namespace

void AppendBE32(Bytes &b, std::uint32_t v) {
  for (int i = 3; i >= 0; --i)
    b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The length counts the data alone, but the checksum covers the type and the data. A damaged
// checksum is the inverted one, so it is certain not to match.
void AppendPngChunk(Bytes &out, const char *type, const Bytes &data, bool damagedCrc) {
  AppendBE32(out, static_cast<std::uint32_t>(data.size()));
  Bytes body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  const std::uint32_t crc = crc32(body.data(), body.size());
  AppendBE32(out, damagedCrc ? ~crc : crc);
}

Bytes MakePngImage(int w, int h) {
  Bytes raw;
  for (int y = 0; y < h; ++y) {
    raw.push_back(0); // filter: none
    for (int x = 0; x < w; ++x) {
      // The ramp reaches 255 at the last pixel; the divisor of 1 keeps a one-pixel-wide image from
      // dividing by zero.
      raw.push_back(static_cast<std::uint8_t>(x * 255 / (w > 1 ? w - 1 : 1)));
      raw.push_back(static_cast<std::uint8_t>(y * 255 / (h > 1 ? h - 1 : 1)));
      raw.push_back(0x40);
      raw.push_back(static_cast<std::uint8_t>((x + y) % 2 ? 0xFF : 0x80));
    }
  }
  // The pixels are wrapped as a zlib stream of stored blocks, so no compressor is needed.
  Bytes z = {0x78, 0x01};
  std::size_t pos = 0;
  do {
    // A stored block holds its length in 16 bits, so longer data is split. A 24 x 24 image has 24
    // * (1 + 96) = 2328 bytes and fits in one, which is then marked as the last.
    std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
    z.push_back(pos + n == raw.size() ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<long>(pos),
             raw.begin() + static_cast<long>(pos + n));
    pos += n;
  } while (pos < raw.size());
  // The Adler-32 checksum that ends a zlib stream, taken over the uncompressed bytes; reducing at
  // each step keeps the sums within 32 bits.
  std::uint32_t a = 1, bsum = 0;
  for (auto c : raw) {
    a = (a + c) % 65521;
    bsum = (bsum + a) % 65521;
  }
  AppendBE32(z, (bsum << 16) | a);
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  AppendBE32(ihdr, static_cast<std::uint32_t>(w));
  AppendBE32(ihdr, static_cast<std::uint32_t>(h));
  ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
  AppendPngChunk(out, "IHDR", ihdr);
  AppendPngChunk(out, "IDAT", z);
  AppendPngChunk(out, "IEND", {});
  return out;
}

// A side of 256 becomes 0 in the directory byte, which is how the icon format writes it. The bit
// count goes into the directory entry only and does not affect the encoded pixels.
IcoImage SolidPngEntry(int w, int h, std::uint32_t colour, std::uint16_t bits) {
  TBitmapData b;
  b.Width = w;
  b.Height = h;
  b.Pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), colour);
  return {static_cast<std::uint8_t>(w & 0xFF),
          static_cast<std::uint8_t>(h & 0xFF),
          0,
          0,
          1,
          bits,
          EncodePng(b)};
}

IcoImage DibEntry(int w, int h, int bpp, std::uint8_t seed) {
  return {static_cast<std::uint8_t>(w),
          static_cast<std::uint8_t>(h),
          static_cast<std::uint8_t>(bpp <= 4 ? 1 << bpp : 0),
          0,
          1,
          static_cast<std::uint16_t>(bpp),
          MakeDibImage(w, h, bpp, seed)};
}

Bytes MakeIco(const std::vector<IcoImage> &images) {
  Bytes b;
  append16(b, 0);
  append16(b, 1);
  append16(b, static_cast<std::uint16_t>(images.size()));
  // Image data starts after the 6-byte header and 16 bytes for each entry, at 38 for two images.
  // The data must be appended in directory order, or these offsets would point at the wrong image.
  std::uint32_t offset = static_cast<std::uint32_t>(6 + 16 * images.size());
  for (const auto &im : images) {
    b.push_back(im.width);
    b.push_back(im.height);
    b.push_back(im.colorCount);
    b.push_back(im.reserved);
    append16(b, im.planes);
    append16(b, im.bitCount);
    append32(b, static_cast<std::uint32_t>(im.data.size()));
    append32(b, offset);
    offset += static_cast<std::uint32_t>(im.data.size());
  }
  for (const auto &im : images)
    b.insert(b.end(), im.data.begin(), im.data.end());
  return b;
}

// Entries are those of an icon file except for the end: a 16-bit id replaces the 32-bit offset,
// making 14 bytes. The width also serves as the height.
Bytes MakeGroup(const std::vector<GroupEntry> &entries, std::uint16_t reserved,
                std::uint16_t type) {
  Bytes g;
  append16(g, reserved);
  append16(g, type);
  append16(g, static_cast<std::uint16_t>(entries.size()));
  for (const auto &e : entries) {
    g.push_back(e.width);
    g.push_back(e.width);
    g.push_back(e.colorCount);
    g.push_back(0);
    append16(g, 1);
    append16(g, e.bitCount);
    append32(g, e.bytesInRes);
    append16(g, e.id);
  }
  return g;
}

// Takes well-formed UTF-8: the lead byte gives the length, and each following byte adds six bits.
std::vector<std::uint16_t> Utf16(const std::string &s) {
  std::vector<std::uint16_t> out;
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = c;
    std::size_t len = 1;
    if (c >= 0xF0) {
      cp = c & 0x07;
      len = 4;
    } else if (c >= 0xE0) {
      cp = c & 0x0F;
      len = 3;
    } else if (c >= 0xC0) {
      cp = c & 0x1F;
      len = 2;
    }
    for (std::size_t k = 1; k < len && i + k < s.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += len;
    if (cp >= 0x10000) {
      // A code point beyond 16 bits becomes a surrogate pair: U+1F600 leaves 0xF600, giving 0xD83D
      // and 0xDE00.
      cp -= 0x10000;
      out.push_back(static_cast<std::uint16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<std::uint16_t>(cp));
    }
  }
  return out;
}

Bytes ReadFile(const std::filesystem::path &p) {
  std::ifstream f(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(f), {});
}

void WriteFile(const std::filesystem::path &p, const Bytes &b) {
  std::ofstream f(p, std::ios::binary);
  f.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
}

TempDir::TempDir() {
  // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
  std::string templ = (std::filesystem::temp_directory_path() / "tessellon-test-XXXXXX").string();
  std::vector<char> buf(templ.begin(), templ.end());
  buf.push_back('\0');
  if (!::mkdtemp(buf.data()))
    std::abort();
  path_ = buf.data();
}

TempDir::~TempDir() {
  // With an error code the removal does not throw for a file it cannot delete, as a destructor
  // must not.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

// Returns both output streams mixed. The code is -1 when the command could not be started or did
// not exit normally.
RunResult RunCommand(const std::string &command) {
  RunResult r{-1, {}};
  FILE *p = ::popen((command + " 2>&1").c_str(), "r");
  if (!p)
    return r;
  std::array<char, 4096> buf{};
  std::size_t n;
  // Reads to the end before closing, so the command cannot stall on a full pipe.
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
    r.out.append(buf.data(), n);
  int status = ::pclose(p);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// A quote inside closes the word, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string ShellWord(const std::string &text) {
  std::string out = "'";
  for (char c : text)
    out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The braces matter with RunCommand, which appends 2>&1: without them the error output would
// follow the redirection into the file instead of being returned.
std::string StdoutTo(const std::string &command, const std::string &file) {
  return "{ " + command + " > " + ShellWord(file) + "; }";
}

std::string Cli() { return TESSELLON_CLI; }

bool HaveTool(const std::string &name) {
  return RunCommand("command -v " + name + " >/dev/null").code == 0;
}

} // namespace tn::test
