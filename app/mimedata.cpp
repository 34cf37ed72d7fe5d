/*
 * Packs an icon or one of its images into mime data. ImageData reads from the workspace's scratch
 * icon and IconData from its set of icons; both answer null when there is nothing to pack. The two
 * drag methods start from that same data and add the URL of a file written from bytes already
 * encoded in it, so a dropped file matches what the other formats carry.
 */
#include "app/mimedata.h"

#include <QImage>

#include "app/pixmapcache.h"
#include "iconmodel/advancedicon.h"
#include "iconmodel/i2bconvert.h"
#include "imaging/pngcodec.h"
#include "library/workspace.h"

namespace tn {

namespace {

// QByteArray copies the bytes here, so the vector may be a temporary, as TakeBytes' result is
// below.
QByteArray byteArray(const std::vector<std::uint8_t> &bytes) {
  return {reinterpret_cast<const char *>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

QImage pictureOf(const TBitmapData &pixels) {
  // 0xAARRGGBB words with straight alpha are what Format_ARGB32 holds.
  QImage picture(pixels.Width, pixels.Height, QImage::Format_ARGB32);
  // Pixels holds the rows one after another without padding, top row first: at width 48, row 2
  // starts at word 96.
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

std::unique_ptr<QMimeData> TTransferData::ImageData(int index) const {
  // Turned away before the cast, which would make 65535 of -1.
  if (index < 0)
    return nullptr;
  const TIconImage *image = ws_.ScratchIcon().Images().Get(static_cast<std::uint16_t>(index));
  return image ? ImageMimeData(*image) : nullptr;
}

std::unique_ptr<QMimeData> TTransferData::IconData(const TIconNodeData &node) const {
  const TIconList &icons = ws_.WorkSet().Icons();
  if (node.IconIndex < 0 || node.IconIndex >= icons.Count())
    return nullptr;
  const TAdvancedIcon &icon = *icons.Objects(node.IconIndex);
  const TIconImageList &images = icon.Images();
  const TIconImage *shown = images.Get(static_cast<std::uint16_t>(node.ImageIndex));
  // Get answers null for a row without a representative image. If the largest finds nothing
  // either, shown stays null and the data holds the .ico alone.
  if (!shown)
    shown = images.Get(static_cast<std::uint16_t>(LargestImageIndex(images)));
  return IconMimeData(icon, shown);
}

std::unique_ptr<QMimeData> TTransferData::ImageDrag(const TIconNodeData &node, int index) {
  std::unique_ptr<QMimeData> mime = ImageData(index);
  if (!mime)
    return nullptr;
  // Only the name comes from node; the picture is the scratch icon's. The caller must pass the row
  // that the scratch icon was taken from.
  const std::string name =
      ws_.WorkSet().Icons().Strings(node.IconIndex) + "_" + std::to_string(index);
  mime->setUrls({files_.Put(name, ".png", mime->data(kPngMimeType))});
  return mime;
}

std::unique_ptr<QMimeData> TTransferData::IconDrag(const TIconNodeData &node) {
  std::unique_ptr<QMimeData> mime = IconData(node);
  if (!mime)
    return nullptr;
  // IconData has already checked IconIndex against the list, so the name can be read without
  // another test.
  const std::string &name = ws_.WorkSet().Icons().Strings(node.IconIndex);
  mime->setUrls({files_.Put(name, ".ico", mime->data(kIcoMimeType))});
  return mime;
}

} // namespace tn
