/*
 * Keeps bytes behind a shared pointer to one node, so copies of a holder share the bytes, the memo
 * and its lock. Empty input makes no node, and a holder without one reads as zero bytes that count
 * as its own. TOwnedCopies works in two passes: Uses records how much of each view is needed, then
 * the first Of given a view sizes one arena from those lengths, and each later Of fills the next
 * piece of it. A use recorded after that would not be counted in the arena's size.
 */
#include "io/sharedbytes.h"

#include <sys/mman.h>

#include <algorithm>
#include <mutex>
#include <new>

namespace tn {

struct TSharedBytes::Node {
  std::vector<std::uint8_t> own;
  std::shared_ptr<const void> owner; // set for a view, and for bytes in an arena
  std::span<const std::uint8_t> view;
  bool copied = false; // in an arena: the bytes' own

  std::mutex memoLock;
  bool memoSet = false;
  std::uint64_t memoKey = 0;
  std::shared_ptr<const void> memo;
};

TSharedBytes::TSharedBytes(std::vector<std::uint8_t> bytes) {
  if (bytes.empty())
    return;
  FNode = std::make_shared<Node>();
  FNode->own = std::move(bytes);
  // The view points into own's storage, so own must not be changed from here on.
  FNode->view = FNode->own;
}

TSharedBytes::TSharedBytes(std::shared_ptr<const void> owner, std::span<const std::uint8_t> view) {
  if (view.empty())
    return;
  FNode = std::make_shared<Node>();
  FNode->owner = std::move(owner);
  FNode->view = view;
}

TSharedBytes TSharedBytes::Copied(std::shared_ptr<const void> arena,
                                  std::span<const std::uint8_t> bytes) {
  TSharedBytes copy(std::move(arena), bytes);
  if (copy.FNode)
    copy.FNode->copied = true;
  return copy;
}

const std::uint8_t *TSharedBytes::data() const { return FNode ? FNode->view.data() : nullptr; }

std::size_t TSharedBytes::size() const { return FNode ? FNode->view.size() : 0; }

bool TSharedBytes::OwnsBytes() const { return !FNode || !FNode->owner || FNode->copied; }

TSharedBytes TSharedBytes::Owned() const {
  if (OwnsBytes())
    return *this;
  return TSharedBytes(std::vector<std::uint8_t>(begin(), end()));
}

std::shared_ptr<const void>
TSharedBytes::Memo(std::uint64_t key,
                   const std::function<std::shared_ptr<const void>()> &make) const {
  if (!FNode)
    return make();
  // make runs with the lock held: threads asking at once wait and share one result, but a make
  // that calls Memo on this same buffer would deadlock. If make throws, the former value and key
  // stay.
  const std::lock_guard<std::mutex> lock(FNode->memoLock);
  if (!FNode->memoSet || FNode->memoKey != key) {
    FNode->memo = make();
    FNode->memoKey = key;
    FNode->memoSet = true;
  }
  return FNode->memo;
}

bool operator==(const TSharedBytes &a, const TSharedBytes &b) {
  return a.FNode == b.FNode || std::equal(a.begin(), a.end(), b.begin(), b.end());
}

bool operator==(const TSharedBytes &a, const std::vector<std::uint8_t> &b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end());
}

void TOwnedCopies::Uses(const TSharedBytes &bytes, std::size_t length) {
  if (bytes.OwnsBytes())
    return;
  std::size_t &used = FViews[{bytes.data(), bytes.size()}].Used;
  // The longest use wins, capped at the view: uses of 40 and 100 bytes of an 80-byte view leave
  // Used at 80.
  used = std::max(used, std::min(length, bytes.size()));
}

void TOwnedCopies::makeArena() {
  FArenaMade = true;
  std::size_t size = 0;
  for (const auto &[view, entry] : FViews)
    size += entry.Used;
  if (size == 0)
    return;
  // Large enough for huge pages: pages of its own, given back whole.
  constexpr std::size_t kHugePage = std::size_t{2} << 20;
  if (size >= kHugePage) {
    void *p = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
      throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(p, size, MADV_HUGEPAGE);
#endif
    FArena = std::shared_ptr<std::uint8_t>(static_cast<std::uint8_t *>(p),
                                           [size](std::uint8_t *q) { ::munmap(q, size); });
  } else {
    FArena = std::shared_ptr<std::uint8_t>(new std::uint8_t[size],
                                           std::default_delete<std::uint8_t[]>());
  }
}

TSharedBytes TOwnedCopies::Of(const TSharedBytes &bytes) {
  if (bytes.OwnsBytes())
    return bytes;
  if (!FArenaMade)
    makeArena();
  const auto found = FViews.find({bytes.data(), bytes.size()});
  if (found == FViews.end()) // named to no Uses: a buffer of its own, whole
    return TSharedBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  Entry &entry = found->second;
  // An empty Copy with a nonzero Used has not been copied yet. Later calls for the same address
  // and size skip this and return the same buffer; a Used of 0 gives an empty holder.
  if (entry.Copy.empty() && entry.Used != 0) {
    std::uint8_t *at = FArena.get() + FArenaUsed;
    std::copy_n(bytes.begin(), entry.Used, at);
    FArenaUsed += entry.Used;
    entry.Copy = TSharedBytes::Copied(FArena, {at, entry.Used});
  }
  return entry.Copy;
}

} // namespace tn
