// The open-addressed table keeps one entry per key, and each entry its
// value, however many keys come and in whatever pattern.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "io/opentable.h"

using namespace tn;

TEST(OpenTable, EachKeyHasOneEntryThatKeepsItsValueAsTheTableGrows) {
  struct Case {
    const char *name;
    std::uint64_t first, step;
    int count;
  };
  const Case cases[] = {
      {"offsets in a row from 0", 0, 1, 5000},
      {"page-aligned offsets", 4096, 4096, 5000},
      {"offsets far apart", 7, 0x100000001ull, 3000},
      {"a few", 12, 24, 3},
      {"next to the free key", UINT64_MAX - 4000, 1, 4000},
  };
  for (const Case &c : cases) {
    TOpenTable<std::uint64_t, int, UINT64_MAX> table;
    std::vector<std::uint64_t> keys;
    for (int i = 0; i < c.count; ++i)
      keys.push_back(c.first + static_cast<std::uint64_t>(i) * c.step);
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto [value, added] = table.TryEmplace(keys[i]);
      ASSERT_TRUE(added) << c.name << ", key " << i;
      EXPECT_EQ(*value, 0) << c.name << ": a new entry holds a value made by default";
      *value = static_cast<int>(i) + 1;
    }
    // Asked again after every growth: the same values, nothing added.
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const auto [value, added] = table.TryEmplace(keys[i]);
      EXPECT_FALSE(added) << c.name << ", key " << i;
      EXPECT_EQ(*value, static_cast<int>(i) + 1) << c.name << ", key " << i;
    }
  }
}
