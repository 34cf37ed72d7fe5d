#pragma once
// File names as the window and the CLI make them: the base name icons are
// named after, the extension rule of the save commands, and names from
// files made safe as one path component.
#include <string>

namespace tn {

// The file name without folder and last extension, a-z in capitals.
std::string IconBaseName(const std::string &fileName);
// Replaces the text from the last full stop of the name (after the last
// folder separator) by ext, or appends ext.
std::string ChangeFileExt(const std::string &fileName, const std::string &ext);
// Leading and trailing blanks and control characters removed.
std::string TrimText(const std::string &text);
// A name from a file made safe as one path component: separators and
// control characters become '_', and ".", ".." or "" become "_".
std::string SafeFileComponent(const std::string &name);

} // namespace tn
