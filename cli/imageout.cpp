/*
 * Reads the format and colour options and turns one icon image into the bytes of a whole file. The
 * ImageFormat that ParseImageFormat gives picks both the extension and the encoder, while the
 * colour matters for BMP alone.
 */
#include "cli/cli.h"
#include "iconmodel/hiresicon.h"
#include "iconmodel/i2bconvert.h"
#include "imaging/pngcodec.h"
#include "io/text.h"

namespace tn::cli {

std::optional<ImageFormat> ParseImageFormat(const std::string &text) {
  const std::string lower = AsciiLowerCase(text);
  if (lower == "png")
    return ImageFormat::Png;
  if (lower == "bmp")
    return ImageFormat::Bmp;
  if (lower == "ico")
    return ImageFormat::Ico;
  return std::nullopt;
}

const char *FormatExtension(ImageFormat format) {
  switch (format) {
  case ImageFormat::Png:
    return ".png";
  case ImageFormat::Bmp:
    return ".bmp";
  case ImageFormat::Ico:
    break;
  }
  return ".ico";
}

std::uint32_t ParseColour(const std::string &text) {
  std::string hex = text;
  if (!hex.empty() && hex[0] == '#')
    hex.erase(0, 1);
  // The digits are checked first because stoul would take a sign, leading blanks or "0x", and
  // would stop quietly at the first bad character.
  if (hex.size() != 6 || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw UsageError("--colour must be #RRGGBB: " + text);
  // Red ends up highest: "#FF8000" gives 0xFF8000. Six digits always fit.
  return static_cast<std::uint32_t>(std::stoul(hex, nullptr, 16));
}

std::vector<std::uint8_t> EncodeImage(const TIconImage &image, ImageFormat format,
                                      std::uint32_t colour) {
  switch (format) {
  case ImageFormat::Png: {
    // A PNG image is already the file: its bytes stay exactly as they are,
    // once every chunk is whole and the picture decodes, as any other path
    // would decode it.
    if (image.Format() == TImageFormat::Png) {
      const auto bytes = image.Bytes();
      if (!PngChunksSound(bytes))
        throw EInvalidGraphic("Icon image is not valid");
      // The pixels are dropped: the call is made for the error it raises when the picture does not
      // decode.
      ImageToRgba(image);
      return {bytes.begin(), bytes.end()};
    }
    return EncodeImageAsPng(image);
  }
  case ImageFormat::Bmp:
    return EncodeImageAsBitmap(image, colour);
  case ImageFormat::Ico:
    break;
  }
  TMemorySink stream;
  image.CreateIcon()->SaveToStream(stream);
  return stream.TakeBytes();
}

} // namespace tn::cli
