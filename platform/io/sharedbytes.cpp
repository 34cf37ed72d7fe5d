#include "io/sharedbytes.h"

#include <algorithm>
#include <mutex>

namespace tn {

struct TSharedBytes::Node {
  std::vector<std::uint8_t> own;
  std::shared_ptr<const void> owner; // set for a view
  std::span<const std::uint8_t> view;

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
  FNode->view = FNode->own;
}

TSharedBytes::TSharedBytes(std::shared_ptr<const void> owner, std::span<const std::uint8_t> view) {
  if (view.empty())
    return;
  FNode = std::make_shared<Node>();
  FNode->owner = std::move(owner);
  FNode->view = view;
}

const std::uint8_t *TSharedBytes::data() const { return FNode ? FNode->view.data() : nullptr; }

std::size_t TSharedBytes::size() const { return FNode ? FNode->view.size() : 0; }

bool TSharedBytes::OwnsBytes() const { return !FNode || !FNode->owner; }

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
  std::size_t &used = FUsed[{bytes.data(), bytes.size()}];
  used = std::max(used, std::min(length, bytes.size()));
}

TSharedBytes TOwnedCopies::Of(const TSharedBytes &bytes) {
  if (bytes.OwnsBytes())
    return bytes;
  const View view{bytes.data(), bytes.size()};
  auto [it, added] = FCopies.try_emplace(view);
  if (added) {
    const auto used = FUsed.find(view);
    const std::size_t length = used == FUsed.end() ? bytes.size() : used->second;
    it->second = TSharedBytes(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + length));
  }
  return it->second;
}

} // namespace tn
