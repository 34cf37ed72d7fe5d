/*
 * Expands a --name template in one pass from left to right and derives the {file} value from a
 * source path. Text outside braces is copied as it is, and a braced key is replaced from the
 * NameFields or refused with a UsageError.
 */
#include "cli/nametemplate.h"

#include <filesystem>

#include "cli/cli.h"

namespace tn::cli {

std::string FillTemplate(const std::string &templ, const NameFields &f) {
  std::string out;
  for (std::size_t i = 0; i < templ.size();) {
    if (templ[i] != '{') {
      out += templ[i++];
      continue;
    }
    const auto close = templ.find('}', i);
    if (close == std::string::npos)
      throw UsageError("--name has a { without }: " + templ);
    const std::string key = templ.substr(i + 1, close - i - 1);
    if (key == "file")
      out += f.File;
    else if (key == "index")
      out += std::to_string(f.Index);
    else if (key == "id")
      out += f.Id;
    else if (key == "width")
      out += std::to_string(f.Width);
    else if (key == "height")
      out += std::to_string(f.Height);
    else if (key == "depth")
      out += std::to_string(f.Depth);
    else
      throw UsageError("--name knows {file}, {index}, {id}, {width}, {height} and {depth}, not {" +
                       key + "}");
    // Going on behind the brace keeps filled-in text from being read as template: a File of "{id}"
    // stays as it is.
    i = close + 1;
  }
  return out;
}

std::string FileField(const std::string &file) {
  if (file == "-")
    return "stdin";
  std::string base = std::filesystem::path(file).filename().string();
  // Only the last extension goes: "app.v2.ico" gives "app.v2".
  if (const auto dot = base.rfind('.'); dot != std::string::npos && dot != 0)
    base.erase(dot);
  return base;
}

} // namespace tn::cli
