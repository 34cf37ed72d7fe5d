#pragma once
// Icon handles: the stand-in for HICON. A handle owns (shares, immutably) the
// decoded colour bitmap and mask; copies are cheap duplicates.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace tn {

// Pixels top-down, 0xAARRGGBB.
struct TBitmapData {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;
};

struct TIconData {
  TBitmapData Color; // empty (0 x 0) for a monochrome icon
  TBitmapData Mask;  // white (0xFFFFFFFF) = transparent, black = opaque
  bool HasAlpha = false;
};

class HICON final {
public:
  HICON() = default;
  explicit HICON(std::shared_ptr<const TIconData> data) : data_(std::move(data)) {}
  explicit operator bool() const { return data_ != nullptr; }
  const TIconData *get() const { return data_.get(); }
  void reset() { data_.reset(); }

private:
  std::shared_ptr<const TIconData> data_;
};

// Decodes icon image bytes; cx/cy 0 keep the image's own size. An empty
// handle when the bytes cannot be decoded.
HICON CreateIconFromResourceEx(std::span<const std::uint8_t> bytes, int cx, int cy);
HICON CopyIcon(const HICON &icon);
void DestroyIcon(HICON &icon);

} // namespace tn
