/*
 * Adapts colours designed for a light window to a dark palette. OnPalette returns the designed
 * colour unless IsDarkPalette holds; otherwise it mirrors the HSL lightness and steps it until
 * ContrastRatio, built on relative luminance, is high enough. No state is kept.
 */
#include "app/palettecolours.h"

#include <algorithm>
#include <cmath>

namespace tn {

namespace {

constexpr double kLegible = 4.5;

double Luminance(const QColor &c) {
  auto channel = [](double v) {
    return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

} // namespace

double ContrastRatio(const QColor &a, const QColor &b) {
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

bool IsDarkPalette(const QPalette &palette) {
  return palette.color(QPalette::Window).lightnessF() <
         palette.color(QPalette::WindowText).lightnessF();
}

QColor OnPalette(const QColor &designed, const QPalette &palette, QPalette::ColorRole partner) {
  if (!IsDarkPalette(palette))
    return designed;
  const QColor hsl = designed.toHsl();
  const QColor other = palette.color(partner);
  float lightness = 1.0f - hsl.lightnessF();
  // Away from the partner: lighter against a dark one, darker against a light one.
  const float step = other.lightnessF() < 0.5f ? 0.02f : -0.02f;
  auto colour = [&] {
    return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), std::clamp(lightness, 0.0f, 1.0f),
                            hsl.alphaF())
        .toRgb();
  };
  // Black starts here at lightness 1, a dark grey of 0.2 at 0.8. The range test ends the loop
  // where no lightness is enough, and the clamp in colour() absorbs the last step past 0 or 1.
  while (ContrastRatio(colour(), other) < kLegible && lightness >= 0.0f && lightness <= 1.0f)
    lightness += step;
  return colour();
}

} // namespace tn
