// Reads arbitrary bytes as a 16-bit module, both through the icon library
// reader and the platform's resource table walk. Whatever the reader
// accepts and the writer can write must read back to the same icons, and
// writing that again must give the same file.
#include <cstdint>
#include <cstdlib>

#include "library/t16bitreader.h"
#include "library/t16bitwriter.h"
#include "modules/nemodule.h"
#include "modules/shell.h"

namespace {

using namespace tn;

void walkModule(const std::uint8_t *data, std::size_t size) {
  (void)ExtractIconCountFromBytes({data, size});
  auto module = LoadNEModuleFromBytes(std::vector<std::uint8_t>(data, data + size));
  if (!module)
    return;
  for (std::uint16_t type : {RT_ICON, RT_GROUP_ICON, RT_VERSION}) {
    for (const auto &name : module->EnumResourceNames(type)) {
      auto bytes = module->FindResource(type, name);
      if (!bytes)
        std::abort(); // every listed name is found
      volatile std::uint8_t sink = 0;
      for (std::uint8_t b : *bytes)
        sink = static_cast<std::uint8_t>(sink ^ b);
    }
  }
}

bool sameIcons(const TIconLibrary &a, const TIconLibrary &b, bool names) {
  if (a.Icons().Count() != b.Icons().Count())
    return false;
  for (int i = 0; i < a.Icons().Count(); ++i) {
    if (names && a.Icons().Strings(i) != b.Icons().Strings(i))
      return false;
    const auto &x = a.Icons().Objects(i)->Images();
    const auto &y = b.Icons().Objects(i)->Images();
    if (x.Count() != y.Count())
      return false;
    for (std::uint16_t k = 0; k < x.Count(); ++k) {
      auto bx = x.Get(k)->Bytes(), by = y.Get(k)->Bytes();
      if (!(x.Get(k)->EntryInfo() == y.Get(k)->EntryInfo()) ||
          !std::equal(bx.begin(), bx.end(), by.begin(), by.end()))
        return false;
    }
  }
  return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  walkModule(data, size);

  T16BitReader reader("fuzz.icl", std::vector<std::uint8_t>(data, data + size));
  if (!reader.Read())
    return 0;
  TIconLibrary first;
  first.Icons().Assign(std::move(reader.Icons()));
  if (first.Icons().Count() == 0)
    return 0; // a library of no icons is never written

  std::vector<std::uint8_t> written;
  std::size_t images = 0;
  try {
    T16BitWriter writer(first);
    written = writer.Build();
  } catch (const EICLReadError &) {
    return 0; // a set the format cannot hold
  }
  for (int i = 0; i < first.Icons().Count(); ++i)
    images += first.Icons().Objects(i)->Images().Count();

  T16BitReader again("fuzz.icl", written);
  if (!again.Read()) {
    // Our own file is refused only when it holds no image at all.
    if (images != 0)
      std::abort();
    return 0;
  }
  TIconLibrary second;
  second.Icons().Assign(std::move(again.Icons()));
  // A first icon named ICL is dropped with the module name, as the format
  // has it; every other name comes back.
  const bool names = first.Icons().Strings(0) != "ICL";
  if (!sameIcons(first, second, names))
    std::abort();
  if (names) {
    T16BitWriter rewriter(second);
    if (rewriter.Build() != written)
      std::abort();
  }
  return 0;
}
