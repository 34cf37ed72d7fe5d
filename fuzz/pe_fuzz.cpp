// The PE resource layer and the module reader on arbitrary bytes: every walk,
// lookup and group load must end without reading outside the input, and the
// probe of headers and root never says no where the walk finds a type.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "io/exceptions.h"
#include "library/t32bitreader.h"
#include "modules/pemodule.h"
#include "modules/shell.h"

using namespace tn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  (void)CountPEGroupIcons(bytes);
  if (auto module = TPEModule::FromSpan(bytes)) {
    for (std::size_t head : {std::size_t{64}, std::size_t{4096}}) {
      TSpanStream stream(bytes);
      if (!TPEModule::MayHaveResourceType(stream, bytes.first(std::min(head, size)),
                                          RT_GROUP_ICON) &&
          !module->EnumResourceNames(TResName(RT_GROUP_ICON)).empty())
        std::abort();
    }
    std::size_t total = 0;
    for (const TResName &type : module->EnumResourceTypes())
      for (const TResName &name : module->EnumResourceNames(type)) {
        if (auto res = module->FindResource(type, name))
          for (std::uint8_t b : *res) // touch every byte the span claims
            total += b;
        auto langs = module->EnumResourceLanguages(type, name);
        for (std::size_t i = 0; i < langs.size() && i < 8; ++i)
          (void)module->FindResourceEx(type, name, langs[i]);
      }
    for (const TResourceInfo &info : module->Resources())
      total += info.Size;
    (void)total;
  }
  T32BitReader reader("fuzz.dll");
  try {
    if (reader.ReadModule(LoadPEModuleFromBytes({data, data + size})))
      for (auto &entry : reader.Icons()) {
        TMemorySink out;
        entry.second->SaveToStream(out);
      }
  } catch (const Exception &) {
    // Missing resources and short reads are reported errors, not faults.
  }
  return 0;
}
