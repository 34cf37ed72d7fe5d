/*
 * Holds what the processor classes share when they gather and report. GuardedCall runs a step and
 * passes a std::exception to handle, which rethrows, shows or drops it by mode. The register
 * helpers cut bit fields and text out of raw values. For a report, XMLHeader comes first and
 * XMLFooter last, and the header's variable text goes through XMLEscape.
 */
#include "sysinfo/orvexcommon.h"

#include <cstdio>
#include <exception>

#include "io/exceptions.h"
#include "io/text.h"
#include "sysinfo/errorsink.h"
#include "sysinfo/routines.h"
#include "sysinfo/textformat.h"
#include "system/sysqueries.h"

namespace tn {

namespace {

// The text is built before the mode is looked at. With emRaise the new Exception carries only that
// text, so the type of the original error is lost to the caller.
void handle(const std::string &context, TExceptionMode mode, const std::exception &e) {
  std::string text = context + ": " + e.what();
  switch (mode) {
  case TExceptionMode::emRaise:
    throw Exception(text);
  case TExceptionMode::emMessage:
    ShowErrorMessage(text);
    break;
  case TExceptionMode::emSilent:
    break;
  }
}

// Searching resumes behind the inserted text, so replacing "&" by "&amp;" does not find its own
// result again. from must not be empty, or the loop would not end.
void replaceAll(std::string &s, const std::string &from, const std::string &to) {
  for (std::size_t p = s.find(from); p != std::string::npos; p = s.find(from, p + to.size()))
    s.replace(p, from.size(), to);
}

bool xmlChar(std::uint32_t cp) {
  return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) ||
         (cp >= 0xE000 && cp <= 0xFFFD) || (cp >= 0x10000 && cp <= 0x10FFFF);
}

} // namespace

void GuardedCall(const std::string &Context, TExceptionMode Mode,
                 const std::function<void()> &Step) {
  try {
    Step();
  } catch (const std::exception &e) {
    handle(Context, Mode, e);
  }
}

void GuardedCall(const std::string &Context, TExceptionMode Mode,
                 const std::function<void(int)> &Step, int Arg) {
  try {
    Step(Arg);
  } catch (const std::exception &e) {
    handle(Context, Mode, e);
  }
}

// Example: v = 0x0F29, lo = 8, count = 4 gives 15. lo must be below 32 as well, since a wider
// shift is undefined.
unsigned RegisterBits(std::uint32_t v, unsigned lo, unsigned count) {
  return (v >> lo) & ((1u << count) - 1);
}

// Example: 0x756E6547 yields "Genu", as its lowest byte 0x47 is the G.
std::string RegisterText(std::initializer_list<std::uint32_t> registers) {
  std::string s;
  for (std::uint32_t r : registers)
    for (int i = 0; i < 4; ++i)
      s += static_cast<char>(r >> (8 * i));
  return s.substr(0, s.find('\0'));
}

TXMLContext CurrentXMLContext() {
  const TRoutinesState &r = Routines();
  TXMLContext c;
  c.OSFullName = r.OSFullName;
  c.OSMajor = r.OSMajor;
  c.OSMinor = r.OSMinor;
  c.OSBuild = r.OSBuild;
  c.MachineName = r.MachineName;
  c.LangID = NativeSysQueries().SystemDefaultLangID();
  return c;
}

const char *XMLEncodingName(std::uint16_t langId) {
  switch (langId) {
  case 1028:
    return "Big5";
  case 1029:
    return "windows-1250";
  case 1037:
    return "hebrew";
  case 1041:
    return "Shift_JIS";
  case 1042:
    return "korean";
  case 1049:
    return "KOI8-R";
  case 2052:
    return "GB2312";
  default:
    return "iso8859-1";
  }
}

void XMLHeader(TStrings &SL) { XMLHeader(SL, CurrentXMLContext()); }

// The escaped temporaries live until the full push_back expression ends, so their c_str() pointers
// are valid while Format reads them.
void XMLHeader(TStrings &SL, const TXMLContext &ctx) {
  SL.push_back(Format("<?xml version=\"1.0\" encoding=\"%s\" standalone=\"yes\"?>",
                      XMLEncodingName(ctx.LangID)));
  // The system's name is escaped too: a host's own description may hold
  // any character.
  SL.push_back(Format("<classes componentname=\"%s\" version=\"%s\" copyright=\"%s\" os=\"%s "
                      "(%d.%d.%d)\" machine=\"%s\">",
                      XMLEscape(kComponentName).c_str(), kComponentVersion,
                      XMLEscape(kComponentCopyright).c_str(), XMLEscape(ctx.OSFullName).c_str(),
                      ctx.OSMajor, ctx.OSMinor, ctx.OSBuild, XMLEscape(ctx.MachineName).c_str()));
}

void XMLFooter(TStrings &SL) { SL.push_back("</classes>"); }

std::string XMLEscape(const std::string &S) {
  std::string s = S;
  // The ampersand must go first; later it would also escape the ampersands of the entities just
  // inserted.
  replaceAll(s, "&", "&amp;");
  replaceAll(s, "\"", "&quot;");
  replaceAll(s, "'", "&apos;");
  replaceAll(s, ">", "&gt;");
  replaceAll(s, "<", "&lt;");
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    auto c = static_cast<unsigned char>(s[i]);
    std::uint32_t cp = c;
    std::size_t len = 1;
    if (c >= 0x80) {
      std::size_t n = Utf8Sequence(s, i, cp);
      if (n)
        len = n;
      else
        cp = c; // a stray byte: Latin-1
    }
    // Advances before the filter, so a dropped character is stepped over and the loop cannot stall
    // on it.
    i += len;
    if (!xmlChar(cp))
      continue;
    // The entities from the first pass are ASCII and pass unchanged. A lone byte 0xE9 and the
    // UTF-8 pair C3 A9 both become "&#233;".
    if (cp < 0x80)
      out += static_cast<char>(cp);
    else
      out += "&#" + std::to_string(cp) + ";";
  }
  return out;
}

} // namespace tn
