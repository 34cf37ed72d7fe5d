/*
 * Answers the system queries from a POSIX host and builds the registry that callers expect out of
 * /proc/cpuinfo. TNativeSysQueries does the host calls and hands the texts it gets to free
 * functions that only parse, so these also run on recorded input. A failed query yields a neutral
 * value such as 0, empty text or a default instead of an exception; only typed registry reads
 * raise. The priority getters return tagged values that their setters decode, so a saved priority
 * can be restored.
 */
#include "system/sysqueries.h"

#include <langinfo.h>
#include <locale.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <fstream>
#include <sstream>
#include <thread>

#include "io/text.h"

namespace tn {

namespace {

// Set and OpenKeyReadOnly both pass their paths through here, so the two must agree on one form:
// "\HARDWARE\X\" becomes "hardware\x". Backslashes inside the path stay as they are.
std::string normalKey(const std::string &path) {
  std::string p = AsciiLowerCase(path);
  while (!p.empty() && p.front() == '\\')
    p.erase(p.begin());
  while (!p.empty() && p.back() == '\\')
    p.pop_back();
  return p;
}

// An unreadable file and an empty one both give empty text. The stream is read to its end rather
// than by file size, since files under /proc report a size of 0.
std::string readText(const char *path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return {};
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Leading decimal digits of s as a number, saturated.
std::uint32_t leadingNumber(std::string_view s, std::size_t &pos) {
  std::uint64_t v = 0;
  bool any = false;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    // Clamping at each digit keeps v * 10 + 9 well inside 64 bits. Digits past the limit are still
    // consumed, so pos ends behind the whole number: "4294967300" gives 0xFFFFFFFF.
    v = std::min<std::uint64_t>(v * 10 + static_cast<unsigned>(s[pos] - '0'), 0xFFFFFFFFu);
    ++pos;
    any = true;
  }
  return any ? static_cast<std::uint32_t>(v) : 0;
}

// Nice values stand for the priority classes; a value read back from the
// host carries the exact nice value so that restoring it is exact.
constexpr int kNiceToken = 0x40000000;
// Both token bits lie above every priority constant in the header, so none of those constants
// reads as a token.
constexpr int kSchedToken = 0x20000000;

// Lower nice values mean more processor time, hence the falling numbers for rising classes. The
// normal class and unknown values share the default, 0.
int niceOfClass(int priorityClass) {
  switch (priorityClass) {
  case IDLE_PRIORITY_CLASS:
    return 19;
  case 0x4000: // below normal
    return 10;
  case 0x8000: // above normal
    return -5;
  case HIGH_PRIORITY_CLASS:
    return -10;
  case REALTIME_PRIORITY_CLASS:
    return -20;
  default:
    return 0;
  }
}

class TNativeSysQueries final : public TSysQueries {
public:
  TOSVersionInfo GetVersionEx() override {
    utsname u{};
    if (::uname(&u) != 0)
      return TOSVersionInfo{0, 0, 0, VER_PLATFORM_UNIX, {}};
    return VersionFromKernelRelease(u.release);
  }

  const TRegistry &Registry() override {
    // Parsed once, on the first call; later calls return the same registry, clock speed included.
    // The pointer size describes the program's build, so a 32-bit build reports "x86" even on a
    // 64-bit processor.
    static const TRegistry reg =
        RegistryFromCpuInfo(readText("/proc/cpuinfo"), sizeof(void *) == 8);
    return reg;
  }

  std::string GetComputerName() override {
    char buf[256] = {};
    // The buffer is zeroed and its last byte is withheld from gethostname, so a name cut short
    // still ends in a NUL.
    if (::gethostname(buf, sizeof buf - 1) != 0)
      return {};
    return buf;
  }

  std::uint64_t TotalPhysicalMemory() override {
    long pages = ::sysconf(_SC_PHYS_PAGES);
    long page = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || page <= 0)
      return 0;
    // Both factors are widened before multiplying; where long has 32 bits, the product could
    // otherwise overflow.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
  }

  THostDescription HostDescription() override {
    THostDescription d;
    std::string text = readText("/etc/os-release");
    if (text.empty())
      text = readText("/usr/lib/os-release");
    d.PrettyName = PrettyNameFromOsRelease(text);
    utsname u{};
    if (::uname(&u) == 0) {
      d.KernelName = u.sysname;
      d.KernelRelease = u.release;
    }
    return d;
  }

  unsigned NumberOfProcessors() override {
    // Counts the processors online now, not those installed. A failed query counts as 1, so the
    // result is never 0.
    long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<unsigned>(n) : 1;
  }

  std::uint16_t SystemDefaultLangID() override {
    // The system's locale, not the user's: the files the init system reads.
    for (const char *path : {"/etc/locale.conf", "/etc/default/locale"}) {
      std::istringstream in(readText(path));
      std::string line;
      // The first LANG= line decides, and the second file is read only if the first has none. A
      // commented-out "#LANG=" line does not match, as the text must start the line.
      while (std::getline(in, line)) {
        line = TrimWhitespace(line);
        if (line.rfind("LANG=", 0) == 0) {
          std::string v = line.substr(5);
          if (v.size() >= 2 && (v.front() == '"' || v.front() == '\''))
            v = v.substr(1, v.size() - 2);
          return LangIDFromLocale(v);
        }
      }
    }
    return LangIDFromLocale("");
  }

  int GetPriorityClass() override {
    // -1 is a valid nice value as well as getpriority's error result, so only errno, cleared
    // beforehand, tells them apart.
    errno = 0;
    int nice = ::getpriority(PRIO_PROCESS, 0);
    if (errno != 0)
      nice = 0;
    // Adding 20 maps -20..19 to 0..39, which fits the low byte without a sign. Nice -5 is returned
    // as 0x4000000F, and SetPriorityClass takes 15 - 20 = -5 from it.
    return kNiceToken | (std::clamp(nice, -20, 19) + 20);
  }

  void SetPriorityClass(int priorityClass) override {
    int nice =
        (priorityClass & kNiceToken) ? (priorityClass & 0xFF) - 20 : niceOfClass(priorityClass);
    // Raising needs the right to; without it the process keeps its priority.
    (void)::setpriority(PRIO_PROCESS, 0, nice);
  }

  int GetThreadPriority() override {
    int policy = SCHED_OTHER;
    sched_param param{};
    if (::pthread_getschedparam(::pthread_self(), &policy, &param) != 0)
      return THREAD_PRIORITY_NORMAL;
    // The policy goes in bits 8 to 15 and its priority in bits 0 to 7: policy 1 at priority 50
    // gives 0x20000132. SetThreadPriority unpacks the same layout, so change both together.
    return kSchedToken | ((policy & 0xFF) << 8) | (param.sched_priority & 0xFF);
  }

  void SetThreadPriority(int priority) override {
    int policy = SCHED_OTHER;
    sched_param param{};
    if (priority & kSchedToken) {
      policy = (priority >> 8) & 0xFF;
      param.sched_priority = priority & 0xFF;
    } else if (priority >= THREAD_PRIORITY_TIME_CRITICAL) {
      // Real-time scheduling usually needs a privilege; the result of the call below is ignored,
      // so without it the thread keeps its old policy.
      policy = SCHED_FIFO;
      param.sched_priority = ::sched_get_priority_max(SCHED_FIFO);
    }
    (void)::pthread_setschedparam(::pthread_self(), policy, &param);
  }

  void Sleep(unsigned milliseconds) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
  }

  std::uint64_t MonotonicMicroseconds() override {
    // The steady clock does not jump when the system time is set, but its starting point is
    // unspecified: only differences between two readings mean anything.
    auto t = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(t).count());
  }

  std::string ThousandsSeparator() override {
    std::string sep;
    // The empty name takes the locale from the user's environment without touching the
    // process-wide one. The separator is copied before freelocale because the string belongs to
    // the locale object. The C locale has no separator, which ends in the "," below.
    locale_t loc = ::newlocale(LC_NUMERIC_MASK, "", locale_t(nullptr));
    if (loc != locale_t(nullptr)) {
      const char *s = ::nl_langinfo_l(THOUSEP, loc);
      if (s)
        sep = s;
      ::freelocale(loc);
    }
    return sep.empty() ? "," : sep;
  }
};

} // namespace

// Lower-cases the name just as Set does when storing it. Null means missing, which lets ReadString
// tell an absent value from one of the wrong type.
const TRegValue *TRegKey::find(const std::string &name) const {
  auto it = values_.find(AsciiLowerCase(name));
  return it == values_.end() ? nullptr : &it->second;
}

bool TRegKey::ValueExists(const std::string &name) const { return find(name) != nullptr; }

std::string TRegKey::ReadString(const std::string &name) const {
  const TRegValue *v = find(name);
  if (!v)
    return {};
  if (const auto *s = std::get_if<std::string>(v))
    return *s;
  throw ERegistryException("Invalid data type for '" + name + "'");
}

std::int32_t TRegKey::ReadInteger(const std::string &name) const {
  const TRegValue *v = find(name);
  if (v)
    if (const auto *i = std::get_if<std::int32_t>(v))
      return *i;
  throw ERegistryException("Invalid data type for '" + name + "'");
}

void TRegKey::Set(const std::string &name, TRegValue value) {
  values_[AsciiLowerCase(name)] = std::move(value);
}

// The pointer leads into the registry's own map and holds as long as the registry does; adding
// further keys does not move it.
const TRegKey *TRegistry::OpenKeyReadOnly(const std::string &path) const {
  auto it = keys_.find(normalKey(path));
  return it == keys_.end() ? nullptr : &it->second;
}

void TRegistry::Set(const std::string &path, const std::string &name, TRegValue value) {
  // A key comes into being with its first value, so a cpuinfo text without any known field leaves
  // no CentralProcessor key to open.
  keys_[normalKey(path)].Set(name, std::move(value));
}

// Collects the "name : value" lines of the first processor, then sets only the values whose fields
// were found; a missing field leaves its value absent rather than empty.
TRegistry RegistryFromCpuInfo(std::string_view cpuinfo, bool is64Bit) {
  std::map<std::string, std::string> fields;
  std::size_t pos = 0;
  bool seenProcessor = false;
  while (pos < cpuinfo.size()) {
    std::size_t end = cpuinfo.find('\n', pos);
    if (end == std::string_view::npos)
      end = cpuinfo.size();
    std::string_view line = cpuinfo.substr(pos, end - pos);
    pos = end + 1;
    std::size_t colon = line.find(':');
    // Blank lines ahead of the first "processor" line are skipped; only one after it ends the
    // block.
    if (colon == std::string_view::npos) {
      if (TrimWhitespace(line).empty() && seenProcessor)
        break; // processor 0 ends at the first blank line
      continue;
    }
    std::string key = TrimWhitespace(line.substr(0, colon));
    if (key == "processor")
      seenProcessor = true;
    // emplace keeps the first of two equal names.
    fields.emplace(key, TrimWhitespace(line.substr(colon + 1)));
  }
  TRegistry reg;
  auto get = [&](const char *k) -> const std::string * {
    auto it = fields.find(k);
    return it == fields.end() ? nullptr : &it->second;
  };
  const std::string *vendor = get("vendor_id");
  if (vendor)
    reg.Set(kCentralProcessor0, "VendorIdentifier", *vendor);
  const std::string *family = get("cpu family");
  const std::string *model = get("model");
  const std::string *stepping = get("stepping");
  // The identifier needs all three numbers, giving for example "Intel64 Family 6 Model 158
  // Stepping 10". In a 64-bit build, every vendor but AuthenticAMD, a missing one included, is
  // labelled Intel64.
  if (family && model && stepping) {
    std::string arch = !is64Bit                                ? "x86"
                       : (vendor && *vendor == "AuthenticAMD") ? "AMD64"
                                                               : "Intel64";
    reg.Set(kCentralProcessor0, "Identifier",
            arch + " Family " + *family + " Model " + *model + " Stepping " + *stepping);
  }
  if (const std::string *name = get("model name"))
    reg.Set(kCentralProcessor0, "ProcessorNameString", *name);
  if (const std::string *mhz = get("cpu MHz")) {
    // from_chars reads the kernel's '.' whatever locale the process runs in.
    double v = 0;
    const char *first = mhz->data();
    auto [endp, ec] = std::from_chars(first, first + mhz->size(), v);
    // The upper bound keeps the rounded number within 32 signed bits, and lround takes "2399.998"
    // to 2400. Text that is no number leaves ~MHz unset.
    if (ec == std::errc() && endp != first && std::isfinite(v) && v >= 0 && v < 2147483647.0)
      reg.Set(kCentralProcessor0, "~MHz", static_cast<std::int32_t>(std::lround(v)));
  }
  return reg;
}

std::string PrettyNameFromOsRelease(std::string_view osRelease) {
  std::size_t pos = 0;
  while (pos < osRelease.size()) {
    std::size_t end = osRelease.find('\n', pos);
    if (end == std::string_view::npos)
      end = osRelease.size();
    std::string line = TrimWhitespace(osRelease.substr(pos, end - pos));
    pos = end + 1;
    if (line.rfind("PRETTY_NAME=", 0) != 0)
      continue;
    std::string v = line.substr(12);
    if (v.empty() || (v.front() != '"' && v.front() != '\''))
      return v;
    // Shell-like quoting: a backslash escapes the next character in double quotes.
    char quote = v.front();
    std::string out;
    // Stops at the matching quote, or at the end of the line if there is none. In double quotes,
    // "A \"B\"" yields A "B"; in single quotes a backslash is kept as text.
    for (std::size_t i = 1; i < v.size() && v[i] != quote; ++i) {
      if (quote == '"' && v[i] == '\\' && i + 1 < v.size())
        ++i;
      out += v[i];
    }
    return out;
  }
  return {};
}

TOSVersionInfo VersionFromKernelRelease(std::string_view release) {
  TOSVersionInfo v;
  v.PlatformId = VER_PLATFORM_UNIX;
  std::size_t pos = 0;
  v.MajorVersion = leadingNumber(release, pos);
  // Each further part is read only after a dot, so "6.1-rc3" gives 6, 1 and a build number of 0.
  if (pos < release.size() && release[pos] == '.') {
    ++pos;
    v.MinorVersion = leadingNumber(release, pos);
    if (pos < release.size() && release[pos] == '.') {
      ++pos;
      v.BuildNumber = leadingNumber(release, pos);
    }
  }
  return v;
}

std::uint16_t LangIDFromLocale(std::string_view locale) {
  // Cuts off the encoding and modifier, so "cs_CZ.UTF-8" becomes "cs_CZ".
  std::string name(locale.substr(0, locale.find_first_of(".@")));
  struct Row {
    const char *name;
    std::uint16_t id;
  };
  // Full names first, then the language alone.
  static const Row rows[] = {
      {"zh_TW", 1028}, {"zh_HK", 3076}, {"zh_CN", 2052}, {"zh_SG", 4100}, {"en_GB", 2057},
      {"pt_BR", 1046}, {"cs", 1029},    {"he", 1037},    {"iw", 1037},    {"ja", 1041},
      {"ko", 1042},    {"ru", 1049},    {"zh", 2052},    {"de", 1031},    {"fr", 1036},
      {"es", 3082},    {"it", 1040},    {"pl", 1045},    {"sk", 1051},    {"hu", 1038},
      {"nl", 1043},    {"pt", 2070},    {"en", 1033},
  };
  // The full name must be tried before the language alone: pt_BR finds 1046 here, while pt_PT has
  // no row and falls through to "pt", 2070.
  for (const Row &r : rows)
    if (name == r.name)
      return r.id;
  std::string lang = name.substr(0, name.find('_'));
  for (const Row &r : rows)
    if (lang == r.name)
      return r.id;
  return 1033; // C, POSIX and anything unknown: English (United States)
}

TSysQueries &NativeSysQueries() {
  // Built on the first call and shared by all callers, who must not delete it.
  static TNativeSysQueries q;
  return q;
}

} // namespace tn
