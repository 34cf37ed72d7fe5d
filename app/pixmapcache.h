#pragma once
// Pictures of icon images for the views: each image drawn once at the size
// a view shows it and kept as a pixmap until the images change.
#include <QHash>
#include <QImage>
#include <QPixmap>
#include <QSize>

class QPainter;

namespace tn {

class TAdvancedIcon;
class TIconImage;
class TIconImageList;

// Paints the image of one TIconImage at its own size (Width or Height 0:
// the image's own pixels), through the image's Draw.
QImage RenderIconImage(const TIconImage &image);

// The pixel ratio of the device a painter paints on (2 on a dense screen).
qreal DevicePixelRatio(const QPainter &painter);
// A size in logical pixels as device pixels.
QSize DevicePixels(const QSize &size, qreal devicePixelRatio);

// The size a view draws an image at: its own (as shown in the image list)
// when it fits box, else scaled down to fit with its aspect kept.
QSize DrawnSize(const TIconImage &image, const QSize &box);

// The image of icon that shows `image` sharpest at `pixels` device pixels:
// of the images of the same shape and at least its depth, the smallest that
// has the pixels, or else the largest (image itself when none is larger).
const TIconImage &SharpestImage(const TAdvancedIcon &icon, const TIconImage &image,
                                const QSize &pixels);

// The largest image (by pixels, then depth; the first of equals), -1 for
// none: what shows an icon that has no representative image, and what the
// viewer opens with when no image is chosen.
int LargestImageIndex(const TIconImageList &images);

// Pixmaps of drawn images, made once per image, size and pixel ratio.
class TPixmapCache final {
public:
  // The image at `size` for a device of that pixel ratio, with its
  // transparency: its own pixels where they match the device's, scaled down
  // smoothly where it has more, each pixel repeated where it has fewer.
  // Null when nothing can be drawn.
  const QPixmap &Get(const TIconImage &image, const QSize &size, qreal devicePixelRatio);
  void Clear() { pixmaps_.clear(); }
  int Size() const { return static_cast<int>(pixmaps_.size()); }

private:
  struct TKey {
    const TIconImage *Image;
    QSize Pixels;
    bool operator==(const TKey &other) const {
      return Image == other.Image && Pixels == other.Pixels;
    }
  };
  friend size_t qHash(const TKey &key, size_t seed) {
    return qHashMulti(seed, key.Image, key.Pixels.width(), key.Pixels.height());
  }
  QHash<TKey, QPixmap> pixmaps_;
};

} // namespace tn
