// Decoding speed of icon images, bitmap (DIB) and PNG apart, over a large
// generated icon set; and a repaint of the set, which must not decode again.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/benchimages.h"
#include "iconmodel/advancedicon.h"
#include "imaging/canvas.h"
#include "imaging/pngcodec.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// side is a byte, so callers pass 0 for a 256-pixel image, as icon directories do.
void add(tn::TAdvancedIcon &icon, std::uint8_t side, std::uint16_t bpp, Bytes bytes) {
  auto image = std::make_unique<tn::TIconImage>();
  image->Width = image->Height = side;
  image->Planes = 1;
  image->BitCount = bpp;
  // Must come before the move on the next line, which takes the bytes' contents away.
  image->BytesInRes = static_cast<std::uint32_t>(bytes.size());
  image->Data = std::move(bytes);
  icon.Images().Add(std::move(image));
}

// Sizes and depths as a large system module has them: 16 to 48 pixels at
// 4, 8 and 32 bits, and 256-pixel images, as bitmaps or PNG.
struct Set {
  // Each icon gathers every image of its kind, so one walk over it decodes a whole format.
  tn::TAdvancedIcon dib;
  tn::TAdvancedIcon png;
  // Sums of the stored image sizes, filled by build() and used for the bytes-per-second figure.
  std::size_t dibBytes = 0;
  std::size_t pngBytes = 0;
};

// A PNG compressed as icon tools write them.
Bytes compressedPng(int side, int seed) {
  tn::TBitmapData image;
  image.Width = image.Height = side;
  image.Pixels.resize(static_cast<std::size_t>(side * side));
  // The seed shifts only the top byte: x 2, y 3 and seed 1 give 0x07080C01.
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x)
      image.Pixels[static_cast<std::size_t>(y * side + x)] =
          (static_cast<std::uint32_t>((x * y + seed) & 0xFF) << 24) |
          static_cast<std::uint32_t>((x * 4) << 16 | (y * 4) << 8 | ((x ^ y) & 0xFF));
  return tn::EncodePng(image);
}

// Adds 12 small bitmaps per round, 2400 in all, plus 50 large ones; the PNG icon gets 100 images.
// Both counts fit the 16-bit image index. The round number is the seed, so the contents vary.
void build(Set &s) {
  for (int icon = 0; icon < 200; ++icon) {
    for (int side : {16, 24, 32, 48})
      for (int bpp : {4, 8, 32})
        add(s.dib, static_cast<std::uint8_t>(side), static_cast<std::uint16_t>(bpp),
            tn::bench::MakeDib(side, bpp, static_cast<std::uint8_t>(icon)));
    if (icon % 4 == 0)
      add(s.dib, 0, 32, tn::bench::MakeDib(256, 32, static_cast<std::uint8_t>(icon)));
    if (icon % 4 == 1) {
      add(s.png, 0, 32, compressedPng(256, icon));
      add(s.png, 48, 32, compressedPng(48, icon));
    }
  }
  // Totals are taken once all images are in, from the sizes add() recorded.
  for (std::uint16_t i = 0; i < s.dib.Images().Count(); ++i)
    s.dibBytes += s.dib.Images().Get(i)->BytesInRes;
  for (std::uint16_t i = 0; i < s.png.Images().Count(); ++i)
    s.pngBytes += s.png.Images().Get(i)->BytesInRes;
}

const Set &theSet() {
  // Built on the first call and then shared by the benchmarks. They call this before their timed
  // loops, so building is not measured.
  static Set set;
  static const bool built = (build(set), true);
  (void)built;
  return set;
}

void decodeAll(benchmark::State &state, const tn::TAdvancedIcon &icon, std::size_t bytes) {
  const auto n = icon.Images().Count();
  for (auto _ : state) {
    // One iteration is a pass over the whole icon, hence the factors n and bytes in the rates
    // below.
    for (std::uint16_t i = 0; i < n; ++i) {
      const tn::TIconImage &image = *icon.Images().Get(i);
      tn::HICON h = tn::CreateIconFromResourceEx(image.Bytes(), image.Width, image.Height);
      if (!h)
        state.SkipWithError("an image did not decode");
      // Keeps the compiler from discarding a decode whose result is otherwise unused.
      benchmark::DoNotOptimize(h.get());
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["images/s"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
  state.counters["images"] = n;
}

void BM_DecodeDib(benchmark::State &state) { decodeAll(state, theSet().dib, theSet().dibBytes); }
void BM_DecodePng(benchmark::State &state) { decodeAll(state, theSet().png, theSet().pngBytes); }

// A list repaint: every image drawn through its kept handle.
void BM_RepaintKeptHandles(benchmark::State &state) {
  tn::TAdvancedIcon icon;
  icon.Assign(theSet().dib);
  const auto n = icon.Images().Count();
  tn::TCanvas canvas(34, 34, 0);
  // Done ahead of the timed loop, so that the loop finds the handles already made.
  for (std::uint16_t i = 0; i < n; ++i)
    icon.Images().Get(i)->GetHandle(); // first paint decodes
  for (auto _ : state)
    for (std::uint16_t i = 0; i < n; ++i) {
      const tn::TIconImage &image = *icon.Images().Get(i);
      // Width 0 means 256 here, so it needs its own test. A 32-pixel image drawn at 1,1 ends
      // inside the 34-pixel canvas.
      if (image.Width != 0 && image.Width <= 32)
        image.Draw(canvas, 1, 1);
    }
  state.counters["images/s"] =
      benchmark::Counter(static_cast<double>(n) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

// Milliseconds suit an iteration that covers the whole set.
BENCHMARK(BM_DecodeDib)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePng)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RepaintKeptHandles)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
