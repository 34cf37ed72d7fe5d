#pragma once
#include "library/iconlibrary.h"

namespace tn {

// Placeholder until the module reader lands: reads nothing.
class T16BitReader final : public TICLReader {
public:
  explicit T16BitReader(std::string fileName) : TICLReader(std::move(fileName)) {}
  bool Read() override { return false; }
};

} // namespace tn
