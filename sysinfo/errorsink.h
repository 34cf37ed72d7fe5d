#pragma once
// Where the processor classes' guarded steps report an error in message
// mode. The command-line program keeps the default (a line on standard
// error); the window installs a sink that shows a box titled "Error" with
// an OK button and the error icon, owned by no window.
#include <functional>
#include <string>

namespace tn {

using TErrorSink = std::function<void(const std::string &text)>;

// Replaces the sink; an empty function restores the default. Returns the
// sink that was installed before.
TErrorSink SetErrorSink(TErrorSink sink);
// Hands one message to the current sink.
void ShowErrorMessage(const std::string &text);

} // namespace tn
