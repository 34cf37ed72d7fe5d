#pragma once
// Work over many items on helper threads, finished in order. Each item is
// prepared by whichever helper is free, a bounded number ahead of the
// caller, and handed to the caller's thread in item order: whatever the
// caller does with it (messages, names, files put in place) happens exactly
// as with one thread. A failure in preparing an item is raised when its turn
// comes; items prepared past it, or past a failure of the caller's, are
// dropped unfinished.
//
// It pays for work of the processor (converting images) and for reading
// files, but not for mapping many: mappings take the process's lock, and
// every unmapping with threads alive costs each of their processors a TLB
// flush. Handing an item over costs a wake-up or two, more than a small
// item (a look at a file's head) is worth: RunOnHelpers takes those.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "io/scopeguard.h"

namespace tn {

constexpr unsigned kMaxBatchHelpers = 4;
// The helpers a batch of `items` gets: one fewer than the processors this
// process may run on (taskset, cgroup sets), at most `most` (more than
// kMaxBatchHelpers gained little on a shared machine), none for a single
// item.
unsigned BatchHelpers(std::size_t items, unsigned most = kMaxBatchHelpers);

// Makes the allocator keep freed memory in each thread's heap, up to tens
// of MB, rather than hand it back at once: helpers that encode image after
// image allocate and free some 300 KB of encoder state each time, and a
// heap that gives its top back and takes it again every time costs a page
// fault per page, and every give-back a TLB flush on each processor the
// process runs on. Called once, before any helper starts.
void KeepFreedMemory();

// prepare(i) -> Result runs on a helper (or, without helpers, on the
// caller's thread just before its turn); finish(i, Result &&) on the
// caller's thread, for i = 0, 1, ... in order.
template <typename Result, typename Prepare, typename Finish>
void RunInOrder(std::size_t count, unsigned helpers, Prepare prepare, Finish finish) {
  if (helpers == 0 || count < 2) {
    for (std::size_t i = 0; i < count; ++i)
      finish(i, prepare(i));
    return;
  }
  struct Slot {
    std::optional<Result> result;
    std::exception_ptr error;
    bool done = false;
  };
  const std::size_t ahead = 4 * std::size_t{helpers}; // prepared and not yet finished, at most
  std::vector<Slot> slots(count);
  std::mutex lock;
  std::condition_variable ready, room;
  std::size_t next = 0;     // the next item a helper takes
  std::size_t finished = 0; // items the caller is done with
  bool stop = false;
  auto help = [&] {
    for (;;) {
      std::size_t i = 0;
      {
        std::unique_lock<std::mutex> held(lock);
        room.wait(held, [&] { return stop || next >= count || next < finished + ahead; });
        if (stop || next >= count)
          return;
        i = next++;
      }
      // Only this helper writes the slot; the caller reads it once done is
      // set, under the lock.
      Slot &slot = slots[i];
      try {
        slot.result.emplace(prepare(i));
      } catch (...) {
        slot.error = std::current_exception();
      }
      {
        const std::lock_guard<std::mutex> held(lock);
        slot.done = true;
      }
      ready.notify_all();
    }
  };
  std::vector<std::thread> pool;
  // Helpers end before the slots they fill go, on every path out.
  const ScopeGuard join([&] {
    {
      const std::lock_guard<std::mutex> held(lock);
      stop = true;
    }
    room.notify_all();
    for (std::thread &t : pool)
      t.join();
  });
  for (unsigned k = 0; k < helpers; ++k) {
    try {
      pool.emplace_back(help);
    } catch (const std::system_error &) {
      break; // the ones started do the work
    }
  }
  if (pool.empty()) {
    for (std::size_t i = 0; i < count; ++i)
      finish(i, prepare(i));
    return;
  }
  for (std::size_t i = 0; i < count; ++i) {
    Slot &slot = slots[i];
    {
      std::unique_lock<std::mutex> held(lock);
      ready.wait(held, [&] { return slot.done; });
    }
    if (slot.error)
      std::rethrow_exception(slot.error);
    finish(i, std::move(*slot.result));
    slot.result.reset();
    {
      const std::lock_guard<std::mutex> held(lock);
      finished = i + 1;
    }
    room.notify_all();
  }
}

// each(i) for i = 0 ... count - 1, once each, on the caller's thread and
// helpers, in no order: for many small items whose results go where each
// puts them (a slot of its own per item), where RunInOrder's hand-over of
// every item would cost more than the item. Items are taken from a shared
// counter, in order. Once an item fails no later one is started, and the
// failure of the lowest item that failed is raised when the rest are done.
template <typename Each> void RunOnHelpers(std::size_t count, unsigned helpers, Each each) {
  struct Failure {
    std::size_t At;
    std::exception_ptr Error;
  };
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  std::vector<Failure> failures(std::size_t{helpers} + 1, Failure{count, nullptr});
  auto work = [&](Failure &failure) {
    for (std::size_t i; !failed.load(std::memory_order_relaxed) &&
                        (i = next.fetch_add(1, std::memory_order_relaxed)) < count;) {
      try {
        each(i);
      } catch (...) {
        failure = {i, std::current_exception()};
        failed.store(true, std::memory_order_relaxed);
        return;
      }
    }
  };
  std::vector<std::thread> pool;
  {
    // Helpers end before what they touch goes, on every path out.
    const ScopeGuard join([&] {
      for (std::thread &t : pool)
        t.join();
    });
    for (unsigned k = 0; k < helpers && count > 1; ++k) {
      try {
        pool.emplace_back(work, std::ref(failures[k + 1]));
      } catch (const std::system_error &) {
        break; // the ones started do the work
      }
    }
    work(failures[0]);
  }
  const Failure *first = nullptr;
  for (const Failure &f : failures)
    if (f.Error && (!first || f.At < first->At))
      first = &f;
  if (first)
    std::rethrow_exception(first->Error);
}

} // namespace tn
