/*
 * Prints messages, summaries and the progress line on stderr, keeps the run's exit status, and
 * escapes text for plain and JSON output. Warn goes through Error, and Remark through Note; both
 * paths end in line, which wipes the progress line first so that a message starts on an empty one.
 * The state sits in the single Console that Get returns, and EndRun reads the status from it as
 * the last step.
 */
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "cli/cli.h"
#include "io/mappedfile.h"
#include "io/text.h"

namespace tn::cli {

Console &Console::Get() {
  static Console console;
  return console;
}

Console::Console() : terminal_(::isatty(STDERR_FILENO) != 0) {}

void Console::clearLine() {
  // Stays 0 where stderr is no terminal, because Progress returns early there; redirected output
  // thus gets no carriage returns.
  if (shown_ == 0)
    return;
  std::cerr << "\r" << std::string(shown_, ' ') << "\r";
  shown_ = 0;
}

void Console::Warn(const std::string &file, const std::string &message) {
  Error(file + ": " + message);
}

void Console::Error(const std::string &text) {
  status_ = 1;
  line(std::string(kProgram) + ": " + text);
}

void Console::Remark(const std::string &file, const std::string &message) {
  Note(std::string(kProgram) + ": " + file + ": " + message);
}

void Console::Note(const std::string &text) {
  if (!quiet_)
    line(text);
}

void Console::line(const std::string &text) {
  clearLine();
  std::cerr << PlainText(text) << std::endl;
}

void Console::Progress(const std::string &text) {
  if (!terminal_ || quiet_)
    return;
  std::string shown = PlainText(text);
  // A line longer than the terminal would wrap and no longer be replaced.
  struct winsize ws {};
  // A failed call or a reported width of 0 or 1 falls back to 80 columns. The cut then leaves the
  // last column free.
  const std::size_t columns =
      ::ioctl(STDERR_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 1 ? ws.ws_col : 80;
  if (shown.size() >= columns)
    shown = std::string(CutUtf8(shown, columns - 1));
  // The rest of a longer text shown before is blanked out.
  std::cerr << "\r" << shown << std::string(shown_ > shown.size() ? shown_ - shown.size() : 0, ' ')
            << std::flush;
  // Keeps the widest text so far: after 40 bytes and then 25, it stays 40 and the next line is
  // padded to that.
  shown_ = std::max(shown_, shown.size());
}

void Console::EndProgress(const std::string &finalText) {
  if (!terminal_ || quiet_)
    return;
  if (finalText.empty()) {
    clearLine();
    std::cerr << std::flush;
    return;
  }
  std::cerr << "\r" << finalText
            << std::string(shown_ > finalText.size() ? shown_ - finalText.size() : 0, ' ') << "\n";
  shown_ = 0;
}

void EndRun() {
  // _exit flushes no stream and runs no destructors, so buffered output would be lost without
  // these calls.
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  StopWatchingMappedFiles();
  ::_exit(Console::Get().Status());
}

void AppendEscaped(std::string &out, std::string_view text, bool json) {
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    // Bytes from 0x80 up pass unchanged, which keeps UTF-8 sequences whole. The unsigned value
    // matters here, as a signed char would make them negative and so less than 0x20.
    if (u >= 0x20 && (json ? c != '"' && c != '\\' : u != 0x7F)) {
      out += c;
      continue;
    }
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default: {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
    }
  }
}

std::string Counted(std::size_t n, const std::string &noun) {
  return std::to_string(n) + " " + noun + (n == 1 ? "" : "s");
}

std::string PlainText(const std::string &text) {
  std::string out;
  AppendEscaped(out, ValidUtf8(text), false);
  return out;
}

} // namespace tn::cli
