#include "modules/resources.h"

#include "io/exceptions.h"

namespace tn {

TResourceStream::TResourceStream(const TResourceModule &module, const TResName &name,
                                 const TResName &type)
    : TSpanStream([&] {
        auto found = module.FindResource(type, name);
        if (!found)
          throw EResNotFound(name.ToString());
        return *found;
      }()) {}

} // namespace tn
