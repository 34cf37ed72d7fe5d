/*
 * Turns icon images into Qt pictures and picks which image and size to draw. TPixmapCache::Get
 * converts the logical size to device pixels, looks the pair of image address and pixel size up,
 * and on a miss renders through RenderIconImage, scales and stores the pixmap. Because the key is
 * an address, Clear has to run before an image changes or its memory is reused. The other
 * functions are stateless helpers for choosing an image and its size.
 */
#include "app/pixmapcache.h"

#include <QPainter>
#include <cmath>

#include "iconmodel/advancedicon.h"
#include "iconmodel/iconimage.h"
#include "imaging/canvas.h"

namespace tn {

QImage RenderIconImage(const TIconImage &image) {
  HICON handle = image.GetHandle();
  const TIconData *data = handle.get();
  if (!data)
    return {};
  // Width or Height 0 draws at the icon's own size.
  const int w = image.Width ? image.Width : data->IconWidth();
  const int h = image.Height ? image.Height : data->IconHeight();
  // Checked before the canvas is allocated; Get turns the null image into a null pixmap.
  if (w <= 0 || h <= 0 || w > kMaxIconSide || h > kMaxIconSide)
    return {};
  TCanvas canvas(w, h, 0); // transparent, so the list's colours show through
  image.Draw(canvas, 0, 0);
  const QImage wrapped(reinterpret_cast<const uchar *>(canvas.Bits()), w, h, canvas.BytesPerLine(),
                       QImage::Format_ARGB32_Premultiplied);
  return wrapped.copy(); // the canvas goes with this scope
}

qreal DevicePixelRatio(const QPainter &painter) {
  const QPaintDevice *device = painter.device();
  return device ? device->devicePixelRatio() : 1.0;
}

// Rounds to the nearest pixel: 17 at a ratio of 1.5 is 25.5 and becomes 26.
QSize DevicePixels(const QSize &size, qreal devicePixelRatio) {
  return {static_cast<int>(std::lround(size.width() * devicePixelRatio)),
          static_cast<int>(std::lround(size.height() * devicePixelRatio))};
}

QSize DrawnSize(const TIconImage &image, const QSize &box) {
  const QSize own(image.ShownWidth(), image.ShownHeight());
  if (own.width() <= box.width() && own.height() <= box.height())
    return own;
  // 256x64 in a 48x48 box becomes 48x12. A 256x1 strip would come out 48x0, so each side is kept
  // at 1 or more.
  return own.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
}

const TIconImage &SharpestImage(const TAdvancedIcon &icon, const TIconImage &image,
                                const QSize &pixels) {
  const TIconImage *best = &image;
  auto covers = [&](const TIconImage &i) {
    return i.ShownWidth() >= pixels.width() && i.ShownHeight() >= pixels.height();
  };
  auto area = [](const TIconImage &i) {
    return static_cast<long long>(i.ShownWidth()) * i.ShownHeight();
  };
  const auto &images = icon.Images();
  for (std::uint16_t k = 0; k < images.Count(); ++k) {
    // Shapes are compared by cross products, which avoids rounding: 64x32 matches 32x16 since
    // 64*16 equals 32*32.
    const TIconImage &c = *images.Get(k);
    // Another shape is another picture; fewer colours would show less.
    if (static_cast<long long>(c.ShownWidth()) * image.ShownHeight() !=
            static_cast<long long>(c.ShownHeight()) * image.ShownWidth() ||
        c.ShownBitCount() < image.ShownBitCount() || !c.HasData())
      continue;
    bool better;
    // Having enough pixels beats not having them. Among images that do, the smaller area wins;
    // among those that don't, the larger; depth breaks a tie. From a 32x32 image with 64 and 256
    // beside it at equal depth, 48 pixels gives 64 and 300 pixels gives 256.
    if (covers(c) != covers(*best))
      better = covers(c);
    else if (area(c) != area(*best))
      better = covers(c) ? area(c) < area(*best) : area(c) > area(*best);
    else
      better = c.ShownBitCount() > best->ShownBitCount();
    if (better)
      best = &c;
  }
  return *best;
}

int LargestImageIndex(const TIconImageList &images) {
  auto rank = [&](int k) {
    const TIconImage &image = *images.Get(static_cast<std::uint16_t>(k));
    return std::pair(static_cast<long long>(image.ShownWidth()) * image.ShownHeight(),
                     image.ShownBitCount());
  };
  int best = -1;
  // Pairs compare by area first, then depth; the strict comparison keeps the earlier of two
  // equals.
  for (int k = 0; k < images.Count(); ++k)
    if (best < 0 || rank(best) < rank(k))
      best = k;
  return best;
}

const QPixmap &TPixmapCache::Get(const TIconImage &image, const QSize &size,
                                 qreal devicePixelRatio) {
  const QSize pixels = DevicePixels(size, devicePixelRatio);
  const TKey key{&image, pixels};
  auto it = pixmaps_.find(key);
  if (it != pixmaps_.end())
    return it.value();
  QImage picture = RenderIconImage(image);
  if (!picture.isNull() && !pixels.isEmpty() && picture.size() != pixels) {
    // Premultiplied pixels, so the smooth filter mixes no colour from
    // transparent ones.
    const bool smaller = picture.width() > pixels.width() || picture.height() > pixels.height();
    picture = picture.scaled(pixels, Qt::IgnoreAspectRatio,
                             smaller ? Qt::SmoothTransformation : Qt::FastTransformation);
  }
  QPixmap pixmap = QPixmap::fromImage(picture);
  pixmap.setDevicePixelRatio(devicePixelRatio);
  // A null pixmap is stored too, so an image that cannot be drawn is not tried again. The
  // reference points into the hash: use it before the next Get or Clear, as an insertion can move
  // the entries.
  return pixmaps_.insert(key, pixmap).value();
}

} // namespace tn
