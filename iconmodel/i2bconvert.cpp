/*
 * Turns icons into flat pictures along two paths. For a bitmap, the image's icon object is drawn
 * on a canvas, its transparent pixels are painted over with a colour, and the canvas is read back
 * into 24-bit .bmp bytes. For a PNG, the pixels are taken as 0xAARRGGBB values, straight from PNG
 * data or through a handle, and keep their transparency. The save functions build all the bytes
 * before they write, so a failed conversion touches no file.
 */
#include "iconmodel/i2bconvert.h"

#include "imaging/dibformat.h"
#include "imaging/pngcodec.h"
#include "io/bytereader.h"
#include "io/savefile.h"
#include "io/scopeguard.h"
#include "io/streams.h"

namespace tn {

// The icon is drawn first and the colour laid over it afterwards, so transparent pixels end up in
// color whatever the canvas held before.
void IconToBitmap(const TIcon &icon, TColor color, TBitmap &bitmap) {
  ICONINFO info;
  if (!GetIconInfo(icon.Handle(), info))
    return; // no handle, no mask: the bitmap stays as it was
  HBITMAP mask = info.hbmMask;
  // The mask is released on every path out of the conversion.
  const ScopeGuard release([&mask] { DeleteObject(mask); });
  DeleteObject(info.hbmMask);
  DeleteObject(info.hbmColor);
  BITMAP bm;
  if (!GetObject(mask, bm))
    return;
  const int w = bm.bmWidth, h = bm.bmHeight;
  bitmap.SetWidth(w);
  bitmap.SetHeight(h + 1);
  TCanvas &canvas = bitmap.Canvas();
  icon.Draw(canvas, TRect{0, 0, w, h});
  canvas.PenColor = color;
  // Each run of transparent pixels is painted from its start (the pen is
  // moved there) to the next opaque pixel or the row's end.
  for (int y = 0; y < h; ++y) {
    // The mask row is read as runs. For white, white, black, white the pen moves to 0, draws to 2,
    // moves to 3 and, after the loop, draws to 4; a line leaves out its end point, so pixel 2
    // stays. Starting at x = 0 gives a row that begins opaque a line of no length instead of one
    // coming from the row above.
    canvas.MoveTo(0, y);
    TColor prev = 255; // neither black nor white
    for (int x = 0; x < w; ++x) {
      TColor c = GetPixel(mask, x, y);
      if (c != prev) {
        prev = c;
        if (c == clWhite)
          canvas.MoveTo(x, y);
        else
          canvas.LineTo(x, y);
      }
    }
    if (prev == clWhite)
      canvas.LineTo(w, y);
  }
  // The icon fills rows 0 to h - 1, so the extra row is y = h.
  canvas.MoveTo(0, h);
  canvas.LineTo(w, h);
}

std::vector<std::uint8_t> EncodeBitmap24(const TBitmap &bitmap) {
  // The file header, a 40-byte info header, then the rows.
  const int w = bitmap.Width(), h = bitmap.Height();
  // A row of 5 pixels takes 15 bytes and gets a stride of 16. The buffer starts out zeroed and the
  // loop writes only pixel bytes, so the padding stays 0.
  const std::size_t stride = dib::RowStride(static_cast<std::size_t>(w), 24);
  const std::size_t pixelBytes = stride * static_cast<std::size_t>(h);
  constexpr std::size_t info = dib::kFileHeaderSize;
  constexpr std::size_t pixels = info + dib::kInfoHeaderSize;
  std::vector<std::uint8_t> out(pixels + pixelBytes, 0);
  store16(&out[dib::kBfType], dib::kFileType);
  store32(&out[dib::kBfSize], static_cast<std::uint32_t>(out.size()));
  store32(&out[dib::kBfOffBits], pixels);
  store32(&out[info + dib::kBiSize], dib::kInfoHeaderSize);
  store32(&out[info + dib::kBiWidth], static_cast<std::uint32_t>(w));
  store32(&out[info + dib::kBiHeight], static_cast<std::uint32_t>(h));
  store16(&out[info + dib::kBiPlanes], 1);
  store16(&out[info + dib::kBiBitCount], 24);
  store32(&out[info + dib::kBiSizeImage], static_cast<std::uint32_t>(pixelBytes));
  const TCanvas &canvas = bitmap.Canvas();
  for (int y = 0; y < h; ++y) {
    // The top row goes last: with h = 3, row y = 0 starts 2 * stride after the headers.
    std::uint8_t *row = &out[pixels + static_cast<std::size_t>(h - 1 - y) * stride];
    for (int x = 0; x < w; ++x) {
      const std::uint32_t px = canvas.Pixel(x, y);
      row[3 * x + 0] = static_cast<std::uint8_t>(px);
      row[3 * x + 1] = static_cast<std::uint8_t>(px >> 8);
      row[3 * x + 2] = static_cast<std::uint8_t>(px >> 16);
    }
  }
  return out;
}

void SaveBitmapToFile(const TBitmap &bitmap, const std::string &fileName) {
  if (bitmap.Empty())
    throw EInvalidGraphic("Bitmap image is not valid");
  WriteFileAtomic(fileName, EncodeBitmap24(bitmap));
}

TBitmapData IconToRgba(const HICON &icon) {
  TBitmapData out;
  const TIconData *data = icon.get();
  if (!data || data->Mask.Empty())
    return out;
  const int w = data->IconWidth(), h = data->IconHeight();
  out.Width = w;
  out.Height = h;
  out.Pixels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  const std::size_t n = out.Pixels.size();
  for (std::size_t i = 0; i < n; ++i) {
    const bool transparent = data->Mask.Pixels[i] == kMaskTransparent;
    // Alpha, when the icon has it, decides alone and the mask is ignored. A monochrome icon's mask
    // holds two pictures of n pixels each, first transparency, then black or white: at 32 x 32, n
    // is 1024 and pixel 5 takes its colour from entry 1029.
    if (data->HasAlpha)
      out.Pixels[i] = (data->Color.Pixels[i] >> 24) == 0 ? 0 : data->Color.Pixels[i];
    else if (transparent)
      out.Pixels[i] = 0;
    else if (data->Monochrome())
      out.Pixels[i] = data->Mask.Pixels[n + i] == kMaskTransparent ? 0xFFFFFFFFu : 0xFF000000u;
    else
      out.Pixels[i] = OpaquePixel(data->Color.Pixels[i]);
  }
  return out;
}

TBitmapData ImageToRgba(const TIconImage &image) {
  // A PNG's pixels are the handle's picture with the clear ones made 0: got
  // straight, without the handle's mask and the copy out of it.
  if (image.HasData() && IsPngImage(image.Bytes())) {
    TBitmapData pixels;
    if (!DecodePng(image.Bytes(), kMaxIconSide, pixels))
      throw EInvalidGraphic("Icon image is not valid");
    for (std::uint32_t &px : pixels.Pixels)
      if ((px >> 24) == 0)
        px = 0;
    return pixels;
  }
  // The bytes are decoded afresh here, without the handle the image may already keep. An image
  // without data leaves this handle empty and so ends in the same error as bytes that do not
  // decode.
  HICON handle;
  if (image.HasData())
    handle = CreateIconFromResourceEx(image.Bytes(), 0, 0);
  TBitmapData pixels = IconToRgba(handle);
  if (pixels.Empty())
    throw EInvalidGraphic("Icon image is not valid");
  return pixels;
}

std::vector<std::uint8_t> EncodeImageAsPng(const TIconImage &image) {
  return EncodePng(ImageToRgba(image));
}

void SaveImageAsPng(const TIconImage &image, const std::string &fileName) {
  WriteFileAtomic(fileName, EncodeImageAsPng(image));
}

std::vector<std::uint8_t> EncodeImageAsBitmap(const TIconImage &image, TColor color) {
  std::unique_ptr<THiResIcon> icon = image.CreateIcon();
  // Without a handle there is no mask to paint from.
  if (!icon->Handle())
    throw EInvalidGraphic("Icon image is not valid");
  TBitmap bitmap;
  IconToBitmap(*icon, color, bitmap);
  if (bitmap.Empty())
    throw EInvalidGraphic("Bitmap image is not valid");
  return EncodeBitmap24(bitmap);
}

void SaveImageAsBitmap(const TIconImage &image, TColor color, const std::string &fileName) {
  WriteFileAtomic(fileName, EncodeImageAsBitmap(image, color));
}

} // namespace tn
