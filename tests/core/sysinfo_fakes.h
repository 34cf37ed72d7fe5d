#pragma once
// Recorded processors and systems for the system-information tests: CPUID
// answers from register dumps, and a host whose every answer is set.
#include <deque>
#include <map>
#include <stdexcept>
#include <vector>

#include "system/cpuid.h"
#include "system/sysqueries.h"

namespace tn::test {

// A processor given as its CPUID leaves. A function it does not list
// answers Unknown, as real processors answer functions past their maximum.
class FakeCpu final : public TCpuidSource {
public:
  FakeCpu() = default;
  FakeCpu(std::map<std::uint32_t, TCpuidLeaf> leaves, TCpuidLeaf unknown = {})
      : leaves_(std::move(leaves)), unknown_(unknown) {}

  void Set(std::uint32_t function, TCpuidLeaf leaf) { leaves_[function] = leaf; }
  // Successive answers of one function (function 2 repeated); the last stays.
  void SetSequence(std::uint32_t function, std::vector<TCpuidLeaf> leaves) {
    sequences_[function] = std::deque<TCpuidLeaf>(leaves.begin(), leaves.end());
  }
  // Makes every call of a function raise.
  void Fail(std::uint32_t function) { failing_[function] = true; }

  TCpuidLeaf Cpuid(std::uint32_t function) override {
    ++calls[function];
    if (failing_.count(function))
      throw std::runtime_error("CPUID " + std::to_string(function) + " failed");
    if (auto s = sequences_.find(function); s != sequences_.end() && !s->second.empty()) {
      TCpuidLeaf l = s->second.front();
      if (s->second.size() > 1)
        s->second.pop_front();
      return l;
    }
    auto it = leaves_.find(function);
    return it == leaves_.end() ? unknown_ : it->second;
  }

  // Advances by tscPerCall on every read, or follows a clock when linked.
  std::uint64_t ReadTSC() override {
    if (clockMicros)
      return static_cast<std::uint64_t>(static_cast<double>(*clockMicros) * mhz);
    return tsc += 1;
  }

  std::map<std::uint32_t, int> calls;
  const std::uint64_t *clockMicros = nullptr; // linked to a FakeSys clock
  double mhz = 0;                             // TSC ticks per microsecond
  std::uint64_t tsc = 0;

private:
  std::map<std::uint32_t, TCpuidLeaf> leaves_;
  std::map<std::uint32_t, std::deque<TCpuidLeaf>> sequences_;
  std::map<std::uint32_t, bool> failing_;
  TCpuidLeaf unknown_;
};

class FakeSys final : public TSysQueries {
public:
  TOSVersionInfo version;
  TRegistry registry;
  std::string computerName = "fakehost";
  std::uint64_t memory = 0;
  THostDescription host;
  unsigned processors = 1;
  std::uint16_t langId = 1033;
  int priorityClass = NORMAL_PRIORITY_CLASS;
  int threadPriority = THREAD_PRIORITY_NORMAL;
  std::uint64_t clock = 1000000; // microseconds
  unsigned sleepOverrun = 0;     // extra microseconds per sleep
  std::string separator = ",";
  std::vector<std::string> log; // priority and sleep calls in order

  TOSVersionInfo GetVersionEx() override { return version; }
  const TRegistry &Registry() override { return registry; }
  std::string GetComputerName() override { return computerName; }
  std::uint64_t TotalPhysicalMemory() override { return memory; }
  THostDescription HostDescription() override { return host; }
  unsigned NumberOfProcessors() override { return processors; }
  std::uint16_t SystemDefaultLangID() override { return langId; }
  int GetPriorityClass() override { return priorityClass; }
  void SetPriorityClass(int c) override {
    log.push_back("class " + std::to_string(c));
    priorityClass = c;
  }
  int GetThreadPriority() override { return threadPriority; }
  void SetThreadPriority(int p) override {
    log.push_back("thread " + std::to_string(p));
    threadPriority = p;
  }
  void Sleep(unsigned ms) override {
    log.push_back("sleep " + std::to_string(ms));
    clock += 1000ull * ms + sleepOverrun;
  }
  std::uint64_t MonotonicMicroseconds() override { return clock; }
  std::string ThousandsSeparator() override { return separator; }
};

} // namespace tn::test
