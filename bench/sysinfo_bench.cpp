// Costs of the system-information pieces that run on every about-box
// opening or preview: version records, name lookup, cache decoding, report.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "sysinfo/cpu.h"
#include "sysinfo/cpunames.h"
#include "sysinfo/versioninfo.h"

using namespace tn;

namespace {

// A processor that answers from a fixed table: a Pentium 4 3.00GHz dump.
class TableCpu final : public TCpuidSource {
public:
  // Leaves outside the table come back as all zeros through the default case. Leaf 0 gives 5 as
  // the highest basic leaf, yet 3, 4 and 5 have no entry, so a caller that asks for them must cope
  // with empty registers.
  TCpuidLeaf Cpuid(std::uint32_t f) override {
    switch (f) {
    case 0x00000000:
      return {0x00000005, 0x756e6547, 0x6c65746e, 0x49656e69};
    case 0x00000001:
      return {0x00000f43, 0x00020800, 0x0000649d, 0xbfebfbff};
    case 0x00000002:
      return {0x605b5001, 0x00000000, 0x00000000, 0x007d7040};
    case 0x80000000:
      return {0x80000008, 0, 0, 0};
    case 0x80000001:
      return {0, 0, 0, 0x20100800};
    case 0x80000002:
      return {0x20202020, 0x20202020, 0x20202020, 0x6e492020};
    case 0x80000003:
      return {0x286c6574, 0x50202952, 0x69746e65, 0x52286d75};
    case 0x80000004:
      return {0x20342029, 0x20555043, 0x30302e33, 0x007a4847};
    default:
      return {};
    }
  }
  // The counter moves only when it is read: the first call gives 1000, the second 2000. Two
  // readings therefore differ by a fixed amount, whatever the speed of the machine.
  std::uint64_t ReadTSC() override { return tsc_ += 1000; }

private:
  std::uint64_t tsc_ = 0;
};

// /proc/self/exe is the Linux link to the running program, so no path has to be found. Each pass
// constructs its own record, and that cost is part of the time.
void BM_ProgramVersionRecord(benchmark::State &state) {
  for (auto _ : state) {
    TVersionInfo info;
    benchmark::DoNotOptimize(GetFileVerInfo("/proc/self/exe", info));
  }
}
BENCHMARK(BM_ProgramVersionRecord);

void BM_ModuleVersionRecord(benchmark::State &state) {
  // The fixture beside the sources, found from this file's own path.
  const std::string file = (std::filesystem::path(__FILE__).parent_path().parent_path() /
                            "tests/fixtures/version/multi64.dll")
                               .string();
  // The path is put together before the loop, so only the lookup in the file is timed.
  for (auto _ : state) {
    TVersionInfo info;
    benchmark::DoNotOptimize(GetFileVerInfo(file, info));
  }
}
BENCHMARK(BM_ModuleVersionRecord);

void BM_GetCPUName(benchmark::State &state) {
  std::string f, c;
  int i = 0;
  for (auto _ : state) {
    // The remainders vary the arguments from call to call, the first from 1 to 10 and the second
    // from 4 to 15. The whole pattern repeats after 480 calls, so the time is an average over many
    // inputs.
    GetCPUName(1 + i % 10, 4 + i % 12, i % 2, i % 16, i % 16, i % 32, 256, 0, 800, f, c);
    benchmark::DoNotOptimize(f);
    ++i;
  }
}
BENCHMARK(BM_GetCPUName);

void BM_CacheAndFeaturesAndReport(benchmark::State &state) {
  TableCpu cpu;
  // The cache, the features and the list are new in each pass, so the list does not grow from one
  // pass to the next. GetInfo fills each object before its Report is called.
  for (auto _ : state) {
    TCPUCache cache(cpu);
    cache.GetInfo(1);
    TCPUFeatures features(cpu);
    features.GetInfo();
    TStrings sl;
    cache.Report(sl, false);
    features.Report(sl, false);
    benchmark::DoNotOptimize(sl);
  }
}
BENCHMARK(BM_CacheAndFeaturesAndReport);

} // namespace

BENCHMARK_MAIN();
