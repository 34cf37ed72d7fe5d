#include "library/t32bitreader.h"

#include "io/exceptions.h"
#include "modules/pemodule.h"

namespace tn {

T32BitReader::T32BitReader(std::string fileName) : TICLReader(std::move(fileName)) {}

T32BitReader::~T32BitReader() {
  FIcons.clear();
  FModule.reset();
}

bool T32BitReader::Read() { return ReadModule(LoadPEModule(FFileName)); }

bool T32BitReader::ReadModule(std::unique_ptr<TResourceModule> module) {
  FModule = std::move(module);
  if (!FModule)
    return false;
  FBudget.emplace(FModule->FileSize());
  const TResName type(RT_GROUP_ICON);
  for (const TResName &name : FModule->EnumResourceNames(type))
    if (FIcons.size() >= FMaxIcons || !EnumGroupIconProc(*FModule, type, name, *this))
      break;
  return true;
}

bool T32BitReader::EnumGroupIconProc(const TResourceModule &, const TResName &,
                                     const TResName &name, T32BitReader &reader) {
  reader.AddGroupIcon(name);
  return true;
}

void T32BitReader::AddGroupIcon(const TResName &name) {
  FBudget->Charge(0);
  auto icon = std::make_unique<TAdvancedIcon>();
  try {
    // The result is not used: a refused header still gives an entry.
    (void)icon->LoadFromResource(*FModule, name, &*FBudget);
  } catch (const EReadError &) {
    // A group cut short inside its header or entries keeps the images read
    // so far; a missing image resource, by contrast, is the caller's error.
  }
  compact(*icon);
  icon->SetSource({FFileName, name, FModule->FindResourceLanguage(TResName(RT_GROUP_ICON), name)});
  FIcons.emplace_back(name.IsNumber() ? std::to_string(name.Id()) : name.Text(), std::move(icon));
}

void T32BitReader::compact(TAdvancedIcon &icon) {
  // A header may claim up to 65535 images and have their slots reserved
  // while only a few entries follow; thousands of such groups sharing one
  // resource would otherwise hold gigabytes of empty slots.
  TIconImageList &images = icon.Images();
  if (images.Capacity() <= images.Count())
    return;
  std::vector<std::unique_ptr<TIconImage>> held;
  held.reserve(images.Count());
  while (images.Count() > 0)
    held.push_back(images.Extract(static_cast<std::uint16_t>(images.Count() - 1)));
  images.Clear(); // releases the slots
  images.SetCapacity(static_cast<std::uint16_t>(held.size()));
  for (auto it = held.rbegin(); it != held.rend(); ++it)
    images.Add(std::move(*it));
}

} // namespace tn
