#pragma once
// The one scope guard: runs a step when the scope ends, on every path out,
// for what has no owner type of its own (a stream position to put back, a
// status text to restore).
#include <utility>

namespace tn {

template <typename Step> class ScopeGuard final {
public:
  explicit ScopeGuard(Step onExit) : FOnExit(std::move(onExit)) {}
  ~ScopeGuard() { FOnExit(); }
  ScopeGuard(const ScopeGuard &) = delete;
  ScopeGuard &operator=(const ScopeGuard &) = delete;

private:
  Step FOnExit;
};

} // namespace tn
