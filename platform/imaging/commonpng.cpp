#include "imaging/commonpng.h"

#include <libdeflate.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "imaging/pngcodec.h"
#include "io/bytereader.h"

namespace tn {

namespace {

// Length, type, data, CRC over type and data.
constexpr std::size_t kChunkFrame = 12;
// libpng keeps at most 1,000 ancillary chunks; far fewer are left to it.
constexpr int kMaxChunksBeforeData = 64;
// What is written goes into data chunks of at most 1 MiB each.
constexpr std::size_t kDataChunkBytes = 1u << 20;

enum Filter : std::uint8_t { kNone, kSub, kUp, kAverage, kPaeth };

bool isLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool chunkCrcRight(std::span<const std::uint8_t> bytes, std::size_t at, std::uint32_t length) {
  const std::uint32_t stored = ByteReader::load32be(&bytes[at + 8 + length]);
  return libdeflate_crc32(0, &bytes[at + 4], std::size_t{length} + 4) == stored;
}

struct FreeDecompressor {
  void operator()(libdeflate_decompressor *d) const { libdeflate_free_decompressor(d); }
};

libdeflate_decompressor *decompressor() {
  thread_local std::unique_ptr<libdeflate_decompressor, FreeDecompressor> d(
      libdeflate_alloc_decompressor());
  if (!d)
    throw std::bad_alloc();
  return d.get();
}

std::uint8_t paethPredictor(int a, int b, int c) {
  const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
  if (pa <= pb && pa <= pc)
    return static_cast<std::uint8_t>(a);
  return static_cast<std::uint8_t>(pb <= pc ? b : c);
}

// Undoes one row's filter in place; prev is the row above, unfiltered
// (zeros above the first).
void unfilterScalar(std::uint8_t filter, std::uint8_t *row, const std::uint8_t *prev, std::size_t n,
                    std::size_t bpp) {
  switch (filter) {
  case kSub:
    for (std::size_t i = bpp; i < n; ++i)
      row[i] = static_cast<std::uint8_t>(row[i] + row[i - bpp]);
    break;
  case kAverage:
    for (std::size_t i = 0; i < n; ++i) {
      const int left = i >= bpp ? row[i - bpp] : 0;
      row[i] = static_cast<std::uint8_t>(row[i] + ((left + prev[i]) >> 1));
    }
    break;
  case kPaeth:
    for (std::size_t i = 0; i < n; ++i) {
      const int left = i >= bpp ? row[i - bpp] : 0, upLeft = i >= bpp ? prev[i - bpp] : 0;
      row[i] = static_cast<std::uint8_t>(row[i] + paethPredictor(left, prev[i], upLeft));
    }
    break;
  default:
    break;
  }
}

#if defined(__SSE2__)
// Four-byte pixels, one at a time in 16-bit lanes: each depends on the one
// to its left, so the work is across the channels.
__m128i load4(const std::uint8_t *p) {
  std::int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), _mm_setzero_si128());
}
void store4(std::uint8_t *p, __m128i v) {
  const std::int32_t w = _mm_cvtsi128_si32(_mm_packus_epi16(v, v));
  std::memcpy(p, &w, 4);
}

void unfilter4(std::uint8_t filter, std::uint8_t *row, const std::uint8_t *prev, std::size_t n) {
  const __m128i bytes = _mm_set1_epi16(0xFF);
  __m128i a = _mm_setzero_si128(); // left
  __m128i c = _mm_setzero_si128(); // above left
  switch (filter) {
  case kSub:
    for (std::size_t i = 0; i < n; i += 4) {
      a = _mm_and_si128(_mm_add_epi16(a, load4(row + i)), bytes);
      store4(row + i, a);
    }
    break;
  case kAverage:
    for (std::size_t i = 0; i < n; i += 4) {
      const __m128i mean = _mm_srli_epi16(_mm_add_epi16(a, load4(prev + i)), 1);
      a = _mm_and_si128(_mm_add_epi16(mean, load4(row + i)), bytes);
      store4(row + i, a);
    }
    break;
  case kPaeth: {
    // With s = b - c fixed by the row above, the predictor is a where
    // a >= b or a <= 3c - 2b, else b where 2a >= 3c - b, else c; for s < 0
    // every comparison turns round, which flipping the bits of both sides
    // does. So only a few steps wait for the pixel to the left.
    for (std::size_t i = 0; i < n; i += 4) {
      const __m128i b = load4(prev + i);
      const __m128i turn = _mm_srai_epi16(_mm_sub_epi16(b, c), 15);
      const __m128i c3 = _mm_add_epi16(_mm_add_epi16(c, c), c);
      const __m128i bFlipped = _mm_xor_si128(b, turn);
      const __m128i aBelow = _mm_xor_si128(_mm_sub_epi16(_mm_sub_epi16(c3, b), b), turn);
      const __m128i bBelow = _mm_xor_si128(_mm_sub_epi16(c3, b), turn);
      const __m128i bOrC = _mm_xor_si128(b, c);
      const __m128i aFlipped = _mm_xor_si128(a, turn);
      const __m128i twoAFlipped = _mm_xor_si128(_mm_add_epi16(a, a), turn);
      const __m128i notA =
          _mm_and_si128(_mm_cmpgt_epi16(bFlipped, aFlipped), _mm_cmpgt_epi16(aFlipped, aBelow));
      const __m128i notB = _mm_cmpgt_epi16(bBelow, twoAFlipped);
      const __m128i bc = _mm_xor_si128(b, _mm_and_si128(bOrC, notB));
      const __m128i nearest = _mm_or_si128(_mm_andnot_si128(notA, a), _mm_and_si128(bc, notA));
      a = _mm_and_si128(_mm_add_epi16(nearest, load4(row + i)), bytes);
      store4(row + i, a);
      c = b;
    }
    break;
  }
  default:
    break;
  }
}
#endif

void unfilter(std::uint8_t filter, std::uint8_t *row, const std::uint8_t *prev, std::size_t n,
              std::size_t bpp) {
  if (filter == kUp) {
    for (std::size_t i = 0; i < n; ++i)
      row[i] = static_cast<std::uint8_t>(row[i] + prev[i]);
    return;
  }
#if defined(__SSE2__)
  if (bpp == 4) {
    unfilter4(filter, row, prev, n);
    return;
  }
#endif
  unfilterScalar(filter, row, prev, n, bpp);
}

// The image data as one span: the data chunk itself when there is one,
// else the chunks' data put together in `joined`.
struct ImageData {
  std::span<const std::uint8_t> Stream;
  std::vector<std::uint8_t> Joined;
};

// Walks the chunks after IHDR to the image data, checking what libpng
// would check on the way. False for anything it might read otherwise.
bool findImageData(std::span<const std::uint8_t> bytes, std::size_t stride, std::size_t rawSize,
                   ImageData &data) {
  const ByteReader reader(bytes);
  std::size_t at = kPngSignature.size() + kChunkFrame + 13;
  for (int chunks = 0;; ++chunks) {
    if (chunks > kMaxChunksBeforeData || !reader.has(at, kChunkFrame))
      return false;
    const std::uint32_t length = ByteReader::load32be(&bytes[at]);
    const std::uint8_t *type = &bytes[at + 4];
    if (!reader.has(at + kChunkFrame, length) ||
        !(isLetter(type[0]) && isLetter(type[1]) && isLetter(type[2]) && isLetter(type[3])))
      return false;
    if (std::memcmp(type, "IDAT", 4) == 0)
      break;
    // A critical chunk here (PLTE, IEND, another IHDR, an unknown one) and
    // transparency are libpng's to judge.
    const bool critical = (type[0] & 0x20) == 0;
    if (critical || length > kPngMaxChunkBytes || std::memcmp(type, "tRNS", 4) == 0)
      return false;
    at += kChunkFrame + length;
  }
  // The data chunks in a row, each within libpng's limit (the rows
  // unpacked and what deflate may add to them) and with its CRC right.
  const std::size_t rowFactor = std::min<std::size_t>(stride + 1, 32566);
  const std::size_t limit = rawSize + 6 + 5 * (rawSize / rowFactor + 1);
  std::size_t first = at, count = 0, total = 0;
  while (reader.has(at, kChunkFrame) && std::memcmp(&bytes[at + 4], "IDAT", 4) == 0) {
    const std::uint32_t length = ByteReader::load32be(&bytes[at]);
    if (length > limit || !reader.has(at + kChunkFrame, length) ||
        !chunkCrcRight(bytes, at, length))
      return false;
    total += length;
    ++count;
    at += kChunkFrame + length;
  }
  if (count == 1) {
    data.Stream = reader.slice(first + 8, total);
    return true;
  }
  data.Joined.reserve(total);
  for (at = first; count > 0; --count) {
    const std::uint32_t length = ByteReader::load32be(&bytes[at]);
    const auto part = reader.slice(at + 8, length);
    data.Joined.insert(data.Joined.end(), part.begin(), part.end());
    at += kChunkFrame + length;
  }
  data.Stream = data.Joined;
  return true;
}

} // namespace

bool DecodeCommonPng(std::span<const std::uint8_t> bytes, int maxSide, TBitmapData &out) {
  const ByteReader reader(bytes);
  // Signature, then IHDR: length 13, type, data, CRC.
  constexpr std::size_t kIhdr = kPngSignature.size();
  if (!reader.has(0, kIhdr + kChunkFrame + 13) || !IsPngImage(bytes) ||
      ByteReader::load32be(&bytes[kIhdr]) != 13 ||
      std::memcmp(&bytes[kPngIhdrType], "IHDR", 4) != 0 || !chunkCrcRight(bytes, kIhdr, 13))
    return false;
  const std::uint8_t *ihdr = &bytes[kPngWidth];
  const std::uint32_t width = ByteReader::load32be(ihdr);
  const std::uint32_t height = ByteReader::load32be(ihdr + 4);
  const std::uint8_t depth = ihdr[8], colour = ihdr[9];
  if (width == 0 || height == 0 || maxSide <= 0 || width > static_cast<std::uint32_t>(maxSide) ||
      height > static_cast<std::uint32_t>(maxSide) || depth != 8 || (colour != 6 && colour != 2) ||
      ihdr[10] != 0 || ihdr[11] != 0 || ihdr[12] != 0)
    return false;
  const bool hasAlpha = colour == 6;
  const std::size_t bpp = hasAlpha ? 4 : 3;
  const std::size_t stride = std::size_t{width} * bpp;
  const std::size_t rawSize = std::size_t{height} * (stride + 1);

  ImageData data;
  if (!findImageData(bytes, stride, rawSize, data))
    return false;
  // zlib keeps the history the stream's header states where libdeflate
  // always keeps 32 KB; the two agree on every stream when the header
  // states 32 KB or no less than the rows (libpng states the least window
  // that holds them).
  if (data.Stream.empty() || (data.Stream[0] & 0x0F) != 8)
    return false;
  const int windowLog = (data.Stream[0] >> 4) + 8;
  if (windowLog > 15 || windowLog < 9 ||
      (windowLog < 15 && rawSize > (std::size_t{1} << windowLog)))
    return false;
  // The rows are unpacked into the end of the pixels' own buffer and each
  // is turned into pixels once the row below it is unfiltered: a pixel's
  // word never lies past the bytes it comes from, so nothing is overwritten
  // before it is read, and no second image-sized buffer is touched.
  const std::size_t pixelCount = std::size_t{width} * height;
  const std::size_t words = std::max(pixelCount, (rawSize + 3) / 4);
  TBitmapData image;
  image.Width = static_cast<int>(width);
  image.Height = static_cast<int>(height);
  image.Pixels.resize(words);
  auto *base = reinterpret_cast<std::uint8_t *>(image.Pixels.data());
  std::uint8_t *raw = base + words * 4 - rawSize;
  std::size_t inflated = 0;
  if (libdeflate_zlib_decompress_ex(decompressor(), data.Stream.data(), data.Stream.size(), raw,
                                    rawSize, nullptr, &inflated) != LIBDEFLATE_SUCCESS ||
      inflated != rawSize)
    return false;
  for (std::size_t y = 0; y < height; ++y)
    if (raw[y * (stride + 1)] > kPaeth)
      return false;

  auto toPixels = [&](std::size_t y) {
    const std::uint8_t *p = raw + y * (stride + 1) + 1;
    std::uint8_t *dst = base + y * width * 4;
    std::size_t x = 0;
#if defined(__SSE2__)
    // Four RGBA pixels at a time, red and blue swapped; each block is read
    // before it is written, and the words lie before their bytes.
    if (hasAlpha) {
      const __m128i greenAlpha = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
      const __m128i low = _mm_set1_epi32(0xFF);
      for (; x + 4 <= width; x += 4, p += 16, dst += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        const __m128i swapped = _mm_or_si128(
            _mm_and_si128(v, greenAlpha), _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low),
                                                       _mm_slli_epi32(_mm_and_si128(v, low), 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), swapped);
      }
    }
#endif
    for (; x < width; ++x, p += bpp, dst += 4) {
      const std::uint32_t px = (hasAlpha ? std::uint32_t{p[3]} << 24 : 0xFF000000u) |
                               std::uint32_t{p[0]} << 16 | std::uint32_t{p[1]} << 8 | p[2];
      std::memcpy(dst, &px, 4);
    }
  };
  const std::vector<std::uint8_t> zeros(stride);
  const std::uint8_t *prev = zeros.data();
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t *row = raw + y * (stride + 1);
    unfilter(row[0], row + 1, prev, stride, bpp);
    prev = row + 1;
    if (y > 0)
      toPixels(y - 1);
  }
  toPixels(height - 1);
  image.Pixels.resize(pixelCount);
  out = std::move(image);
  return true;
}

namespace {

struct FreeCompressor {
  void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
};

void appendChunk(std::vector<std::uint8_t> &out, const char *type,
                 std::span<const std::uint8_t> data) {
  const auto length = static_cast<std::uint32_t>(data.size());
  const std::size_t at = out.size();
  out.resize(at + kChunkFrame + data.size());
  std::uint8_t *p = out.data() + at;
  for (int i = 0; i < 4; ++i)
    p[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
  std::memcpy(p + 4, type, 4);
  if (!data.empty())
    std::memcpy(p + 8, data.data(), data.size());
  const std::uint32_t crc = libdeflate_crc32(0, p + 4, data.size() + 4);
  for (int i = 0; i < 4; ++i)
    p[8 + data.size() + static_cast<std::size_t>(i)] =
        static_cast<std::uint8_t>(crc >> (24 - 8 * i));
}

} // namespace

std::vector<std::uint8_t> EncodeFastPng(const TBitmapData &image) {
  std::vector<std::uint8_t> out;
  if (image.Empty())
    return out;
  const auto width = static_cast<std::size_t>(image.Width);
  const auto height = static_cast<std::size_t>(image.Height);
  const std::size_t stride = width * 4;
  // The compressor first: its tables then take memory the caller has just
  // freed rather than pages the process never touched.
  const std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(
      libdeflate_alloc_compressor(1));
  if (!compressor)
    throw std::bad_alloc();
  // The rows as RGBA bytes, and filtered, each after its filter type.
  std::vector<std::uint8_t> rgba(stride * 2);
  const std::size_t filteredSize = height * (stride + 1);
  const auto filtered = std::make_unique_for_overwrite<std::uint8_t[]>(filteredSize);
  std::uint8_t *prev = rgba.data() + stride; // zeros above the first row
  std::uint8_t *cur = rgba.data();
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint32_t *px = image.Pixels.data() + y * width;
    for (std::size_t x = 0; x < width; ++x) {
      cur[4 * x + 0] = static_cast<std::uint8_t>(px[x] >> 16);
      cur[4 * x + 1] = static_cast<std::uint8_t>(px[x] >> 8);
      cur[4 * x + 2] = static_cast<std::uint8_t>(px[x]);
      cur[4 * x + 3] = static_cast<std::uint8_t>(px[x] >> 24);
    }
    std::uint8_t *dst = filtered.get() + y * (stride + 1);
    dst[0] = kPaeth;
    for (std::size_t i = 0; i < stride; ++i) {
      const int left = i >= 4 ? cur[i - 4] : 0, upLeft = i >= 4 ? prev[i - 4] : 0;
      dst[1 + i] = static_cast<std::uint8_t>(cur[i] - paethPredictor(left, prev[i], upLeft));
    }
    std::swap(prev, cur);
  }

  // Only the pages the stream fills are touched.
  const std::size_t bound = libdeflate_zlib_compress_bound(compressor.get(), filteredSize);
  const auto packedBytes = std::make_unique_for_overwrite<std::uint8_t[]>(bound);
  const std::size_t packedSize = libdeflate_zlib_compress(compressor.get(), filtered.get(),
                                                          filteredSize, packedBytes.get(), bound);
  if (packedSize == 0)
    throw std::bad_alloc(); // the bound is always enough
  const std::span<const std::uint8_t> packed(packedBytes.get(), packedSize);

  std::array<std::uint8_t, 13> ihdr{};
  for (int i = 0; i < 4; ++i) {
    ihdr[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    ihdr[static_cast<std::size_t>(4 + i)] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  ihdr[8] = 8; // bits per sample
  ihdr[9] = 6; // RGBA
  out.reserve(kPngSignature.size() + 3 * kChunkFrame + ihdr.size() + packed.size() +
              packed.size() / kDataChunkBytes * kChunkFrame);
  out.assign(kPngSignature.begin(), kPngSignature.end());
  appendChunk(out, "IHDR", ihdr);
  for (std::size_t at = 0; at < packed.size(); at += kDataChunkBytes)
    appendChunk(out, "IDAT",
                packed.subspan(at, std::min<std::size_t>(kDataChunkBytes, packed.size() - at)));
  appendChunk(out, "IEND", {});
  return out;
}

} // namespace tn
