#pragma once
// Cursors as an Xcursor theme, the form X11 and Wayland compositors read:
// THEME/index.theme and THEME/cursors/NAME, each written by libXcursor, with
// the aliases of each role as symbolic links beside it.
#include <cstdint>
#include <string>
#include <vector>

#include "cursors/cursor.h"
#include "cursors/cursorroles.h"
#include "imaging/iconhandle.h"

namespace tn {

// An image as a pointer shows it: straight 0xAARRGGBB. Pixels a bitmap
// cursor inverts on screen (AND mask set, colour not black) cannot be
// shown by a colour cursor and become opaque black. "Icon image is not
// valid" when the bytes do not decode.
TBitmapData CursorPixels(const TCursorImage &image);

// One image of an Xcursor file.
struct TXcursorImage {
  std::uint32_t Size = 0; // nominal: the larger side
  TBitmapData Pixels;
  std::uint32_t XHot = 0, YHot = 0;
  std::uint32_t Delay = 0; // milliseconds; 0 for a static cursor
};

// What the Xcursor file of a cursor holds, by nominal size and then step:
// every size any frame has (the deepest image of a size that decodes), a
// frame lacking a size scaled from its nearest larger image (else its
// largest), the hotspot scaled with it; each step of an animation one
// image with its delay (its rate x 1000/60 ms). Images that do not decode
// are left out; ECursorError when none decodes or the file would exceed
// kMaxXcursorPixels.
std::vector<TXcursorImage> MakeXcursorImages(const TCursor &cursor);
inline constexpr std::uint64_t kMaxXcursorPixels = std::uint64_t{64} << 20;

// The Xcursor file's bytes, as libXcursor writes them.
std::vector<std::uint8_t> XcursorFileBytes(const std::vector<TXcursorImage> &images);

struct TThemeCursor {
  std::string Name;                  // the file under cursors/
  const TCursorRole *Role = nullptr; // whose aliases link to it, if any
  std::vector<TXcursorImage> Images; // as MakeXcursorImages gives them
};

struct TThemeResult {
  std::vector<std::string> Files; // names under cursors/, in order
  std::vector<std::string> Links;
};

// Writes dir/theme/index.theme and every cursor into dir/theme/cursors/
// through the folder writer (whatever sits under a name is replaced, never
// written through), then links each role's aliases to its file (an alias
// that a file of the run already takes is left alone). The folders are made
// when missing.
TThemeResult WriteXcursorTheme(const std::string &dir, const std::string &theme,
                               const std::vector<TThemeCursor> &cursors);

} // namespace tn
