#pragma once
// The cursor scheme a Windows cursor theme's folder installs: its install.inf
// (or another *.inf) names the file of each role, through the registry
// values it adds under Control Panel\Cursors (one value per role) or
// Control Panel\Cursors\Schemes (one list in role order), with %strings%
// from its [Strings] section.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cursors/cursorroles.h"

namespace tn {

struct TCursorScheme {
  std::string Name; // the scheme's name, or empty
  // Each role the scheme names, with the file as the .inf gives it (a
  // Windows path; only its last component is used).
  std::vector<std::pair<const TCursorRole *, std::string>> Files;
};

// Parses the text of an .inf file (UTF-8, 8-bit or UTF-16 with its byte
// order mark). Lines it does not understand are skipped.
TCursorScheme ParseCursorInf(std::string_view text);

// The .inf of a theme folder: install.inf in any case, else the first
// *.inf by name; empty when the folder holds none.
std::string FindSchemeInf(const std::string &folder);

// The file in folder whose name is the last component of a Windows path,
// in any case; empty when there is none.
std::string FindSchemeFile(const std::string &folder, std::string_view windowsPath);

} // namespace tn
