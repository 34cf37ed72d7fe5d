#pragma once
// Module resources: the stand-in for a loaded module's resource section.
// A resource name travels as a small tagged value (number or text) where the
// platform passed a pointer that was either an integer or a string.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "io/opentable.h"
#include "io/sharedbytes.h"
#include "io/streams.h"

namespace tn {

constexpr std::uint16_t RT_ICON = 3;
constexpr std::uint16_t RT_GROUP_ICON = 14;
constexpr std::uint16_t RT_VERSION = 16;

class TResName final {
public:
  TResName() = default;
  TResName(std::uint16_t id) : isNumber_(true), id_(id) {} // NOLINT: ids convert
  explicit TResName(std::string text) : text_(std::move(text)) {}

  // The readable-string test of the old API becomes "is this a number".
  bool IsNumber() const { return isNumber_; }
  std::uint16_t Id() const { return id_; }
  const std::string &Text() const { return text_; }
  // Numbers are named in decimal, names by their text.
  std::string ToString() const { return isNumber_ ? std::to_string(id_) : text_; }

  friend bool operator==(const TResName &, const TResName &) = default;

private:
  bool isNumber_ = false;
  std::uint16_t id_ = 0;
  std::string text_;
};

// A module whose resources can be read without running its code.
class TResourceModule {
public:
  virtual ~TResourceModule() = default;
  // The bytes of the resource, or nothing when the module lacks it. The span
  // stays valid while the module lives.
  virtual std::optional<std::span<const std::uint8_t>> FindResource(const TResName &type,
                                                                    const TResName &name) const = 0;
  // Every name of a type, in the module's own order.
  virtual std::vector<TResName> EnumResourceNames(const TResName &type) const = 0;
  // The language of the entry FindResource picks; nothing for modules
  // without languages.
  virtual std::optional<std::uint16_t> FindResourceLanguage(const TResName &type,
                                                            const TResName &name) const {
    (void)type;
    (void)name;
    return std::nullopt;
  }

  // The resource's bytes as a buffer its holders share, or nothing when the
  // module lacks it: a view of the module's own bytes where something keeps
  // them alive (BytesOwner), a copy otherwise. Bytes asked for again, under
  // any name, come back as the same buffer.
  std::optional<TSharedBytes> ShareResource(const TResName &type, const TResName &name) const;
  // The size of the file the module was read from; 0 when unknown.
  virtual std::uint64_t FileSize() const { return 0; }
  // Whether the resource FindResource finds nothing for is listed but its
  // bytes lie beyond the end of the file, where the module's own headers
  // put them: the file was cut short. False for a resource that is simply
  // missing or points nowhere.
  virtual bool LiesPastEnd(const TResName &type, const TResName &name) const {
    (void)type;
    (void)name;
    return false;
  }

protected:
  // What keeps the bytes FindResource hands out alive beyond the module.
  virtual std::shared_ptr<const void> BytesOwner() const { return nullptr; }

private:
  mutable TOpenTable<std::uintptr_t, TSharedBytes, UINTPTR_MAX> FShared; // by first byte
};

// The error for a resource FindResource finds nothing for: EResPastEnd
// when its bytes are in the part of the file that is missing, EResNotFound
// ("Resource %s not found") otherwise.
[[noreturn]] void ThrowMissingResource(const TResourceModule &module, const TResName &type,
                                       const TResName &name);

// The bytes of one module resource; ThrowMissingResource's error when missing.
class TResourceStream final : public TSpanStream {
public:
  TResourceStream(const TResourceModule &module, const TResName &name, const TResName &type);
};

} // namespace tn
