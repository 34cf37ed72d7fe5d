#include "cursors/cursorscheme.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>

#include "io/text.h"
#include "io/textconv.h"

namespace tn {

namespace {

// Text of the file as UTF-8: UTF-16LE with its mark converted, a UTF-8
// mark dropped, 8-bit text taken as Windows-1252 unless it is UTF-8.
std::string utf8Text(std::string_view raw) {
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(raw.data());
  if (raw.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
    // Utf16ToUtf8 stops at a zero unit; an .inf holds none.
    return Utf16ToUtf8(std::span<const std::uint8_t>(bytes + 2, raw.size() - 2));
  }
  if (raw.size() >= 3 && raw.substr(0, 3) == "\xEF\xBB\xBF")
    return std::string(raw.substr(3));
  if (ValidUtf8(raw) == raw)
    return std::string(raw);
  return AnsiToUtf8(std::span<const std::uint8_t>(bytes, raw.size()));
}

// The comma-separated fields of a line, quotes removed ("" is a quote),
// blanks around each field trimmed; a ';' outside quotes ends the line.
std::vector<std::string> fields(std::string_view line) {
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
        out.back() += '"';
        ++i;
      } else {
        quoted = !quoted;
      }
    } else if (!quoted && c == ';') {
      break;
    } else if (!quoted && c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  for (std::string &f : out)
    f = TrimSpaces(f);
  return out;
}

// %name% replaced by the [Strings] value of that name (any case), a few
// rounds deep; %% is a per cent sign, unknown names stay as they are.
std::string expand(std::string text, const std::map<std::string, std::string> &strings) {
  for (int round = 0; round < 4 && text.find('%') != std::string::npos; ++round) {
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
      const auto close = text[i] == '%' ? text.find('%', i + 1) : std::string::npos;
      if (close == std::string::npos) {
        out += text[i++];
        continue;
      }
      const std::string key = AsciiLowerCase(text.substr(i + 1, close - i - 1));
      if (key.empty())
        out += '%';
      else if (const auto it = strings.find(key); it != strings.end())
        out += it->second;
      else
        out += text.substr(i, close - i + 1);
      i = close + 1;
    }
    if (out == text)
      break;
    text = std::move(out);
  }
  return text;
}

std::string lastComponent(std::string_view path) {
  const auto cut = path.find_last_of("\\/");
  return std::string(cut == std::string_view::npos ? path : path.substr(cut + 1));
}

} // namespace

TCursorScheme ParseCursorInf(std::string_view raw) {
  const std::string text = utf8Text(raw);
  // Lines by section; [Strings] first, since every other line uses it.
  std::vector<std::pair<std::string, std::string>> lines; // section (lower case), line
  std::string section;
  for (std::size_t at = 0; at < text.size();) {
    auto end = text.find_first_of("\r\n", at);
    if (end == std::string::npos)
      end = text.size();
    const std::string line = TrimSpaces(std::string_view(text).substr(at, end - at));
    at = end + 1;
    if (line.empty() || line[0] == ';')
      continue;
    if (line[0] == '[') {
      const auto close = line.find(']');
      section = AsciiLowerCase(
          TrimSpaces(line.substr(1, close == std::string::npos ? line.size() - 1 : close - 1)));
      continue;
    }
    lines.emplace_back(section, line);
  }
  std::map<std::string, std::string> strings;
  for (const auto &[sec, line] : lines) {
    if (sec != "strings")
      continue;
    const auto eq = line.find('=');
    if (eq == std::string::npos)
      continue;
    const auto value = fields(std::string_view(line).substr(eq + 1));
    strings[AsciiLowerCase(TrimSpaces(line.substr(0, eq)))] = value.front();
  }

  TCursorScheme scheme;
  std::vector<std::pair<const TCursorRole *, std::string>> direct;
  for (const auto &[sec, line] : lines) {
    if (sec == "strings")
      continue;
    std::vector<std::string> f = fields(line);
    if (f.size() < 5 || !(SameTextAscii(f[0], "HKCU") || SameTextAscii(f[0], "HKEY_CURRENT_USER")))
      continue;
    for (std::string &field : f)
      field = expand(field, strings);
    // Unquoted data runs on through the commas that follow.
    std::string data = f[4];
    for (std::size_t k = 5; k < f.size(); ++k)
      data += "," + f[k];
    const std::string key = AsciiLowerCase(f[1]);
    if (key == "control panel\\cursors\\schemes") {
      if (scheme.Name.empty())
        scheme.Name = f[2];
      const auto roles = CursorRoles();
      std::size_t k = 0;
      for (std::size_t at = 0; at <= data.size() && k < roles.size(); ++k) {
        auto comma = data.find(',', at);
        if (comma == std::string::npos)
          comma = data.size();
        const std::string path = TrimSpaces(std::string_view(data).substr(at, comma - at));
        if (!path.empty())
          scheme.Files.emplace_back(&roles[k], path);
        at = comma + 1;
      }
    } else if (key == "control panel\\cursors") {
      if (const TCursorRole *role = RoleByName(f[2]); role && !data.empty())
        direct.emplace_back(role, data);
    }
  }
  // A value set for a role itself goes over the scheme's list.
  for (auto &[role, path] : direct) {
    auto it = std::find_if(scheme.Files.begin(), scheme.Files.end(),
                           [role = role](const auto &entry) { return entry.first == role; });
    if (it != scheme.Files.end())
      it->second = path;
    else
      scheme.Files.emplace_back(role, path);
  }
  if (scheme.Name.empty())
    if (const auto it = strings.find("scheme_name"); it != strings.end())
      scheme.Name = it->second;
  return scheme;
}

std::string FindSchemeInf(const std::string &folder) {
  namespace fs = std::filesystem;
  std::vector<std::string> infs;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    const std::string name = it->path().filename().string();
    if (!it->is_regular_file(sec))
      continue;
    if (SameTextAscii(name, "install.inf"))
      return it->path().string();
    if (name.size() > 4 && SameTextAscii(name.substr(name.size() - 4), ".inf"))
      infs.push_back(it->path().string());
  }
  std::sort(infs.begin(), infs.end());
  return infs.empty() ? std::string() : infs.front();
}

std::string FindSchemeFile(const std::string &folder, std::string_view windowsPath) {
  namespace fs = std::filesystem;
  const std::string want = lastComponent(windowsPath);
  if (want.empty() || want == "." || want == "..")
    return {};
  std::vector<std::string> found;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (it->is_regular_file(sec) && SameTextAscii(it->path().filename().string(), want))
      found.push_back(it->path().string());
  }
  // The exact name before others that differ in case only.
  std::sort(found.begin(), found.end());
  for (const std::string &f : found)
    if (fs::path(f).filename() == want)
      return f;
  return found.empty() ? std::string() : found.front();
}

} // namespace tn
