#pragma once
// An icon image held as a 32-bit bitmap, for readers from before PNG images.
#include <memory>

#include "iconmodel/iconimage.h"

namespace tn {

// image (a PNG or any bitmap image) as a 32-bit bitmap with its alpha and an
// AND mask that is transparent where alpha is 0, its colour black (RGB 0)
// there for readers that ignore alpha; a 1-bit image for a
// monochrome one. The entry: the image's sides (0 for 256 and more), one
// plane, its bit count. Null when the image does not decode.
std::unique_ptr<TIconImage> MakeBitmapImage(const TIconImage &image);

} // namespace tn
