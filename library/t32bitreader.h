#pragma once
// Reader of 32-bit and 64-bit modules (Portable Executable): every group icon
// of the module loaded as a data file, one icon per group, named after the
// resource.
#include <memory>
#include <optional>
#include <string>

#include "iconmodel/bytebudget.h"
#include "library/iconlibrary.h"
#include "modules/resources.h"

namespace tn {

class T32BitReader final : public TICLReader {
public:
  explicit T32BitReader(std::string fileName);
  // Releases the icons still held first, then the module.
  ~T32BitReader() override;

  // False only when the module cannot be loaded as a data file. Errors while
  // a group is loaded (a missing image resource: "Resource %s not found"; one
  // in the part of a file cut short: "Cut short: resource %s lies past the
  // end of the file"; a module naming more image bytes than its size
  // allows) propagate.
  bool Read() override;
  // Read over a module loaded by other means (from bytes, in tests); a null
  // module is a load that failed.
  bool ReadModule(std::unique_ptr<TResourceModule> module);
  // Loads one group and appends it to Icons, also when its header is refused.
  void AddGroupIcon(const TResName &name);
  // The enumeration callback; always asks for more.
  static bool EnumGroupIconProc(const TResourceModule &module, const TResName &type,
                                const TResName &name, T32BitReader &reader);

private:
  static void compact(TAdvancedIcon &icon);
  std::unique_ptr<TResourceModule> FModule; // null until a load succeeds
  std::optional<TByteBudget> FBudget;
};

} // namespace tn
