#pragma once
// Placeholder until the icon renderer lands.
namespace tn {
class THiResIcon {
public:
  virtual ~THiResIcon() = default;
};
} // namespace tn
