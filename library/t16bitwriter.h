#pragma once
#include <string>

#include "library/iconlibrary.h"

namespace tn {

// Placeholder until the library writer lands.
class T16BitWriter final {
public:
  explicit T16BitWriter(const TIconLibrary &library) : FLibrary(library) {}
  void SaveToFile(const std::string &) const {
    (void)FLibrary;
    throw EICLReadError("Writing icon libraries is not available yet");
  }

private:
  const TIconLibrary &FLibrary;
};

} // namespace tn
