#pragma once
// A map from small keys (offsets, addresses) to values in one table, by
// open addressing: thousands of entries cost no allocation each, as a
// node-based map's do. Grown (doubled) at half full; nothing is removed.
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tn {

// kFree is a key no entry ever has.
template <typename Key, typename Value, Key kFree> class TOpenTable final {
public:
  // The entry for key and whether it was added now (with a value made by
  // default).
  std::pair<Value *, bool> TryEmplace(Key key) {
    if (2 * (count_ + 1) > slots_.size())
      grow();
    Slot &slot = slots_[find(key)];
    if (slot.first == key)
      return {&slot.second, false};
    slot.first = key;
    ++count_;
    return {&slot.second, true};
  }

private:
  using Slot = std::pair<Key, Value>;
  std::size_t find(Key key) const {
    const std::size_t mask = slots_.size() - 1;
    const auto bits = static_cast<std::uint64_t>(key);
    std::size_t i = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (slots_[i].first != kFree && slots_[i].first != key)
      i = (i + 1) & mask;
    return i;
  }
  void grow() {
    std::vector<Slot> old(slots_.empty() ? 256 : 2 * slots_.size(), Slot{kFree, Value()});
    old.swap(slots_);
    for (Slot &slot : old)
      if (slot.first != kFree)
        slots_[find(slot.first)] = std::move(slot);
  }
  std::vector<Slot> slots_;
  std::size_t count_ = 0;
};

} // namespace tn
