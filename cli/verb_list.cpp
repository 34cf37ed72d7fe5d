#include <cstdio>
#include <iostream>
#include <sstream>

#include "cli/cli.h"

namespace tn::cli {

namespace {

// The length of the well-formed UTF-8 sequence of two or more bytes at i, or
// 0: overlong forms, surrogates and code points past U+10FFFF are no text.
std::size_t utf8Sequence(const std::string &s, std::size_t i) {
  auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
  const unsigned char c = at(0);
  std::size_t len = 0;
  unsigned char lo = 0x80, hi = 0xBF; // range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    lo = c == 0xE0 ? 0xA0 : 0x80;
    hi = c == 0xED ? 0x9F : 0xBF;
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    lo = c == 0xF0 ? 0x90 : 0x80;
    hi = c == 0xF4 ? 0x8F : 0xBF;
  }
  if (len == 0 || len > s.size() - i || at(1) < lo || at(1) > hi)
    return 0;
  for (std::size_t k = 2; k < len; ++k)
    if ((at(k) & 0xC0) != 0x80)
      return 0;
  return len;
}

// JSON string of 8-bit text: valid UTF-8 passes, stray bytes are read as Latin-1.
std::string jsonString(const std::string &s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (std::size_t len = utf8Sequence(s, i); len != 0) {
      out.append(s, i, len);
      i += len;
      continue;
    }
    char buf[8];
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
    ++i;
  }
  return out + "\"";
}

int run(std::vector<std::string> &args) {
  bool json = TakeFlag(args, "--json");
  if (args.empty())
    throw UsageError("no files given");
  TWorkspace ws;
  LoadFiles(ws, args);
  const TIconList &set = ws.FWorkSet.Icons();
  std::ostringstream out;
  if (json)
    out << "{\"icons\":[";
  for (int i = 0; i < set.Count(); ++i) {
    TIconNodeData row = ws.SummaryRow(i);
    const TIconImageList &images = set.Objects(i)->Images();
    if (json) {
      out << (i ? "," : "") << "{\"name\":" << jsonString(row.Name)
          << ",\"imageCount\":" << row.ImageCount << ",\"size\":" << row.Size
          << ",\"imageIndex\":" << row.ImageIndex << ",\"images\":[";
    } else {
      out << i << "\t" << row.Name << "\t" << row.ImageCount << "\t" << row.Size << "\t"
          << row.ImageIndex << "\n";
    }
    for (std::uint16_t k = 0; k < images.Count(); ++k) {
      const TIconImage &im = *images.Get(k);
      if (json) {
        out << (k ? "," : "") << "{\"width\":" << int(im.Width) << ",\"height\":" << int(im.Height)
            << ",\"colorCount\":" << int(im.ColorCount) << ",\"planes\":" << im.Planes
            << ",\"bitCount\":" << im.BitCount << ",\"bytesInRes\":" << im.BytesInRes << "}";
      } else {
        char line[64];
        std::snprintf(line, sizeof line, "%d x %d - %dbit", int(im.Width), int(im.Height),
                      int(im.BitCount));
        out << "\t" << line << "\t" << im.BytesInRes << "\n";
      }
    }
    if (json)
      out << "]}";
  }
  if (json)
    out << "]}\n";
  std::cout << out.str();
  return 0;
}

const VerbRegistrar reg({"list", "[--json] FILE...",
                         "One line per icon of the set: index, name, image count, total size in "
                         "bytes, representative image; under it one line per image: "
                         "\"W x H - Nbit\" and its byte size. --json prints the same as JSON.",
                         run});

} // namespace
} // namespace tn::cli
