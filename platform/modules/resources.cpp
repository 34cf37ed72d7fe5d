#include "modules/resources.h"

#include "io/exceptions.h"

namespace tn {

std::optional<TSharedBytes> TResourceModule::ShareResource(const TResName &type,
                                                           const TResName &name) const {
  auto found = FindResource(type, name);
  if (!found)
    return std::nullopt;
  auto [it, added] = FShared.try_emplace({found->data(), found->size()});
  if (added) {
    if (auto owner = BytesOwner())
      it->second = TSharedBytes(std::move(owner), *found);
    else
      it->second = TSharedBytes(std::vector<std::uint8_t>(found->begin(), found->end()));
  }
  return it->second;
}

TResourceStream::TResourceStream(const TResourceModule &module, const TResName &name,
                                 const TResName &type)
    : TSpanStream([&] {
        auto found = module.FindResource(type, name);
        if (!found)
          throw EResNotFound(name.ToString());
        return *found;
      }()) {}

} // namespace tn
