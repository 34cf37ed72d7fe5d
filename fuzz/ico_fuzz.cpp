// Loads arbitrary bytes as an .ico file, writes what loaded and reads it back:
// nothing may crash, and a re-save of our own output must be stable.
#include <cstdint>
#include <cstdlib>

#include "iconmodel/advancedicon.h"
#include "io/exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  using namespace tn;
  TAdvancedIcon icon;
  try {
    TMemoryStream in(std::vector<std::uint8_t>(data, data + size));
    if (!icon.LoadFromStream(in))
      return 0;
  } catch (const Exception &) {
    return 0;
  }
  TMemorySink out;
  icon.SaveToStream(out);
  if (out.Bytes().empty())
    return 0;
  TAdvancedIcon again;
  TMemoryStream in2(out.Bytes());
  if (!again.LoadFromStream(in2) || again.Images().Count() != icon.Images().Count())
    std::abort();
  TMemorySink out2;
  again.SaveToStream(out2);
  if (out2.Bytes() != out.Bytes())
    std::abort();
  return 0;
}
