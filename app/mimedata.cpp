#include "app/mimedata.h"

#include <QImage>

#include "iconmodel/advancedicon.h"
#include "iconmodel/i2bconvert.h"
#include "imaging/pngcodec.h"

namespace tn {

namespace {

QByteArray byteArray(const std::vector<std::uint8_t> &bytes) {
  return {reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

QImage pictureOf(const TBitmapData &pixels) {
  // 0xAARRGGBB words with straight alpha are what Format_ARGB32 holds.
  QImage picture(pixels.Width, pixels.Height, QImage::Format_ARGB32);
  for (int y = 0; y < pixels.Height; ++y)
    std::copy_n(pixels.Pixels.begin() + static_cast<std::ptrdiff_t>(y) * pixels.Width, pixels.Width,
                reinterpret_cast<QRgb *>(picture.scanLine(y)));
  return picture;
}

// Both forms of one picture, decoded once.
void putPicture(QMimeData &data, const TIconImage &image) {
  const TBitmapData pixels = ImageToRgba(image);
  data.setData(kPngMimeType, byteArray(EncodePng(pixels)));
  data.setImageData(pictureOf(pixels));
}

} // namespace

std::unique_ptr<QMimeData> ImageMimeData(const TIconImage &image) {
  auto data = std::make_unique<QMimeData>();
  putPicture(*data, image);
  return data;
}

std::unique_ptr<QMimeData> IconMimeData(const TAdvancedIcon &icon, const TIconImage *shown) {
  auto data = std::make_unique<QMimeData>();
  TMemorySink stream;
  icon.SaveToStream(stream);
  data->setData(kIcoMimeType, byteArray(stream.TakeBytes()));
  if (shown)
    putPicture(*data, *shown);
  return data;
}

} // namespace tn
