#pragma once
// Image bytes as one immutable buffer that every image naming them shares:
// a buffer of its own, or a view of bytes something else keeps alive (a
// mapped file, a module held in memory). Copying a holder copies a pointer,
// never the bytes.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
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
// use (Uses, before the first Of), or all of it.
class TOwnedCopies final {
public:
  void Uses(const TSharedBytes &bytes, std::size_t length);
  TSharedBytes Of(const TSharedBytes &bytes);

private:
  using View = std::pair<const void *, std::size_t>;
  std::map<View, std::size_t> FUsed;
  std::map<View, TSharedBytes> FCopies; // view -> its copy
};

} // namespace tn
