/*
 * Decodes icon images into handles that can be drawn, and encodes handles back into icon images.
 * An icon keeps the images it was loaded from beside the one handle it shows; saving prefers those
 * images and encodes the handle only when there are none. Whatever replaces the handle must
 * therefore replace or clear the images as well, and then call Changed. THiResIcon's Changed also
 * marks the size stale, and the size is measured again when it is next asked for or drawn.
 */
#include "iconmodel/hiresicon.h"

#include <algorithm>
#include <numeric>

#include "imaging/dibformat.h"
#include "io/bytereader.h"

namespace tn {

namespace {

const char *const kIconNotValid = "Icon image is not valid";

// Appends the given rows of bits, starting at firstRow, as one bitmap plane; a bit is 1 where the
// pixel equals setPixel.
void appendBitRows(std::vector<std::uint8_t> &out, const TBitmapData &bits, int firstRow, int rows,
                   std::uint32_t setPixel) {
  // Rows bottom-up, 1 bit a pixel.
  const std::size_t stride = dib::RowStride(static_cast<std::size_t>(bits.Width), 1);
  std::size_t at = out.size();
  // The zero fill matters: the loop only sets bits, so unmatched pixels and the row padding keep
  // this 0.
  out.resize(at + stride * static_cast<std::size_t>(rows), 0);
  for (int y = rows - 1; y >= 0; --y, at += stride) {
    const std::uint32_t *src = bits.Pixels.data() + static_cast<std::size_t>(firstRow + y) *
                                                        static_cast<std::size_t>(bits.Width);
    // The leftmost pixel is the highest bit: x = 10 sets 0x20 in the second byte of the row.
    for (int x = 0; x < bits.Width; ++x)
      if (src[x] == setPixel)
        out[at + (static_cast<std::size_t>(x) >> 3)] |= static_cast<std::uint8_t>(0x80u >> (x & 7));
  }
}

} // namespace

// --- TIcon -------------------------------------------------------------------

void TIcon::Changed() {
  Modified = true;
  if (OnChange)
    OnChange(*this);
}

void TIcon::SetHandle(HICON handle) {
  // Images left here would be written by the next save in place of the new handle.
  FImages.Images().Clear();
  FShown = 0;
  FHandle = std::move(handle);
  Changed();
}

// The list is cleared before image is read, so image must not be one of this icon's own. Its bytes
// are kept as they are, so a save writes them without re-encoding; an image without data leaves
// saving to the handle.
void TIcon::SetImage(const TIconImage &image, HICON handle) {
  FImages.Images().Clear();
  FShown = 0;
  if (image.HasData()) {
    auto copy = std::make_unique<TIconImage>();
    copy->SetEntryInfo(image.EntryInfo());
    copy->Data = image.Data;
    FImages.Images().Add(std::move(copy));
  }
  FHandle = std::move(handle);
  Changed();
}

// The plain icon reports the system's large-icon size whatever its handle measures; THiResIcon
// reports the measured one.
int TIcon::GetWidth() const { return GetSystemMetrics(SM_CXICON); }
int TIcon::GetHeight() const { return GetSystemMetrics(SM_CYICON); }

void TIcon::Draw(TCanvas &canvas, const TRect &rect) const {
  if (FHandle)
    DrawIconEx(canvas, rect.Left, rect.Top, FHandle, rect.Width(), rect.Height(), 0, nullptr,
               DI_NORMAL);
}

void TIcon::LoadFromFile(const std::string &fileName) {
  TFileStream file(fileName);
  LoadFromStream(file);
}

void TIcon::LoadFromStream(TStream &stream) {
  // Loading into a local keeps the current images and handle untouched until some image has
  // decoded, so a failed load changes nothing.
  TAdvancedIcon loaded;
  if (!loaded.LoadFromStream(stream) || loaded.Images().Count() == 0)
    throw EInvalidGraphic(kIconNotValid);
  // The image nearest the large-icon size, deepest first, that decodes.
  std::vector<std::uint16_t> order(loaded.Images().Count());
  std::iota(order.begin(), order.end(), std::uint16_t{0});
  // Indexes are sorted, not images, and the stable sort keeps file order between equals.
  std::stable_sort(order.begin(), order.end(), [&](std::uint16_t a, std::uint16_t b) {
    return NearerLargeIconSize(*loaded.Images().Get(a), *loaded.Images().Get(b));
  });
  for (std::uint16_t i : order) {
    HICON handle = CreateIconFromResourceEx(loaded.Images().Get(i)->Bytes(), 0, 0);
    if (!handle)
      continue;
    FImages.Images().Clear();
    FImages.Images().SetCapacity(loaded.Images().Count());
    // Always taking slot 0 preserves file order, so i, an index into the file's list, is still
    // right for FShown.
    while (loaded.Images().Count() != 0)
      FImages.Images().Add(loaded.Images().Extract(0));
    FShown = i;
    FHandle = std::move(handle);
    Changed();
    return;
  }
  throw EInvalidGraphic(kIconNotValid);
}

// The result refers either to this icon's own images or to handleIcon, which the caller supplies
// so that the encoded image outlives this call. With neither images nor an encodable handle it
// throws.
const TAdvancedIcon &TIcon::written(TAdvancedIcon &handleIcon) const {
  if (FImages.Images().Count() != 0)
    return FImages;
  auto image = ImageOfHandle(FHandle);
  if (!image)
    throw EInvalidGraphic(kIconNotValid);
  handleIcon.Images().Add(std::move(image));
  return handleIcon;
}

void TIcon::SaveToStream(TByteSink &sink) const {
  TAdvancedIcon handleIcon;
  written(handleIcon).SaveToStream(sink);
}

void TIcon::SaveToFile(const std::string &fileName) const {
  // What is written is settled before the file is touched: an icon with
  // nothing to write makes no file.
  TAdvancedIcon handleIcon;
  written(handleIcon).SaveToFile(fileName);
}

// Lays out an info header, a two-colour table for monochrome icons, the XOR rows and the AND rows.
// A 32 by 32 colour icon takes 40 + 4096 + 128 = 4264 bytes, a monochrome one 40 + 8 + 128 + 128 =
// 304. A null handle or an empty mask gives an empty vector.
std::vector<std::uint8_t> EncodeIconImage(const HICON &icon) {
  std::vector<std::uint8_t> out;
  const TIconData *data = icon.get();
  if (!data || data->Mask.Empty())
    return out;
  const int w = data->IconWidth(), h = data->IconHeight();
  const bool mono = data->Monochrome();
  const std::uint16_t bits = mono ? 1 : 32;
  const std::size_t rows = static_cast<std::size_t>(h);
  const std::size_t xorStride = dib::RowStride(static_cast<std::size_t>(w), bits);
  const std::size_t tableSize = mono ? 2 * dib::kRgbQuadSize : 0;
  const std::size_t header = dib::kInfoHeaderSize;
  out.resize(header + tableSize);
  store32(&out[dib::kBiSize], dib::kInfoHeaderSize);
  store32(&out[dib::kBiWidth], static_cast<std::uint32_t>(w));
  // An icon's header counts the XOR and AND planes together, so 32 rows are stored as 64.
  store32(&out[dib::kBiHeight], static_cast<std::uint32_t>(2 * h));
  store16(&out[dib::kBiPlanes], 1);
  store16(&out[dib::kBiBitCount], bits);
  store32(&out[dib::kBiSizeImage], static_cast<std::uint32_t>(xorStride * rows));
  if (mono) {
    store32(&out[dib::kBiClrUsed], 2);
    store32(&out[header + dib::kRgbQuadSize], 0xFFFFFF);    // black, then white
    // A monochrome mask is two planes high: rows 0 to h - 1 hold the AND bits and the next h rows
    // the XOR bits, hence the start at h.
    appendBitRows(out, data->Mask, h, h, kMaskTransparent); // XOR bits
  } else {
    // Colour icons without alpha get alpha 0 throughout, so the mask
    // decides when the image is read back, exactly as it did here.
    out.resize(header + xorStride * rows);
    // Taken after the resize, which may move the storage.
    std::uint8_t *p = &out[header];
    for (int y = h - 1; y >= 0; --y) {
      const std::uint32_t *src =
          data->Color.Pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
      for (int x = 0; x < w; ++x, p += 4)
        store32(p, data->HasAlpha ? src[x] : (src[x] & 0xFFFFFFu));
    }
  }
  appendBitRows(out, data->Mask, 0, h, kMaskTransparent); // AND mask
  return out;
}

// --- THiResIcon ----------------------------------------------------------------

THiResIcon::THiResIcon()
    : FHeight(GetSystemMetrics(SM_CYICON)), FWidth(GetSystemMetrics(SM_CXICON)) {}

void THiResIcon::Changed() {
  TIcon::Changed();
  FSizeChanged = true;
}

void THiResIcon::UpdateSize() const {
  if (!FSizeChanged)
    return;
  // Cleared before measuring, so a handle that cannot be measured is not tried again at each call;
  // the previous size, at first the system's, then stands.
  FSizeChanged = false;
  ICONINFO info;
  if (!GetIconInfo(Handle(), info))
    return;
  BITMAP bm;
  bool ok = GetObject(info.hbmColor, bm);
  if (!ok)
    ok = GetObject(info.hbmMask, bm); // a monochrome icon has no colour bitmap
  // Released before ok is tested, so the failing path frees them too.
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  if (!ok)
    return;
  // The mask of a monochrome icon is twice as high, so only the width counts.
  FWidth = bm.bmWidth;
  // A monochrome icon 32 wide has a mask 64 high, and this makes it 32 by 32.
  FHeight = bm.bmWidth;
}

int THiResIcon::GetWidth() const {
  UpdateSize();
  return FWidth;
}

int THiResIcon::GetHeight() const {
  UpdateSize();
  return FHeight;
}

void THiResIcon::Draw(TCanvas &canvas, const TRect &rect) const {
  UpdateSize();
  // Only the rectangle's corner is used: the icon is drawn at its measured size, where TIcon::Draw
  // stretches it to the rectangle.
  DrawIconEx(canvas, rect.Left, rect.Top, Handle(), FWidth, FHeight, 0, nullptr, DI_NORMAL);
}

std::unique_ptr<TIconImage> ImageOfHandle(const HICON &icon) {
  std::vector<std::uint8_t> bytes = EncodeIconImage(icon);
  // A null handle encodes to nothing and stops here, so the dereference below needs no test of its
  // own. The upper limit is what the 32-bit BytesInRes can hold.
  if (bytes.empty() || bytes.size() > UINT32_MAX)
    return nullptr;
  const TIconData &data = *icon.get();
  TIconEntryInfo entry{};
  // The entry's side is one byte, so 256 and more are stored as 0; the real size stays in the
  // bitmap header.
  entry.Width = TIconImage::EntrySide(static_cast<std::uint32_t>(data.IconWidth()));
  entry.Height = TIconImage::EntrySide(static_cast<std::uint32_t>(data.IconHeight()));
  entry.Planes = 1;
  entry.ColorCount = data.Monochrome() ? 2 : 0;
  entry.BitCount = data.Monochrome() ? 1 : 32;
  // Must be read before the bytes are moved into the image below.
  entry.BytesInRes = static_cast<std::uint32_t>(bytes.size());
  auto image = std::make_unique<TIconImage>();
  image->SetEntryInfo(entry);
  image->Data = std::move(bytes);
  return image;
}

} // namespace tn
