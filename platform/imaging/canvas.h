#pragma once
// A drawing surface: a 32-bit pixel buffer with the few canvas operations
// the icon code needs (a pen with move-to and line-to, pixel access) and
// DrawIconEx onto it.
//
// Pixel layout: native-endian 32-bit words 0xAARRGGBB with premultiplied
// alpha, rows top-down, BytesPerLine() = 4 * Width() with no padding. So the
// GUI can wrap the pixels without copying:
//   QImage image(reinterpret_cast<const uchar *>(canvas.Bits()), canvas.Width(),
//                canvas.Height(), canvas.BytesPerLine(),
//                QImage::Format_ARGB32_Premultiplied);
// To show one icon image: make a transparent canvas (fill 0) of the image's
// size, TIconImage::Draw(canvas, 0, 0), wrap and paint it. Pixels that an
// icon would invert on screen (mask transparent, colour not black) can only
// be shown on an opaque canvas: draw onto one filled with the background
// colour (opaque, A = 0xFF) when that matters.
#include <cstdint>
#include <vector>

#include "imaging/iconhandle.h"

namespace tn {

struct TPoint {
  int X = 0;
  int Y = 0;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  int Width() const { return Right - Left; }
  int Height() const { return Bottom - Top; }
};

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clWhite = 0xFFFFFF;
// An opaque canvas pixel of a colour.
constexpr std::uint32_t OpaquePixel(TColor c) { return 0xFF000000u | (c & 0xFFFFFFu); }

class TCanvas final {
public:
  TCanvas() = default;
  // fill: the premultiplied pixel every pixel starts with (0 = transparent).
  TCanvas(int width, int height, std::uint32_t fill = 0);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int BytesPerLine() const { return width_ * 4; }
  std::uint32_t *Bits() { return pixels_.data(); }
  const std::uint32_t *Bits() const { return pixels_.data(); }

  // Resizes, keeping the pixels that both sizes share; new pixels get fill.
  void SetSize(int width, int height, std::uint32_t fill);
  void Fill(std::uint32_t pixel);

  // The premultiplied pixel at (x, y); 0 outside the canvas.
  std::uint32_t Pixel(int x, int y) const;
  void SetPixel(int x, int y, std::uint32_t pixel);
  // The colour at (x, y) (0x00RRGGBB); CLR_INVALID outside the canvas.
  TColor GetPixel(int x, int y) const;

  // The pen: a solid 1-pixel pen of PenColor that overwrites pixels.
  TColor PenColor = clBlack;
  TPoint PenPos() const { return pen_; }
  void MoveTo(int x, int y) { pen_ = {x, y}; }
  // Paints from the pen's position towards (x, y), the end point excluded,
  // and leaves the pen at (x, y).
  void LineTo(int x, int y);

private:
  int width_ = 0;
  int height_ = 0;
  std::vector<std::uint32_t> pixels_;
  TPoint pen_;
};

// A bitmap object: a canvas that starts white and opaque, as a new bitmap of
// the display's format does.
class TBitmap final {
public:
  TBitmap() = default;
  int Width() const { return canvas_.Width(); }
  int Height() const { return canvas_.Height(); }
  void SetWidth(int width) { canvas_.SetSize(width, canvas_.Height(), OpaquePixel(clWhite)); }
  void SetHeight(int height) { canvas_.SetSize(canvas_.Width(), height, OpaquePixel(clWhite)); }
  bool Empty() const { return Width() <= 0 || Height() <= 0; }
  TCanvas &Canvas() { return canvas_; }
  const TCanvas &Canvas() const { return canvas_; }

private:
  TCanvas canvas_;
};

inline constexpr unsigned DI_MASK = 1;
inline constexpr unsigned DI_IMAGE = 2;
inline constexpr unsigned DI_NORMAL = 3;

// Draws icon with its top-left corner at (x, y), scaled (nearest neighbour)
// to cx x cy; a 0 width or height takes the icon's own. DI_NORMAL applies
// the mask (AND) and then the colour (XOR); an alpha icon is alpha-blended
// instead. step and brush are accepted for the call's shape and unused.
// False (nothing drawn) for an empty handle.
bool DrawIconEx(TCanvas &canvas, int x, int y, const HICON &icon, int cx, int cy, unsigned step = 0,
                const void *brush = nullptr, unsigned flags = DI_NORMAL);

} // namespace tn
