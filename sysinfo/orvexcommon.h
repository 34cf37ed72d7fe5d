#pragma once
// Shared pieces of the processor classes: the exception mode of their
// gathering steps and the frame of their XML report.
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace tn {

enum class TExceptionMode : std::uint8_t { emRaise, emMessage, emSilent };

// The report's lines.
using TStrings = std::vector<std::string>;

// The processor classes' common base: each names its class and writes what
// it gathered as XML lines (standalone: framed by XMLHeader and XMLFooter).
class TReportable {
public:
  virtual ~TReportable() = default;
  virtual const char *ClassName() const = 0;
  virtual void Report(TStrings &SL, bool Standalone) const = 0;
};

// Runs Step. An error (any std::exception) becomes Context + ": " + its
// message: raised again as tn::Exception (emRaise), handed to the error
// sink (emMessage) or dropped (emSilent). Anything else passes through.
void GuardedCall(const std::string &Context, TExceptionMode Mode,
                 const std::function<void()> &Step);
void GuardedCall(const std::string &Context, TExceptionMode Mode,
                 const std::function<void(int)> &Step, int Arg);

// count bits of a register from bit lo up (count below 32).
unsigned RegisterBits(std::uint32_t v, unsigned lo, unsigned count);
// The registers' bytes as text, each low byte first, cut at the first zero
// byte: how the identification instruction hands over its strings.
std::string RegisterText(std::initializer_list<std::uint32_t> registers);

// What the report's header names.
struct TXMLContext {
  std::string OSFullName;
  std::int32_t OSMajor = 0, OSMinor = 0, OSBuild = 0;
  std::string MachineName;
  std::uint16_t LangID = 1033; // the system's default language
};
// The running system's values.
TXMLContext CurrentXMLContext();

constexpr const char *kComponentName = "Quenvik System Information Component";
constexpr const char *kComponentVersion = "8.3";
constexpr const char *kComponentCopyright = "Copyright (C) 2026 Quenvik";

// The encoding name that labels the report for a language identifier.
const char *XMLEncodingName(std::uint16_t langId);
// The declaration and the opening "classes" element.
void XMLHeader(TStrings &SL);
void XMLHeader(TStrings &SL, const TXMLContext &ctx);
void XMLFooter(TStrings &SL);
// "&", '"', "'", ">" and "<" become entities, in that order. So that the
// document stays well-formed whatever the encoding label says, characters
// beyond ASCII then become character references (invalid UTF-8 bytes are
// read as Latin-1) and control characters that XML forbids are dropped.
std::string XMLEscape(const std::string &S);

} // namespace tn
