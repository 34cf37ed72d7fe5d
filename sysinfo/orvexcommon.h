#pragma once
// Shared pieces of the processor classes: the exception mode of their
// gathering steps and the frame of their XML report.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tn {

enum class TExceptionMode : std::uint8_t { emRaise, emMessage, emSilent };

// The report's lines.
using TStrings = std::vector<std::string>;

// Runs Step. An error (any std::exception) becomes Context + ": " + its
// message: raised again as tn::Exception (emRaise), handed to the error
// sink (emMessage) or dropped (emSilent). Anything else passes through.
void GuardedCall(const std::string &Context, TExceptionMode Mode,
                 const std::function<void()> &Step);
void GuardedCall(const std::string &Context, TExceptionMode Mode,
                 const std::function<void(int)> &Step, int Arg);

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
