/*
 * Keeps one replaceable callback for error text in a function-local static, so it is ready at its
 * first use; an empty replacement becomes the stderr writer.
 */
#include "sysinfo/errorsink.h"

#include <cstdio>

namespace tn {

namespace {

void toStderr(const std::string &text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

TErrorSink &current() {
  static TErrorSink sink = toStderr;
  return sink;
}

} // namespace

TErrorSink SetErrorSink(TErrorSink sink) {
  TErrorSink old = std::move(current());
  current() = sink ? std::move(sink) : TErrorSink(toStderr);
  return old;
}

void ShowErrorMessage(const std::string &text) { current()(text); }

} // namespace tn
