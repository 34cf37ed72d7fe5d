/*
 * Turns a module's resource lookup into a shared buffer, an exception or a stream. FindResource
 * supplies the bytes in both the sharing and the stream path, and a const call to ShareResource
 * may still fill the module's FShared cache.
 */
#include "modules/resources.h"

#include "io/exceptions.h"

namespace tn {

std::optional<TSharedBytes> TResourceModule::ShareResource(const TResName &type,
                                                           const TResName &name) const {
  auto found = FindResource(type, name);
  if (!found)
    return std::nullopt;
  // The key is the address of the first byte, so two names leading to the same bytes meet here.
  // With 100 bytes cached, a request for 40 at that address gets its own uncached buffer.
  auto [shared, added] = FShared.TryEmplace(reinterpret_cast<std::uintptr_t>(found->data()));
  // Resources starting at one byte but of other lengths get buffers of
  // their own; the first keeps its place.
  if (added || shared->size() != found->size()) {
    TSharedBytes bytes;
    if (auto owner = BytesOwner())
      bytes = TSharedBytes(std::move(owner), *found);
    else
      bytes = TSharedBytes(std::vector<std::uint8_t>(found->begin(), found->end()));
    if (added)
      *shared = bytes;
    return bytes;
  }
  return *shared;
}

void ThrowMissingResource(const TResourceModule &module, const TResName &type,
                          const TResName &name) {
  if (module.LiesPastEnd(type, name))
    throw EResPastEnd(name.ToString());
  throw EResNotFound(name.ToString());
}

TResourceStream::TResourceStream(const TResourceModule &module, const TResName &name,
                                 const TResName &type)
    : TSpanStream([&] {
        auto found = module.FindResource(type, name);
        if (!found)
          ThrowMissingResource(module, type, name);
        return *found;
      }()) {}

} // namespace tn
