#pragma once
// Work over many items on helper threads, finished in order. Each item is
// prepared by whichever helper is free, a bounded number ahead of the
// caller, and handed to the caller's thread in item order: whatever the
// caller does with it (messages, names, files put in place) happens exactly
// as with one thread. A failure in preparing an item is raised when its turn
// comes; items prepared past it, or past a failure of the caller's, are
// dropped unfinished.
//
// It pays for work of the processor (converting images). Reading or writing
// many small files gains nothing: mapping files and making them take
// process- and folder-wide locks, and every unmapping with threads alive
// costs each of their processors a TLB flush.
#include <condition_variable>
#include <cstddef>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "io/scopeguard.h"

namespace tn {

// The helpers a batch of `items` gets: one fewer than the processors this
// process may run on, at most kMaxBatchHelpers (more gained little on a
// shared machine), none for a single item.
unsigned BatchHelpers(std::size_t items);
// The processors this process may run on (taskset, cgroup sets), which may
// be fewer than the machine has.
unsigned UsableProcessors();
constexpr unsigned kMaxBatchHelpers = 4;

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

} // namespace tn
