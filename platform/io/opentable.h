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
    if (2 * (FCount + 1) > FSlots.size())
      grow();
    Slot &slot = FSlots[find(key)];
    if (slot.first == key)
      return {&slot.second, false};
    slot.first = key;
    ++FCount;
    return {&slot.second, true};
  }

private:
  using Slot = std::pair<Key, Value>;
  std::size_t find(Key key) const {
    const std::size_t mask = FSlots.size() - 1;
    const auto bits = static_cast<std::uint64_t>(key);
    std::size_t i = static_cast<std::size_t>((bits * 0x9E3779B97F4A7C15ull) >> 32) & mask;
    while (FSlots[i].first != kFree && FSlots[i].first != key)
      i = (i + 1) & mask;
    return i;
  }
  void grow() {
    std::vector<Slot> old(FSlots.empty() ? 256 : 2 * FSlots.size(), Slot{kFree, Value()});
    old.swap(FSlots);
    for (Slot &slot : old)
      if (slot.first != kFree)
        FSlots[find(slot.first)] = std::move(slot);
  }
  std::vector<Slot> FSlots;
  std::size_t FCount = 0;
};

} // namespace tn
