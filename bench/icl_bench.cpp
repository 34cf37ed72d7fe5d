// Writing and reading back icon libraries of N icons of three images each.
// The format numbers at most 32767 images, so N runs up to 10922. Past 64 KiB
// every resource is padded to the alignment unit, and the unit doubles as the
// set grows, so the file grows faster than N; the time must grow with the
// bytes of the file and nothing more (bytes_per_second stays flat).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/benchimages.h"
#include "io/streams.h"
#include "library/t16bitreader.h"
#include "library/t16bitwriter.h"

namespace {

using namespace tn;

std::unique_ptr<TIconLibrary> makeSet(int icons) {
  auto lib = std::make_unique<TIconLibrary>();
  lib->Icons().Reserve(static_cast<std::size_t>(icons));
  const struct { int w, bpp; } kinds[] = {{16, 4}, {32, 4}, {32, 8}};
  for (int i = 0; i < icons; ++i) {
    auto icon = std::make_unique<TAdvancedIcon>();
    icon->Images().SetCapacity(3);
    for (const auto &k : kinds) {
      auto im = std::make_unique<TIconImage>();
      im->Data = bench::MakeDib(k.w, k.bpp, static_cast<std::uint8_t>(i));
      im->Width = im->Height = static_cast<std::uint8_t>(k.w);
      im->Planes = 1;
      im->BitCount = static_cast<std::uint16_t>(k.bpp);
      im->BytesInRes = static_cast<std::uint32_t>(im->Data.size());
      icon->Images().Add(std::move(im));
    }
    lib->Icons().AddIcon("", std::move(icon));
  }
  return lib;
}

std::string tempFile(int icons) {
  return (std::filesystem::temp_directory_path() / ("icl_bench_" + std::to_string(icons) + ".icl"))
      .string();
}

// The file in memory only: the writer's own cost.
void BM_BuildLibrary(benchmark::State &state) {
  const int icons = static_cast<int>(state.range(0));
  auto lib = makeSet(icons);
  std::size_t size = 0;
  for (auto _ : state) {
    T16BitWriter writer(*lib);
    auto bytes = writer.Build();
    size = bytes.size();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["file_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.SetComplexityN(icons);
}

void BM_WriteLibrary(benchmark::State &state) {
  const int icons = static_cast<int>(state.range(0));
  auto lib = makeSet(icons);
  const std::string file = tempFile(icons);
  for (auto _ : state)
    lib->SaveToFile(file);
  state.counters["icons"] = icons;
  state.counters["images"] = 3.0 * icons;
  const auto size = std::filesystem::file_size(file);
  state.counters["file_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.SetComplexityN(icons);
  std::filesystem::remove(file);
}

void BM_ReadLibrary(benchmark::State &state) {
  const int icons = static_cast<int>(state.range(0));
  const std::string file = tempFile(icons);
  makeSet(icons)->SaveToFile(file);
  for (auto _ : state) {
    T16BitReader reader(file);
    if (!reader.Read() || reader.Icons().size() != static_cast<std::size_t>(icons))
      state.SkipWithError("library did not read back");
    benchmark::DoNotOptimize(reader.Icons().data());
  }
  const auto size = std::filesystem::file_size(file);
  state.counters["file_bytes"] = static_cast<double>(size);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
  state.SetComplexityN(icons);
  std::filesystem::remove(file);
}

// Through the set, as the main window loads a library (shell count included).
void BM_LoadLibraryIntoSet(benchmark::State &state) {
  const int icons = static_cast<int>(state.range(0));
  const std::string file = tempFile(icons);
  makeSet(icons)->SaveToFile(file);
  for (auto _ : state) {
    TIconLibrary lib;
    lib.LoadFromFile(file);
    if (lib.Icons().Count() != icons)
      state.SkipWithError("library did not load");
  }
  state.SetComplexityN(icons);
  std::filesystem::remove(file);
}

constexpr int kMost = 10922; // 32766 images

BENCHMARK(BM_BuildLibrary)
    ->RangeMultiplier(2)
    ->Range(1365, kMost)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_WriteLibrary)
    ->RangeMultiplier(2)
    ->Range(1365, kMost)

    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ReadLibrary)
    ->RangeMultiplier(2)
    ->Range(1365, kMost)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_LoadLibraryIntoSet)
    ->RangeMultiplier(2)
    ->Range(1365, kMost)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
