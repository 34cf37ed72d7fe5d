#pragma once
// Colours the forms fix for a light desktop, shown on the desktop's own
// palette. Where the palette is light they are as designed; where it is dark
// (its window colour darker than its text) each keeps its hue and takes the
// mirrored lightness, moved further from its partner where that is not
// enough to read (a contrast of 4.5): black text turns white, a navy line
// light blue, a beige caption dark olive behind the light text. Colours
// fixed together with their background (white on the about box's blue
// header) stay as they are: they are legible on each other anywhere.
#include <QColor>
#include <QPalette>

namespace tn {

bool IsDarkPalette(const QPalette &palette);
// partner: the role the colour is read against (Window for a text colour,
// WindowText for a background).
QColor OnPalette(const QColor &designed, const QPalette &palette, QPalette::ColorRole partner);
// WCAG's contrast ratio of two colours, from 1 to 21.
double ContrastRatio(const QColor &a, const QColor &b);

} // namespace tn
