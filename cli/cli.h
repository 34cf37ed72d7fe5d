#pragma once
// The command-line companion's verbs. Each verb file registers itself, so
// verbs can be added without touching the dispatcher.
#include <stdexcept>
#include <string>
#include <vector>

#include "library/workspace.h"

namespace tn::cli {

// A wrong command line: exit code 2 with the usage text.
class UsageError final : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

struct Verb {
  const char *name;
  const char *usage; // arguments after the verb
  const char *help;  // what it does, one paragraph
  int (*run)(std::vector<std::string> &args);
};

struct VerbRegistrar {
  explicit VerbRegistrar(const Verb &verb);
};

// Loads files into the workspace as "Add library or icon..." does, the set
// keeping views of the files.
void LoadFiles(TWorkspace &ws, const std::vector<std::string> &files);
// Removes "--name VALUE" from args; empty when absent.
bool TakeOption(std::vector<std::string> &args, const std::string &name, std::string &value);
bool TakeFlag(std::vector<std::string> &args, const std::string &name);
int ParseIndex(const std::string &text, const char *what);
// Icon index of the set, or an error naming how many icons it holds.
const TAdvancedIcon &IconAt(const TWorkspace &ws, int index);
// Image imageIndex of icon iconIndex, or an error naming how many it holds.
const TIconImage &ImageAt(const TWorkspace &ws, int iconIndex, int imageIndex);
// JSON string of 8-bit text: valid UTF-8 passes, stray bytes are read as Latin-1.
std::string JsonString(const std::string &s);
bool StderrIsTerminal();

} // namespace tn::cli
