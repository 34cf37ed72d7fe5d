#pragma once
// The image "Add icon image..." appends, taken from a file.
#include <memory>
#include <string>

#include "iconmodel/iconimage.h"

namespace tn {

// Of an .ico file the image shown at the large-icon size (closest to 32
// pixels, deepest), of a module the representative image of its first
// icon, a PNG file as it is (entry fields from its header, 32 bits). A copy
// with the bytes and directory fields as found, the bytes its own; a file
// without icons raises an error. warning, if given, gets UnusualSizeWarning's
// text for the image.
std::unique_ptr<TIconImage> LoadImageFromFile(const std::string &fileName,
                                              std::string *warning = nullptr);

} // namespace tn
