#include "imaging/pngcodec.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <csetjmp>
#include <cstring>

#include "imaging/commonpng.h"
#include "io/bytereader.h"
#include "io/scopeguard.h"

// libpng reports errors by longjmp. Every function below that sets a jump
// point keeps only trivially destructible locals after it, so a jump never
// skips a destructor; buffers are made between the libpng calls, outside
// them.

namespace tn {

namespace {

struct ReadSource {
  const std::uint8_t *data;
  std::size_t size;
  std::size_t pos;
  png_uint_32 height = 0; // known once the header is read
  bool interlaced = false;
  std::size_t afterRows = 0; // bytes asked for once every row was decoded
  bool rowsComplete = false;
};

// Once every row the header asks for is decoded, libpng goes on inflating
// whatever data follows, to the end of the stream, only to check it: a
// small file can inflate to gigabytes that way. The end of the stream and
// the chunk's CRC take a few bytes; past this many the data is plainly more
// than the image needs, and reading stops with the image complete.
constexpr std::size_t kMaxBytesAfterRows = 1024;

bool allRowsRead(png_structp png, const ReadSource &src) {
  if (src.height == 0)
    return false;
  if (src.interlaced)
    return png_get_current_pass_number(png) >= 7;
  return png_get_current_row_number(png) >= src.height;
}

void readFromSource(png_structp png, png_bytep out, png_size_t count) {
  auto *src = static_cast<ReadSource *>(png_get_io_ptr(png));
  if (allRowsRead(png, *src)) {
    src->afterRows += count;
    if (src->afterRows > kMaxBytesAfterRows) {
      src->rowsComplete = true;
      png_error(png, "more data than the image needs");
    }
  }
  if (src->pos > src->size || count > src->size - src->pos)
    png_error(png, "read past the image bytes");
  std::memcpy(out, src->data + src->pos, count);
  src->pos += count;
}

[[noreturn]] void failQuietly(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void warnQuietly(png_structp, png_const_charp) {}

// Reads the header and sets the transforms that give 8-bit BGRA rows.
bool readHeader(png_structp png, png_infop info, int maxSide, png_uint_32 &width,
                png_uint_32 &height) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_user_limits(png, static_cast<png_uint_32>(maxSide), static_cast<png_uint_32>(maxSide));
  png_set_chunk_malloc_max(png, kPngMaxChunkBytes);
  png_read_info(png, info);
  int bitDepth = 0, colorType = 0, interlace = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
  if (width == 0 || height == 0 || width > static_cast<png_uint_32>(maxSide) ||
      height > static_cast<png_uint_32>(maxSide))
    return false;
  png_set_expand(png); // palette, low-depth grey and tRNS
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS))
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  return png_get_rowbytes(png, info) == static_cast<png_size_t>(width) * 4;
}

bool readRows(png_structp png, png_bytepp rows, const ReadSource &src) {
  if (setjmp(png_jmpbuf(png)))
    return src.rowsComplete; // stopped on purpose once every row was in
  png_read_image(png, rows);
  return true;
}

void appendToVector(png_structp png, png_bytep data, png_size_t count) {
  auto *out = static_cast<std::vector<std::uint8_t> *>(png_get_io_ptr(png));
  // Growing here could throw through libpng; the caller reserved enough.
  if (count > out->capacity() - out->size())
    png_error(png, "output buffer full");
  out->insert(out->end(), data, data + count);
}
void flushNothing(png_structp) {}

bool writeImage(png_structp png, png_infop info, const TBitmapData &image, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png)))
    return false;
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.Width),
               static_cast<png_uint_32>(image.Height), 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

} // namespace

bool IsPngImage(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kPngSignature.size() &&
         std::equal(kPngSignature.begin(), kPngSignature.end(), bytes.begin());
}

bool PngChunksSound(std::span<const std::uint8_t> bytes) {
  if (!IsPngImage(bytes))
    return false;
  const ByteReader reader(bytes);
  // Length, type, data, CRC over type and data.
  constexpr std::size_t kChunkFrame = 12;
  std::size_t at = kPngSignature.size();
  for (bool first = true;; first = false) {
    if (!reader.has(at, kChunkFrame))
      return false;
    const std::uint32_t length = ByteReader::load32be(&bytes[at]);
    // A chunk's length is at most 2^31 - 1 (PNG's own limit).
    if (length > 0x7FFFFFFFu || !reader.has(at + 8, std::size_t{length} + 4))
      return false;
    const auto typed = reader.slice(at + 4, 4 + std::size_t{length});
    const bool ihdr = std::memcmp(typed.data(), "IHDR", 4) == 0;
    if (first != ihdr || (ihdr && length != 13))
      return false;
    const std::uint32_t crc = ByteReader::load32be(&bytes[at + 8 + length]);
    if (crc != ::crc32(::crc32(0, nullptr, 0), typed.data(), static_cast<uInt>(typed.size())))
      return false;
    if (std::memcmp(typed.data(), "IEND", 4) == 0)
      return true;
    at += kChunkFrame + length;
  }
}

bool DecodePng(std::span<const std::uint8_t> bytes, int maxSide, TBitmapData &out) {
  return DecodeCommonPng(bytes, maxSide, out) || DecodePngWithLibpng(bytes, maxSide, out);
}

bool DecodePngWithLibpng(std::span<const std::uint8_t> bytes, int maxSide, TBitmapData &out) {
  // Signature, IHDR length and type, width, height: refuse a huge stated
  // size before libpng or we allocate anything.
  if (bytes.size() < 33 || !IsPngImage(bytes) || std::memcmp(&bytes[kPngIhdrType], "IHDR", 4) != 0)
    return false;
  std::uint32_t statedW = ByteReader::load32be(&bytes[kPngWidth]);
  std::uint32_t statedH = ByteReader::load32be(&bytes[kPngHeight]);
  if (statedW == 0 || statedH == 0 || statedW > static_cast<std::uint32_t>(maxSide) ||
      statedH > static_cast<std::uint32_t>(maxSide))
    return false;

  png_structp png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, failQuietly, warnQuietly);
  if (!png)
    return false;
  png_infop info = nullptr;
  const ScopeGuard release([&] { png_destroy_read_struct(&png, info ? &info : nullptr, nullptr); });
  info = png_create_info_struct(png);
  if (!info)
    return false;
  ReadSource source{bytes.data(), bytes.size(), 0};
  png_set_read_fn(png, &source, readFromSource);

  png_uint_32 width = 0, height = 0;
  if (!readHeader(png, info, maxSide, width, height))
    return false;
  source.height = height;
  source.interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;

  TBitmapData image;
  image.Width = static_cast<int>(width);
  image.Height = static_cast<int>(height);
  image.Pixels.resize(static_cast<std::size_t>(width) * height);
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y)
    rows[y] =
        reinterpret_cast<png_bytep>(image.Pixels.data() + static_cast<std::size_t>(y) * width);
  if (!readRows(png, rows.data(), source))
    return false;
  // BGRA bytes are 0xAARRGGBB words on a little-endian machine; elsewhere
  // put them together by hand.
  if constexpr (std::endian::native != std::endian::little) {
    for (auto &px : image.Pixels) {
      const auto *b = reinterpret_cast<const std::uint8_t *>(&px);
      px = ByteReader::load32(b);
    }
  }
  out = std::move(image);
  return true;
}

std::vector<std::uint8_t> EncodePng(const TBitmapData &image, TPngEncoding encoding) {
  std::vector<std::uint8_t> out;
  if (image.Empty())
    return out;
  if (encoding == TPngEncoding::Fast)
    return EncodeFastPng(image);
  // RGBA bytes, one row after another.
  std::vector<std::uint8_t> rgba(image.Pixels.size() * 4);
  for (std::size_t i = 0; i < image.Pixels.size(); ++i) {
    std::uint32_t px = image.Pixels[i];
    rgba[4 * i + 0] = static_cast<std::uint8_t>(px >> 16);
    rgba[4 * i + 1] = static_cast<std::uint8_t>(px >> 8);
    rgba[4 * i + 2] = static_cast<std::uint8_t>(px);
    rgba[4 * i + 3] = static_cast<std::uint8_t>(px >> 24);
  }
  std::vector<png_bytep> rows(static_cast<std::size_t>(image.Height));
  for (int y = 0; y < image.Height; ++y)
    rows[static_cast<std::size_t>(y)] =
        rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.Width) * 4;

  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, failQuietly, warnQuietly);
  if (!png)
    throw std::bad_alloc();
  png_infop info = nullptr;
  const ScopeGuard release([&] { png_destroy_write_struct(&png, info ? &info : nullptr); });
  info = png_create_info_struct(png);
  if (!info)
    throw std::bad_alloc();
  // Reserve first so the write callback does not throw through libpng.
  out.reserve(rgba.size() + rgba.size() / 8 + 1024);
  png_set_write_fn(png, &out, appendToVector, flushNothing);
  if (!writeImage(png, info, image, rows.data()))
    throw std::bad_alloc();
  return out;
}

} // namespace tn
