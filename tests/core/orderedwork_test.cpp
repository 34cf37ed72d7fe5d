// Work on helper threads comes back in order: every item finished once, in
// item order, whatever the helpers; a failure stops the run at its item, and
// what was prepared past it is dropped, never finished.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "io/orderedwork.h"

using namespace tn;

namespace {

// Counts the items alive: prepared and not yet destroyed.
struct Item {
  // The count is atomic because items may be made on helper threads while the caller's thread
  // destroys others.
  explicit Item(std::size_t index, std::atomic<int> &alive) : Index(index), Alive(&alive) {
    ++alive;
  }
  // The count travels with the item: the source gives up its pointer, so an item moved from thread
  // to thread is still counted down once.
  Item(Item &&other) noexcept : Index(other.Index), Alive(other.Alive) { other.Alive = nullptr; }
  // Assigning over a live item would lose the count it holds, so only construction by move is
  // allowed.
  Item &operator=(Item &&) = delete;
  ~Item() {
    // Null after a move, when another Item owns the count.
    if (Alive)
      --*Alive;
  }
  std::size_t Index;
  std::atomic<int> *Alive;
};

// Items later in the batch are quicker, so helpers finish out of order.
void unevenWork(std::size_t i, std::size_t count) {
  // The product is taken before the remainder, so the delay falls by 20 µs an item and wraps every
  // 15: of 100 items, item 0 sleeps 200 µs, item 10 none and item 11 280 µs. Needs i below count,
  // or the unsigned difference wraps.
  std::this_thread::sleep_for(std::chrono::microseconds(20 * (count - i) % 300));
}

} // namespace

TEST(OrderedWork, EveryItemIsFinishedOnceInOrder) {
  for (unsigned helpers : {0u, 1u, 2u, 4u, 8u})
    for (std::size_t count : {0u, 1u, 2u, 7u, 100u}) {
      std::atomic<int> alive{0};
      std::vector<std::size_t> seen;
      const auto caller = std::this_thread::get_id();
      RunInOrder<Item>(
          count, helpers,
          [&](std::size_t i) {
            unevenWork(i, count);
            return Item(i, alive);
          },
          [&](std::size_t i, Item item) {
            // Finishing stays on the calling thread, which is why seen needs no lock.
            EXPECT_EQ(std::this_thread::get_id(), caller);
            EXPECT_EQ(item.Index, i);
            seen.push_back(i);
          });
      // Must stop the test here on a mismatch, since the loop below indexes seen up to count.
      ASSERT_EQ(seen.size(), count) << helpers << " helpers";
      for (std::size_t i = 0; i < count; ++i)
        EXPECT_EQ(seen[i], i);
      // The finish callback takes its item by value, so each one is gone once its turn ends.
      EXPECT_EQ(alive, 0);
    }
}

TEST(OrderedWork, APreparationThatFailsStopsTheRunAtItsTurn) {
  for (unsigned helpers : {0u, 1u, 3u}) {
    std::atomic<int> alive{0};
    // Counts calls, the throwing one included: 11 without helpers, for items 0 to 10, and up to 5
    // more per helper, so 26 with three.
    std::atomic<int> prepared{0};
    std::vector<std::size_t> seen;
    try {
      RunInOrder<Item>(
          50, helpers,
          [&](std::size_t i) {
            ++prepared;
            // Item 10 has the earlier turn, so its error is the one expected whether or not item
            // 30 was prepared.
            if (i == 10 || i == 30)
              throw std::runtime_error("item " + std::to_string(i));
            unevenWork(i, 50);
            return Item(i, alive);
          },
          [&](std::size_t i, Item) { seen.push_back(i); });
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error &e) {
      EXPECT_STREQ(e.what(), "item 10");
    }
    EXPECT_EQ(seen.size(), 10u) << helpers << " helpers";
    EXPECT_EQ(alive, 0) << "items prepared past the failure are dropped";
    // Helpers run ahead a bounded number of items, not through the batch.
    EXPECT_LE(prepared, 11 + 4 * static_cast<int>(helpers) + static_cast<int>(helpers));
  }
}

TEST(OrderedWork, AFinishThatFailsStopsTheRun) {
  for (unsigned helpers : {0u, 2u}) {
    std::atomic<int> alive{0};
    std::vector<std::size_t> seen;
    EXPECT_THROW(RunInOrder<Item>(
                     40, helpers, [&](std::size_t i) { return Item(i, alive); },
                     [&](std::size_t i, Item) {
                       // Thrown before the push, so seen ends with items 0 to 4, while unwinding
                       // still destroys item 5.
                       if (i == 5)
                         throw std::logic_error("stop");
                       seen.push_back(i);
                     }),
                 std::logic_error);
    EXPECT_EQ(seen.size(), 5u);
    EXPECT_EQ(alive, 0);
  }
}

TEST(OrderedWork, HelpersAreFewerThanTheProcessors) {
  EXPECT_EQ(BatchHelpers(0), 0u);
  EXPECT_EQ(BatchHelpers(1), 0u);
  EXPECT_LE(BatchHelpers(1000), kMaxBatchHelpers);
  // hardware_concurrency may return 0 when the number is unknown; the limit is then 1, which
  // allows no helpers.
  EXPECT_LT(BatchHelpers(1000), std::max(1u, std::thread::hardware_concurrency()));
}

TEST(OrderedWork, SmallItemsOnHelpersEachRunOnce) {
  for (unsigned helpers : {0u, 1u, 4u})
    for (std::size_t count : {0u, 1u, 2u, 1000u}) {
      // Sized up front because atomics can be neither copied nor moved; each starts at zero.
      std::vector<std::atomic<int>> runs(count);
      RunOnHelpers(count, helpers, [&](std::size_t i) {
        unevenWork(i % 50, 50);
        ++runs[i];
      });
      for (std::size_t i = 0; i < count; ++i)
        ASSERT_EQ(runs[i], 1) << "item " << i << ", " << helpers << " helpers";
    }
}

TEST(OrderedWork, OfSmallItemsThatFailTheLowestIsRaisedAndEveryOneBeforeItRan) {
  for (unsigned helpers : {0u, 1u, 4u}) {
    std::vector<std::atomic<int>> runs(400);
    try {
      RunOnHelpers(runs.size(), helpers, [&](std::size_t i) {
        // Counted before the throw, so the failing item also shows as run and the check below can
        // include item 100.
        ++runs[i];
        // A later item fails sooner, so the lowest is not the first seen.
        if (i == 120 || i == 100)
          throw std::runtime_error("item " + std::to_string(i));
        // Holding up item 99 gives other helpers time to reach item 120 before item 100 fails.
        if (i == 100 - 1)
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
      });
      ADD_FAILURE() << "no error, " << helpers << " helpers";
    } catch (const std::runtime_error &e) {
      EXPECT_STREQ(e.what(), "item 100") << helpers << " helpers";
    }
    for (std::size_t i = 0; i <= 100; ++i)
      ASSERT_EQ(runs[i], 1) << "item " << i << ", " << helpers << " helpers";
    std::size_t later = 0;
    for (std::size_t i = 101; i < runs.size(); ++i)
      later += static_cast<std::size_t>(runs[i].load());
    EXPECT_LT(later, 300u) << "items past a failure are not all started";
  }
}
