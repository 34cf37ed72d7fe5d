#pragma once
// "Save all icons": every icon of a set as an .ico file of its own in one
// folder.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "library/iconlibrary.h"

namespace tn {

// One .ico file per icon into folder; progress(i) after each icon. Icons
// without images write nothing. Names are made as TFolderNames makes them;
// whatever sits under one in the folder (a link too) is replaced, never
// written through.
// Answers how many files it wrote.
std::size_t SaveAllIcons(const TIconList &icons, const std::string &folder,
                         const std::string &prefix, const std::function<void(int)> &progress);
// The file name Save all gives each icon of the set, for a folder whose
// names may be nameMax bytes long: empty for an icon without images, which
// writes nothing; icons of the very same name share one.
std::vector<std::string> SaveAllFileNames(const TIconList &icons, const std::string &prefix,
                                          std::size_t nameMax);

} // namespace tn
