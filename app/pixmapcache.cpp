#include "app/pixmapcache.h"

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
  if (w <= 0 || h <= 0 || w > kMaxIconSide || h > kMaxIconSide)
    return {};
  TCanvas canvas(w, h, 0); // transparent, so the list's colours show through
  image.Draw(canvas, 0, 0);
  const QImage wrapped(reinterpret_cast<const uchar *>(canvas.Bits()), w, h, canvas.BytesPerLine(),
                       QImage::Format_ARGB32_Premultiplied);
  return wrapped.copy(); // the canvas goes with this scope
}

const QPixmap &TPixmapCache::Get(const TIconImage &image) {
  auto it = pixmaps_.find(&image);
  if (it == pixmaps_.end())
    it = pixmaps_.insert(&image, QPixmap::fromImage(RenderIconImage(image)));
  return it.value();
}

} // namespace tn
