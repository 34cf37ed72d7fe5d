#pragma once
// Shrinking an image to exactly half its width and height, the same to the
// bit as the smooth scaler's resampler gives, in a fraction of its time:
// the thumbnail of a 256-pixel image at 128, of a 64-pixel one at 32.
#include "imaging/iconhandle.h"

namespace tn {

// source at half its width and height; empty unless both sides are even
// (and at least 2) and the pixels fill them.
TBitmapData HalveBitmap(const TBitmapData &source);

} // namespace tn
