// The PE writer on arbitrary bytes: a module whose tree reads whole is
// written again with the same resources, then with an icon set, and read
// back; the second reading must find every resource with its bytes. Any
// refusal is a reported error, never a fault.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "io/exceptions.h"
#include "io/streams.h"
#include "library/moduleiconwriter.h"
#include "modules/pemodule.h"
#include "modules/pewriter.h"

using namespace tn;

namespace {

std::vector<std::uint8_t> written(const TPERewrite &w) {
  TMemorySink sink;
  w.WriteTo(sink);
  std::vector<std::uint8_t> out = sink.TakeBytes();
  if (out.size() != w.Size())
    __builtin_trap();
  return out;
}

// Every leaf of the section, in its order, with its bytes.
void expectLeaves(const TResourceSection &section, const std::vector<std::uint8_t> &file) {
  auto again = TPEModule::FromSpan(file);
  if (!again || !again->ResourcesIntact())
    __builtin_trap();
  const std::vector<TResourceInfo> read = again->Resources();
  const auto &want = section.Leaves();
  if (read.size() != want.size())
    __builtin_trap();
  for (std::size_t i = 0; i < read.size(); ++i) {
    const auto bytes = again->FileBytes().subspan(read[i].FileOffset, read[i].Size);
    if (!(read[i].Type == want[i].Type) || !(read[i].Name == want[i].Name) ||
        read[i].Language != want[i].Language || read[i].CodePage != want[i].CodePage ||
        !std::equal(bytes.begin(), bytes.end(), want[i].Data.begin(), want[i].Data.end()))
      __builtin_trap();
  }
}

// A one-image icon of 16 pixels, 4 bits.
const std::vector<std::uint8_t> &smallIco() {
  static const std::vector<std::uint8_t> ico = [] {
    std::vector<std::uint8_t> image(40 + 64 + 128 + 64, 0x5A);
    const std::uint8_t head[40] = {40, 0, 0, 0, 16, 0, 0, 0, 32, 0, 0, 0, 1, 0, 4};
    std::copy(std::begin(head), std::end(head), image.begin());
    std::vector<std::uint8_t> out = {0, 0, 1, 0, 1, 0, 16, 16, 16, 0, 1, 0, 4, 0};
    const auto size = static_cast<std::uint32_t>(image.size());
    for (int i = 0; i < 4; ++i)
      out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
    for (std::uint8_t b : {22, 0, 0, 0})
      out.push_back(b);
    out.insert(out.end(), image.begin(), image.end());
    return out;
  }();
  return ico;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  auto module = TPEModule::FromSpan(bytes);
  if (!module || !module->ResourcesIntact())
    return 0;
  try {
    std::vector<TResourceLeaf> leaves;
    for (const TResourceInfo &r : module->Resources())
      leaves.push_back({r.Type, r.Name, r.Language, r.CodePage,
                        module->FileBytes().subspan(r.FileOffset, r.Size)});
    const TResourceSection section(std::move(leaves));
    const TPERewrite same = TPERewrite::Plan(*module, section, {true});
    expectLeaves(section, written(same));
  } catch (const EPEWriteError &) {
    // Layouts the writer does not rebuild are refused.
  }
  try {
    const TModuleIconWriter writer({data, data + size}, "fuzz.exe");
    TAdvancedIcon icon;
    TSpanStream s(smallIco());
    if (!icon.LoadFromStream(s))
      __builtin_trap();
    const TModuleIconChange change = writer.Plan(icon, {std::nullopt, std::nullopt, true});
    auto again = TPEModule::FromBytes(written(change.File));
    if (!again || !again->FindResource(TResName(RT_GROUP_ICON), change.Group))
      __builtin_trap();
  } catch (const Exception &) {
    // Damaged trees, duplicate leaves and unwritable layouts are refused.
  }
  return 0;
}
