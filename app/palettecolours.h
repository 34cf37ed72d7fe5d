#pragma once
// Colours the forms fix for a light desktop, shown on the desktop's own
// palette. Where the palette is light they are as designed; where it is dark
// (its window colour darker than its text) each keeps its hue and takes the
// mirrored lightness, so that black text turns white, a navy line light
// blue and a beige caption dark olive, legible on the dark window colour.
// Colours fixed together with their background (white on the about box's
// blue header) stay as they are: they are legible on each other anywhere.
#include <QColor>
#include <QPalette>

namespace tn {

bool IsDarkPalette(const QPalette &palette);
QColor OnPalette(const QColor &designed, const QPalette &palette);

} // namespace tn
