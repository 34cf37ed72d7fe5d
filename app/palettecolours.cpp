#include "app/palettecolours.h"

namespace tn {

bool IsDarkPalette(const QPalette &palette) {
  return palette.color(QPalette::Window).lightnessF() <
         palette.color(QPalette::WindowText).lightnessF();
}

QColor OnPalette(const QColor &designed, const QPalette &palette) {
  if (!IsDarkPalette(palette))
    return designed;
  const QColor hsl = designed.toHsl();
  return QColor::fromHslF(hsl.hslHueF(), hsl.hslSaturationF(), 1.0f - hsl.lightnessF(),
                          hsl.alphaF())
      .toRgb();
}

} // namespace tn
