#pragma once
// Icon objects: TIcon, the icon graphic (a handle, a change notification,
// drawing, .ico reading and writing), and THiResIcon, which reports and
// draws an icon at its own size instead of the system's large-icon size.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "iconmodel/advancedicon.h"
#include "imaging/canvas.h"
#include "imaging/iconhandle.h"
#include "io/exceptions.h"

namespace tn {

// "Icon image is not valid", "Bitmap image is not valid".
class EInvalidGraphic final : public Exception {
public:
  using Exception::Exception;
};

class TIcon {
public:
  TIcon() = default;
  virtual ~TIcon() = default;
  TIcon(const TIcon &) = delete;
  TIcon &operator=(const TIcon &) = delete;

  const HICON &Handle() const { return FHandle; }
  // Shows handle alone: any images held from a file or an icon image are
  // dropped, since they no longer match what is shown.
  void SetHandle(HICON handle);
  // Shows one image: its handle and, for saving, its entry fields and bytes.
  void SetImage(const TIconImage &image, HICON handle);
  bool Empty() const { return !FHandle && FImages.Images().Count() == 0; }

  // The images the icon was made from (one for an icon image's object, all
  // of a loaded .ico file; none for an icon given a handle alone) and the
  // one of them shown (nil when none).
  const TAdvancedIcon &Images() const { return FImages; }
  const TIconImage *Image() const { return FImages.Images().Get(FShown); }

  virtual int GetWidth() const;
  virtual int GetHeight() const;
  int Width() const { return GetWidth(); }
  int Height() const { return GetHeight(); }
  // The plain icon graphic reports the system's large-icon size and
  // stretches the handle to the rectangle; nothing is drawn without one.
  virtual void Draw(TCanvas &canvas, const TRect &rect) const;

  // Reads an .ico file; shows its image closest to the system's large-icon
  // size (deepest first), at that image's own size. "Icon image is not
  // valid" when the file is no .ico or none of its images decodes; the
  // platform's file errors otherwise.
  void LoadFromFile(const std::string &fileName);
  void LoadFromStream(TStream &stream);
  // Writes the icon as an .ico file: the images it holds exactly as held,
  // or, for an icon given a handle alone, that handle as a 32-bit image (a
  // 1-bit one for a monochrome icon). "Icon image is not valid" when there
  // is neither; no file is made or touched then, and a failed write leaves
  // no half-written file.
  void SaveToFile(const std::string &fileName) const;
  void SaveToStream(TByteSink &sink) const;

  bool Modified = false;
  std::function<void(TIcon &)> OnChange;

protected:
  // Run whenever the handle or image is replaced.
  virtual void Changed();

private:
  // What SaveToFile and SaveToStream write: the images held, or else the
  // handle's image put into handleIcon. "Icon image is not valid" when
  // there is neither.
  const TAdvancedIcon &written(TAdvancedIcon &handleIcon) const;

  HICON FHandle;
  TAdvancedIcon FImages;
  std::uint16_t FShown = 0;
};

class THiResIcon final : public TIcon {
public:
  THiResIcon();

  int GetWidth() const override;
  int GetHeight() const override;
  // Draws at the icon's own size at (rect.Left, rect.Top); Right and Bottom
  // are ignored, the icon is never stretched.
  void Draw(TCanvas &canvas, const TRect &rect) const override;
  // Reads the size from the handle's bitmaps once per change: square, from
  // the colour bitmap's width, or the mask's for a monochrome icon.
  virtual void UpdateSize() const;

protected:
  void Changed() override;

private:
  mutable std::int32_t FHeight;
  mutable std::int32_t FWidth;
  mutable bool FSizeChanged = false;
};

// The .ico bytes of one handle: a 32-bit image with alpha and AND mask, or
// a 1-bit black-and-white image for a monochrome icon. Empty for an empty
// handle.
std::vector<std::uint8_t> EncodeIconImage(const HICON &icon);

// The handle as one image of an icon: EncodeIconImage's bytes and their
// entry (the sides, 0 for 256 and more; one plane; the bit count). Null for
// an empty handle.
std::unique_ptr<TIconImage> ImageOfHandle(const HICON &icon);

} // namespace tn
