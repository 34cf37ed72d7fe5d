#include <algorithm>
#include <iostream>

#include "cli/cli.h"

namespace tn::cli {

namespace {

int saveIcon(std::vector<std::string> &args) {
  if (args.size() < 3)
    throw UsageError("needs INDEX, OUT.ico and at least one FILE");
  int index = ParseIndex(args[0], "INDEX");
  std::string out = args[1];
  TWorkspace ws;
  LoadFiles(ws, {args.begin() + 2, args.end()});
  const TAdvancedIcon &icon = IconAt(ws, index);
  if (icon.Images().Count() == 0)
    throw Exception("Icon " + std::to_string(index) + " has no images; nothing was written");
  icon.SaveToFile(out);
  return 0;
}

int saveIcons(std::vector<std::string> &args) {
  std::string prefix;
  TakeOption(args, "--prefix", prefix);
  if (args.size() < 2)
    throw UsageError("needs DIR and at least one FILE");
  std::string dir = args[0];
  if (dir.empty())
    throw UsageError("DIR is empty");
  TWorkspace ws;
  LoadFiles(ws, {args.begin() + 1, args.end()});
  const bool tty = StderrIsTerminal();
  const TIconList &set = ws.WorkSet().Icons();
  std::size_t shown = 0; // length of the progress text on the line
  // The line ends with "Ready" whatever happens, so an error message starts
  // on a line of its own.
  auto ready = [&] {
    if (tty)
      std::cerr << "\r" << std::string("Ready").append(shown > 5 ? shown - 5 : 0, ' ') << "\n";
  };
  try {
    SaveAllIcons(set, dir, prefix, [&](int i) {
      if (!tty)
        return;
      std::string text = "Saving icons: " + std::to_string(i);
      shown = std::max(shown, text.size());
      std::cerr << "\r" << text << std::flush;
    });
  } catch (...) {
    ready();
    throw;
  }
  ready();
  return 0;
}

const VerbRegistrar regIcon({"save-icon", "INDEX OUT.ico FILE...",
                             "Writes icon INDEX (counting from 0) of the set with all its images "
                             "as one .ico file.",
                             saveIcon});
const VerbRegistrar regIcons({"save-icons", "DIR [--prefix P] FILE...",
                              "Writes every icon of the set into DIR as its own .ico file, named "
                              "P0.ico, P1.ico, ... or, without a prefix, after the icon. Icons "
                              "without images are skipped; characters of a name that would "
                              "leave DIR become '_', names that come out alike get \" (2)\", "
                              "\" (3)\", ... and names too long are shortened. Whatever sits "
                              "under an output name in DIR, a link too, is replaced.",
                              saveIcons});

} // namespace
} // namespace tn::cli
