#pragma once
// Builders for test inputs made in memory, and temporary folders.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tn::test {

using Bytes = std::vector<std::uint8_t>;

void put16(Bytes &b, std::size_t at, std::uint16_t v);
void put32(Bytes &b, std::size_t at, std::uint32_t v);
void append16(Bytes &b, std::uint16_t v);
void append32(Bytes &b, std::uint32_t v);

// A BITMAPINFOHEADER image of w x h at bpp bits with a colour table, XOR
// bits (filled with a pattern from seed) and an AND mask.
Bytes MakeDibImage(int w, int h, int bpp, std::uint8_t seed = 1);
// A minimal valid PNG of w x h (RGBA, stored uncompressed through zlib's
// store mode) carrying the IHDR that size readers look at.
Bytes MakePngImage(int w, int h);
// PNG building blocks: a big-endian 32-bit value; a chunk with its length
// and CRC (the CRC inverted when damagedCrc).
void AppendBE32(Bytes &b, std::uint32_t v);
void AppendPngChunk(Bytes &out, const char *type, const Bytes &data, bool damagedCrc = false);

struct IcoImage {
  std::uint8_t width, height, colorCount, reserved;
  std::uint16_t planes, bitCount;
  Bytes data;
};
// An .ico file with the images packed in order after the directory.
Bytes MakeIco(const std::vector<IcoImage> &images);
IcoImage DibEntry(int w, int h, int bpp, std::uint8_t seed = 1);
// An entry of a w x h PNG image filled with one colour (0xAARRGGBB), so an
// image a command picks is told by its colour; bits is the entry's BitCount.
IcoImage SolidPngEntry(int w, int h, std::uint32_t colour, std::uint16_t bits = 32);

// One entry of a group-icon resource (NE and PE alike): a w x w image of
// bitCount bits with bytesInRes bytes, held as RT_ICON id.
struct GroupEntry {
  std::uint8_t width;
  std::uint16_t bitCount;
  std::uint32_t bytesInRes;
  std::uint16_t id;
  std::uint8_t colorCount = 0;
};
Bytes MakeGroup(const std::vector<GroupEntry> &entries, std::uint16_t reserved = 0,
                std::uint16_t type = 1);

// UTF-8 text as UTF-16 code units (surrogate pairs past U+FFFF), for the
// names and texts tests write into modules.
std::vector<std::uint16_t> Utf16(const std::string &s);

Bytes ReadFile(const std::filesystem::path &p);
void WriteFile(const std::filesystem::path &p, const Bytes &b);

// A fresh folder under the system's temporary folder, removed at the end.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir &) = delete;
  TempDir &operator=(const TempDir &) = delete;
  const std::filesystem::path &path() const { return path_; }
  std::string file(const std::string &name) const { return (path_ / name).string(); }

private:
  std::filesystem::path path_;
};

// Runs a command line through the shell; returns its exit code and output.
struct RunResult {
  int code;
  std::string out;
};
RunResult RunCommand(const std::string &command);
// The text as one shell word, in single quotes.
std::string ShellWord(const std::string &text);
// The command with its standard output sent to a file; what it writes to
// stderr still reaches RunCommand's result.
std::string StdoutTo(const std::string &command, const std::string &file);
std::string Cli(); // path of tessellon-cli
bool HaveTool(const std::string &name);

} // namespace tn::test
