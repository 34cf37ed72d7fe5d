// Loading and listing one module as the command line and the window do, against reading
// the file whole (the floor `cat` sets). The module is Wine's 64-bit shell32.dll when
// installed, or TESSELLON_BENCH_MODULE, else (or when that says "generated") an icon
// library of the same order made here (184 icons, some 5 MB of images). Listing reads directories
// and image headers only: its time must stay close to the floor's, and far below the time of
// reading the images.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/benchimages.h"
#include "io/mappedfile.h"
#include "library/workspace.h"

namespace {

using namespace tn;

std::string generatedModule() {
  const auto path = std::filesystem::temp_directory_path() / "load_bench_module.icl";
  if (std::filesystem::exists(path))
    return path.string();
  TIconLibrary set;
  for (int i = 0; i < 184; ++i) {
    auto icon = std::make_unique<TAdvancedIcon>();
    for (const auto &[side, bpp] : {std::pair{16, 4}, {32, 4}, {32, 8}, {48, 32}, {64, 32}}) {
      auto image = std::make_unique<TIconImage>();
      image->Data = bench::MakeDib(side, bpp, static_cast<std::uint8_t>(i));
      image->Width = image->Height = static_cast<std::uint8_t>(side);
      image->Planes = 1;
      image->BitCount = static_cast<std::uint16_t>(bpp);
      image->BytesInRes = static_cast<std::uint32_t>(image->Data.size());
      icon->Images().Add(std::move(image));
    }
    set.Icons().AddIcon("", std::move(icon));
  }
  set.SaveToFile(path.string());
  return path.string();
}

const std::string &module() {
  static const std::string path = [] {
    if (const char *given = std::getenv("TESSELLON_BENCH_MODULE"))
      return std::string(given) == "generated" ? generatedModule() : std::string(given);
    const std::string wine = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/shell32.dll";
    return std::filesystem::exists(wine) ? wine : generatedModule();
  }();
  return path;
}

void counters(benchmark::State &state, const TWorkspace &ws) {
  const TIconList &set = ws.WorkSet().Icons();
  const bench::ImageTotals totals = bench::TotalsOf(set);
  state.counters["icons"] = set.Count();
  state.counters["images"] = static_cast<double>(totals.Images);
  state.counters["image_bytes"] = static_cast<double>(totals.Bytes);
  state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(module()));
}

// The floor: every byte of the file read once.
void BM_ReadWholeFile(benchmark::State &state) {
  std::vector<char> buffer(1 << 17);
  for (auto _ : state) {
    std::ifstream in(module(), std::ios::binary);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())))
      benchmark::DoNotOptimize(buffer.data());
  }
}

// The command line's load: views of the mapped file, nothing copied.
void BM_LoadViews(benchmark::State &state) {
  for (auto _ : state) {
    TWorkspace ws;
    ws.SetByteHolding(TByteHolding::FileViews);
    ws.LoadFile(module());
    benchmark::DoNotOptimize(ws.WorkSet().Icons().Count());
    if (state.iterations() == 1)
      counters(state, ws);
  }
}

// The window's load: the image bytes copied out of the file once.
void BM_LoadOwnCopies(benchmark::State &state) {
  for (auto _ : state) {
    TWorkspace ws;
    ws.LoadFile(module());
    benchmark::DoNotOptimize(ws.WorkSet().Icons().Count());
  }
}

// What `list` does between start-up and printing: the load, one row per icon, the shown
// size and depth of every image, the check that no file shrank meanwhile.
void BM_ListModule(benchmark::State &state) {
  for (auto _ : state) {
    TWorkspace ws;
    ws.SetByteHolding(TByteHolding::FileViews);
    ws.LoadFile(module());
    long sum = 0;
    for (const TIconNodeData &row : ws.BuildRows()) {
      sum += row.Size;
      const TIconImageList &images = ws.WorkSet().Icons().Objects(row.IconIndex)->Images();
      for (std::uint16_t k = 0; k < images.Count(); ++k)
        sum += images.Get(k)->ShownWidth() + images.Get(k)->ShownBitCount();
    }
    CheckMappedFilesIntact();
    benchmark::DoNotOptimize(sum);
  }
}

BENCHMARK(BM_ReadWholeFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadViews)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadOwnCopies)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListModule)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
