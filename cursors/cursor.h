#pragma once
// Cursors beside the icon set: a static cursor (.cur, RT_GROUP_CURSOR) is one
// frame of images, each with its hotspot; an animated one (.ani,
// RT_ANICURSOR, RT_ANIICON) is frames shown in a sequence of steps, each for
// its own number of jiffies (1/60 s). Image bytes stay exactly as read, and
// decode through the icon decoder.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "iconmodel/advancedicon.h"
#include "imaging/imageheader.h"
#include "io/exceptions.h"
#include "io/savefile.h"
#include "io/sharedbytes.h"

namespace tn {

// A cursor file or resource that is damaged or lies about itself.
class ECursorError final : public Exception {
public:
  using Exception::Exception;
};

struct TCursorImage {
  // Sides as a .cur entry stores them (0 for 256 and more): from the
  // image's own header where it says, else as the directory said.
  std::uint8_t Width = 0;
  std::uint8_t Height = 0;
  std::uint8_t ColorCount = 0;
  std::uint16_t XHotspot = 0;
  std::uint16_t YHotspot = 0;
  TSharedBytes Data; // the image: a bitmap with its AND mask, or a PNG

  std::optional<TImageHeader> Header() const { return ReadImageHeader(Data.bytes()); }
  // From the image's header, else the stored sides (0 counting as 256).
  int PixelWidth() const;
  int PixelHeight() const;
  int BitDepth() const;
  const char *FormatName() const; // "png" or "bmp"
};

struct TCursorFrame {
  std::vector<TCursorImage> Images;
  // An .ico frame of an animation: its hotspots are the images' centres.
  bool FromIcon = false;
};

enum class TCursorKind { Cur, Ani };

class TCursor {
public:
  TCursorKind Kind = TCursorKind::Cur;
  // The file as named and, for a resource, its name and language.
  TIconSource Source;
  // RT_GROUP_CURSOR, RT_ANICURSOR or RT_ANIICON for a resource; 0 for a file.
  std::uint16_t ResourceType = 0;
  // One frame for a static cursor.
  std::vector<TCursorFrame> Frames;
  // Per step of an animation: the frame shown and for how many jiffies;
  // empty for a static cursor.
  std::vector<std::uint32_t> Sequence;
  std::vector<std::uint32_t> Rates;
  // An animation's bytes as stored (the RIFF form), written out unchanged.
  TSharedBytes Stored;

  std::size_t Steps() const { return Sequence.size(); }
  // ".cur" or ".ani".
  const char *Extension() const { return Kind == TCursorKind::Ani ? ".ani" : ".cur"; }
  // The cursor as a file: a static one as a .cur (its directory and then the
  // images packed in entry order), an animated one as stored.
  void WriteTo(TByteSink &sink) const;
  std::vector<std::uint8_t> FileBytes() const;
};

// The .cur file of one frame's images; ResType 2 whatever the frame was.
void WriteCurFile(const TCursorFrame &frame, TByteSink &sink);

// The milliseconds of a step of `jiffies`, rounded to the nearest.
std::uint32_t JiffiesToMilliseconds(std::uint32_t jiffies);

} // namespace tn
