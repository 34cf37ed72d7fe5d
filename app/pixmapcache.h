#pragma once
// Pictures of icon images for the views: each image drawn once at its own
// size and kept as a pixmap until the images change.
#include <QHash>
#include <QImage>
#include <QPixmap>

namespace tn {

class TIconImage;

// Paints the image of one TIconImage at its own size (Width or Height 0:
// 256), through the image's Draw.
QImage RenderIconImage(const TIconImage &image);

// Pixmaps of drawn images, made once per image.
class TPixmapCache final {
public:
  // The image drawn at its own size with its transparency; null when
  // nothing can be drawn.
  const QPixmap &Get(const TIconImage &image);
  void Clear() { pixmaps_.clear(); }
  int Size() const { return static_cast<int>(pixmaps_.size()); }

private:
  QHash<const TIconImage *, QPixmap> pixmaps_;
};

} // namespace tn
