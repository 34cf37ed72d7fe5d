#pragma once
// Smooth resampling of straight-alpha pixels, for images shown or written at
// a size they were not drawn at.
#include "imaging/iconhandle.h"

namespace tn {

// Sides beyond this are refused: no use of the scaler needs more, and the
// work grows with the target's area.
inline constexpr int kMaxScaledSide = 4096;

// source resampled to width x height with a bicubic-class filter (Mitchell
// when shrinking, Catmull-Rom when growing, each widened to the scale so a
// large reduction averages every source pixel), in sRGB with alpha weighted
// in, so transparent pixels lend no colour to their neighbours. The same
// size gives a copy. Empty when source is empty or a target side is not in
// 1..kMaxScaledSide.
TBitmapData ScaleBitmap(const TBitmapData &source, int width, int height);
// The resampler alone, without the shortcut ScaleBitmap takes for exact
// halving (HalveBitmap, which gives the same pixels): for tests and
// benchmarks that compare the two.
TBitmapData ResampleBitmap(const TBitmapData &source, int width, int height);

// source scaled as ScaleBitmap scales it, its larger side made side and the
// other kept in proportion (rounded, at least 1).
TBitmapData ScaleToSide(const TBitmapData &source, int side);

} // namespace tn
