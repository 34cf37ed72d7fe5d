#pragma once
#include "library/iconlibrary.h"

namespace tn {

// Placeholder until the module reader lands: reads nothing.
class T32BitReader final : public TICLReader {
public:
  explicit T32BitReader(std::string fileName) : TICLReader(std::move(fileName)) {}
  bool Read() override { return false; }
};

} // namespace tn
