// Files that name the same image bytes thousands of times: loading them must
// stay within a small bound of memory and end with a clear error naming the
// file, and the set must stay as it was. Heap use is counted by replacing
// the global allocation functions of this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "core/hostile_files.h"
#include "iconmodel/bytebudget.h"
#include "io/exceptions.h"

namespace {

std::atomic<std::size_t> gLive{0};
std::atomic<std::size_t> gPeak{0};
constexpr std::size_t kHeader = alignof(std::max_align_t);

void *countedNew(std::size_t size) {
  auto *block = static_cast<unsigned char *>(std::malloc(size + kHeader));
  if (!block)
    throw std::bad_alloc();
  *reinterpret_cast<std::size_t *>(block) = size;
  const std::size_t live = gLive += size;
  std::size_t peak = gPeak.load();
  while (live > peak && !gPeak.compare_exchange_weak(peak, live)) {
  }
  return block + kHeader;
}

void countedDelete(void *p) noexcept {
  if (!p)
    return;
  auto *block = static_cast<unsigned char *>(p) - kHeader;
  gLive -= *reinterpret_cast<std::size_t *>(block);
  std::free(block);
}

// The most the heap grew while fn ran.
template <typename Fn> std::size_t heapGrowth(Fn fn) {
  const std::size_t before = gLive.load();
  gPeak = before;
  fn();
  return gPeak.load() - before;
}

} // namespace

void *operator new(std::size_t size) { return countedNew(size); }
void *operator new[](std::size_t size) { return countedNew(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept {
  try {
    return countedNew(size);
  } catch (...) {
    return nullptr;
  }
}
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
  return operator new(size, std::nothrow);
}
void operator delete(void *p) noexcept { countedDelete(p); }
void operator delete[](void *p) noexcept { countedDelete(p); }
void operator delete(void *p, std::size_t) noexcept { countedDelete(p); }
void operator delete[](void *p, std::size_t) noexcept { countedDelete(p); }
void operator delete(void *p, const std::nothrow_t &) noexcept { countedDelete(p); }
void operator delete[](void *p, const std::nothrow_t &) noexcept { countedDelete(p); }

using namespace tn;
using namespace tn::test;

namespace {

constexpr std::size_t kMiB = 1u << 20;
// What loading such a file may cost at most: the byte budget of a file of
// this size, several times over for the image objects.
constexpr std::size_t kHeapBound = 64 * kMiB;

const char kTooMany[] = "Icon library names more resource bytes than it holds";

struct Case {
  const char *what;
  const char *name;
  Bytes file;
};

std::vector<Case> amplifyingFiles() {
  return {
      // ~370 KB naming 2.4 GB: 12,000 group entries naming one 200 KB RT_ICON.
      {"PE", "shared.dll", SharedImagePe(12000, 200000)},
      // ~406 KB naming 2.4 GB: 16,000 .ico entries pointing at one 150 KB image.
      {"ico", "shared.ico", SharedImageIco(16000, 150000)},
      // ~300 KB naming 240 MB: 1,600 icons whose images are all the first.
      {"NE", "shared.icl", SharedImageIcl(1600, 150000)},
  };
}

} // namespace

TEST(Amplification, SharedImagesAreRefusedWithinBoundedMemoryAndTheSetStays) {
  for (const auto &c : amplifyingFiles()) {
    ASSERT_LT(c.file.size(), 420u * 1024) << c.what;
    for (TByteHolding holding : kHoldings) {
      TLoadCase load(c.name, c.file, holding);
      const std::string &path = load.path;
      TWorkspace &ws = load.ws;
      ws.WorkSet().Icons().AddIcon("kept", std::make_unique<TAdvancedIcon>());
      std::string error;
      const std::size_t grown = heapGrowth([&] {
        try {
          ws.LoadFile(path);
        } catch (const Exception &e) {
          error = e.what();
        }
      });
      EXPECT_EQ(error, path + ": " + kTooMany) << c.what;
      EXPECT_LT(grown, kHeapBound) << c.what;
      ASSERT_EQ(ws.WorkSet().Icons().Count(), 1) << c.what;
      EXPECT_EQ(ws.WorkSet().Icons().Strings(0), "kept") << c.what;
    }
  }
}

TEST(Amplification, ImagesWithinTheBudgetShareOneBuffer) {
  // 150 entries naming one 200 KB image is 30 MB named: allowed, and held
  // once, whether the set keeps views or copies of its own.
  const Bytes file = SharedImagePe(150, 200000);
  for (TByteHolding holding : kHoldings) {
    TLoadCase load("fine.dll", file, holding);
    TWorkspace &ws = load.ws;
    const std::size_t grown = heapGrowth([&] { ws.LoadFile(load.path); });
    ASSERT_EQ(ws.WorkSet().Icons().Count(), 1);
    const TIconImageList &images = ws.WorkSet().Icons().Objects(0)->Images();
    ASSERT_EQ(images.Count(), 150);
    for (std::uint16_t k = 1; k < images.Count(); ++k)
      ASSERT_TRUE(images.Get(k)->Data.SameBuffer(images.Get(0)->Data)) << k;
    EXPECT_EQ(images.Get(0)->Data.OwnsBytes(), holding == TByteHolding::OwnCopies);
    EXPECT_LT(grown, 2 * kMiB);
  }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kAddressSanitizer = true;
#else
constexpr bool kAddressSanitizer = false;
#endif
#else
constexpr bool kAddressSanitizer = false;
#endif

TEST(Amplification, TheCommandLineEndsCleanlyUnderAQuarterGigabyte) {
  // The sanitizers reserve far more address space than any limit allows;
  // there the commands run without one.
  const std::string limit = kAddressSanitizer ? "" : "ulimit -v 262144; ";
  for (const auto &c : amplifyingFiles()) {
    TempDir dir;
    const std::string path = dir.file(c.name);
    WriteFile(path, c.file);
    const std::string out = dir.file("out.ico");
    for (const std::string &verb :
         {"list " + ShellWord(path), "save-icon 0 " + ShellWord(out) + " " + ShellWord(path)}) {
      auto r = RunCommand(limit + Cli() + " " + verb);
      EXPECT_EQ(r.code, 1) << c.what << ": " << verb << "\n" << r.out;
      EXPECT_NE(r.out.find(path + ": " + kTooMany + "."), std::string::npos)
          << c.what << ": " << verb << "\n"
          << r.out;
    }
    EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
  }
}

TEST(ByteBudget, TakesTheLastByteOfItsLimitAndNotOneMore) {
  // A file may name 32 MiB plus four times its size; each image or group
  // costs 64 bytes beyond its own.
  constexpr std::uint64_t kBase = TByteBudget::kBase;
  constexpr std::uint64_t kOverhead = TByteBudget::kOverhead;
  struct Case {
    const char *what;
    std::uint64_t fileSize;
    std::vector<std::uint64_t> charges;
    bool fits;
  };
  const Case cases[] = {
      {"the whole base in one", 0, {kBase - kOverhead}, true},
      {"a byte past the base", 0, {kBase - kOverhead + 1}, false},
      {"and then nothing more", 0, {kBase - kOverhead, 0}, false},
      {"four bytes per byte of the file", 10, {kBase + 40 - kOverhead}, true},
      {"a byte past them", 10, {kBase + 40 - kOverhead + 1}, false},
      {"in two pieces", 0, {kBase / 2 - kOverhead, kBase / 2 - kOverhead}, true},
      {"a byte past them", 0, {kBase / 2 - kOverhead, kBase / 2 - kOverhead + 1}, false},
      {"more than any budget", 0, {UINT64_MAX}, false},
      {"all but the overhead", 0, {kBase}, false},
  };
  for (const auto &c : cases) {
    TByteBudget budget(c.fileSize);
    bool fits = true;
    try {
      for (std::uint64_t bytes : c.charges)
        budget.Charge(bytes);
    } catch (const EBudgetError &) {
      fits = false;
    }
    EXPECT_EQ(fits, c.fits) << c.what;
  }
}

TEST(ByteBudget, EveryImageOfNoBytesStillCostsItsOverhead) {
  // 32 MiB of overhead alone is 524,288 empty images, and not one more.
  TByteBudget budget(0);
  const std::uint64_t most = TByteBudget::kBase / TByteBudget::kOverhead;
  for (std::uint64_t i = 0; i < most; ++i)
    ASSERT_NO_THROW(budget.Charge(0)) << i;
  EXPECT_THROW(budget.Charge(0), EBudgetError);
}

TEST(ByteBudget, AnIcoFileNamingItsBudgetExactlyLoadsAndOneByteMoreDoesNot) {
  // Entries naming one image: all but the last the whole of it, the last
  // as much as the budget leaves, then one byte more.
  const Bytes image = LargeDibImage(150000);
  const std::uint64_t size = image.size();
  std::uint64_t entries = 1, last = 0;
  for (;; ++entries) {
    const std::uint64_t fileSize = 6 + 16 * entries + size;
    const std::uint64_t budget = TByteBudget::kBase + TByteBudget::kPerFileByte * fileSize;
    const std::uint64_t before = (entries - 1) * (size + TByteBudget::kOverhead);
    if (before + TByteBudget::kOverhead + size > budget) {
      last = budget - before - TByteBudget::kOverhead;
      break;
    }
  }
  ASSERT_LE(last, size);
  for (std::uint64_t claim : {last, last + 1}) {
    Bytes ico;
    append16(ico, 0);
    append16(ico, 1);
    append16(ico, static_cast<std::uint16_t>(entries));
    const auto offset = static_cast<std::uint32_t>(6 + 16 * entries);
    for (std::uint64_t i = 0; i < entries; ++i) {
      ico.insert(ico.end(), {32, 32, 0, 0});
      append16(ico, 1);
      append16(ico, 32);
      append32(ico, static_cast<std::uint32_t>(i + 1 < entries ? size : claim));
      append32(ico, offset);
    }
    ico.insert(ico.end(), image.begin(), image.end());
    TLoadCase load("edge.ico", ico, TByteHolding::FileViews);
    std::string error;
    try {
      load.ws.LoadFile(load.path);
    } catch (const Exception &e) {
      error = e.what();
    }
    if (claim == last) {
      EXPECT_EQ(error, "");
      ASSERT_EQ(load.ws.WorkSet().Icons().Count(), 1);
      EXPECT_EQ(load.ws.WorkSet().Icons().Objects(0)->Images().Count(), entries);
    } else {
      EXPECT_EQ(error, load.path + ": " + kTooMany);
    }
  }
}
