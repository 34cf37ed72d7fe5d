#pragma once
// "Save all icons": every icon of a set as an .ico file of its own in one
// folder.
#include <functional>
#include <string>

#include "library/iconlibrary.h"

namespace tn {

// One .ico file per icon into folder; progress(i) after each icon. Icons
// without images write nothing. Names are made as TFolderNames makes them;
// whatever sits under one in the folder (a link too) is replaced, never
// written through.
void SaveAllIcons(const TIconList &icons, const std::string &folder, const std::string &prefix,
                  const std::function<void(int)> &progress);

} // namespace tn
