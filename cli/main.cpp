#include <unistd.h>

#include <cstdio>
#include <exception>
#include <iostream>
#include <map>

#include "cli/cli.h"
#include "io/text.h"

namespace tn::cli {

namespace {

std::map<std::string, Verb> &verbs() {
  static std::map<std::string, Verb> table;
  return table;
}

void printHelp(std::ostream &out) {
  out << "tessellon-cli: extract, inspect and write icons without the window.\n"
         "Files are loaded in order as \"Add library or icon...\" loads them: .ico files,\n"
         "16-bit icon libraries and other NE modules, 32-bit and 64-bit PE modules.\n\n"
         "Usage: tessellon-cli VERB ARGS...\n\n";
  for (const auto &[name, verb] : verbs())
    out << "  " << name << " " << verb.usage << "\n      " << verb.help << "\n\n";
  out << "Errors print their message and exit 1; a wrong command line exits 2.\n";
}

} // namespace

VerbRegistrar::VerbRegistrar(const Verb &verb) { verbs()[verb.name] = verb; }

void LoadFiles(TWorkspace &ws, const std::vector<std::string> &files) {
  // A verb's set lives until the verb ends: views of the files, no copies;
  // what leaves the process is checked against files that shrank meanwhile.
  ws.SetByteHolding(TByteHolding::FileViews);
  for (const auto &file : files)
    ws.LoadFile(file);
}

bool TakeOption(std::vector<std::string> &args, const std::string &name, std::string &value) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name) {
      if (i + 1 >= args.size())
        throw UsageError(name + " needs a value");
      value = args[i + 1];
      args.erase(args.begin() + static_cast<long>(i), args.begin() + static_cast<long>(i) + 2);
      return true;
    }
    if (args[i].rfind(name + "=", 0) == 0) {
      value = args[i].substr(name.size() + 1);
      args.erase(args.begin() + static_cast<long>(i));
      return true;
    }
  }
  return false;
}

bool TakeFlag(std::vector<std::string> &args, const std::string &name) {
  for (std::size_t i = 0; i < args.size(); ++i)
    if (args[i] == name) {
      args.erase(args.begin() + static_cast<long>(i));
      return true;
    }
  return false;
}

int ParseIndex(const std::string &text, const char *what) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError(std::string(what) + " must be a number: " + text);
  return std::stoi(text);
}

const TAdvancedIcon &IconAt(const TWorkspace &ws, int index) {
  const TIconList &set = ws.WorkSet().Icons();
  if (index >= set.Count())
    throw Exception("Icon " + std::to_string(index) + " does not exist; the set holds " +
                    std::to_string(set.Count()) + " icons");
  return *set.Objects(index);
}

const TIconImage &ImageAt(const TWorkspace &ws, int iconIndex, int imageIndex) {
  const TIconImageList &images = IconAt(ws, iconIndex).Images();
  if (imageIndex >= images.Count())
    throw Exception("Image " + std::to_string(imageIndex) + " does not exist; icon " +
                    std::to_string(iconIndex) + " holds " + std::to_string(images.Count()) +
                    " images");
  return *images.Get(static_cast<std::uint16_t>(imageIndex));
}

std::string JsonString(const std::string &s) {
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    if (std::size_t len = Utf8Sequence(s, i); len != 0) {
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

bool StderrIsTerminal() { return ::isatty(STDERR_FILENO) != 0; }

} // namespace tn::cli

int main(int argc, char **argv) {
  using namespace tn::cli;
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    printHelp(std::cerr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    printHelp(std::cout);
    return 0;
  }
  auto it = verbs().find(args[0]);
  if (it == verbs().end()) {
    std::cerr << "tessellon-cli: unknown verb '" << args[0] << "' (see --help)\n";
    return 2;
  }
  const Verb &verb = it->second;
  args.erase(args.begin());
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << "Usage: tessellon-cli " << verb.name << " " << verb.usage << "\n"
              << verb.help << "\n";
    return 0;
  }
  try {
    return verb.run(args);
  } catch (const UsageError &e) {
    std::cerr << "tessellon-cli " << verb.name << ": " << e.what() << "\nUsage: tessellon-cli "
              << verb.name << " " << verb.usage << "\n";
    return 2;
  } catch (const std::bad_alloc &) {
    std::cerr << "Out of memory.\n";
    return 1;
  } catch (const std::exception &e) {
    std::cerr << tn::WithFullStop(std::string(e.what())) << "\n";
    return 1;
  }
}
