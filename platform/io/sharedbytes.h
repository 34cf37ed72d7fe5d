#pragma once
// Image bytes as one immutable buffer that every image naming them shares:
// a buffer of its own, or a view of bytes something else keeps alive (a
// mapped file, a module held in memory). Copying a holder copies a pointer,
// never the bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tn {

class TSharedBytes final {
public:
  using value_type = std::uint8_t;
  using size_type = std::size_t;
  using const_iterator = const std::uint8_t *;
  using iterator = const_iterator;

  TSharedBytes() = default;
  // Takes the bytes over as a buffer of their own.
  TSharedBytes(std::vector<std::uint8_t> bytes); // NOLINT: a byte vector is a buffer
  // A view of bytes that owner keeps alive.
  TSharedBytes(std::shared_ptr<const void> owner, std::span<const std::uint8_t> view);
  // Bytes of its own that lie in a buffer made for many (an arena of
  // copies), which arena keeps alive: they count as its own, not as a view.
  static TSharedBytes Copied(std::shared_ptr<const void> arena,
                             std::span<const std::uint8_t> bytes);

  const std::uint8_t *data() const;
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  const_iterator begin() const { return data(); }
  const_iterator end() const { return data() + size(); }
  std::uint8_t operator[](std::size_t index) const { return data()[index]; }
  std::span<const std::uint8_t> bytes() const { return {data(), size()}; }
  operator std::vector<std::uint8_t>() const { return {begin(), end()}; } // NOLINT

  // Whether both hold the one buffer (not merely equal bytes).
  bool SameBuffer(const TSharedBytes &other) const { return FNode == other.FNode; }
  // False for a view of bytes another object keeps (a mapped file).
  bool OwnsBytes() const;
  // The bytes as a buffer of their own: itself when it is one, else a copy.
  TSharedBytes Owned() const;

  // One value derived from the bytes (a decoded picture), kept with the
  // buffer so every holder shares it: made by make on first use for key,
  // and again only for another key. Null results are kept as well.
  std::shared_ptr<const void> Memo(std::uint64_t key,
                                   const std::function<std::shared_ptr<const void>()> &make) const;

  friend bool operator==(const TSharedBytes &a, const TSharedBytes &b);
  friend bool operator==(const TSharedBytes &a, const std::vector<std::uint8_t> &b);

private:
  struct Node;
  std::shared_ptr<Node> FNode;
};

// Private copies of views, made once per buffer: holders that shared a view
// share its copy. A copy holds as much of its view as the holders said they
// use (Uses, before the first Of), or all of it. The copies of the views
// named to Uses lie one after another in one buffer made at the first Of,
// on huge pages where the system offers them: a buffer each cost an
// allocation and a page fault per page, the better part of loading a large
// library. The buffer lives while any copy in it does.
class TOwnedCopies final {
public:
  // Views to be named to Uses, about.
  void Reserve(std::size_t views) { FViews.reserve(views); }
  void Uses(const TSharedBytes &bytes, std::size_t length);
  TSharedBytes Of(const TSharedBytes &bytes);

private:
  using View = std::pair<const void *, std::size_t>;
  struct ViewHash {
    std::size_t operator()(const View &v) const {
      return std::hash<const void *>()(v.first) ^ (v.second * 0x9E3779B97F4A7C15ull);
    }
  };
  struct Entry {
    std::size_t Used = 0;
    TSharedBytes Copy;
  };
  void makeArena();

  std::unordered_map<View, Entry, ViewHash> FViews;
  std::shared_ptr<std::uint8_t> FArena;
  std::size_t FArenaUsed = 0;
  bool FArenaMade = false;
};

} // namespace tn
