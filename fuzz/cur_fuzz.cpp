// Arbitrary bytes as a .cur file (or, read as a module, its cursor
// resources): every read stays inside the input, a cursor read is written
// out and read back to the same images, and its Xcursor images are made.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "cursors/cursorreader.h"
#include "cursors/xcursortheme.h"
#include "iconmodel/hiresicon.h"

using namespace tn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(data, data + size);
  std::vector<TCursor> cursors;
  try {
    cursors = ReadCursorBytes({ByteReader(*bytes), bytes}, "fuzz.cur");
  } catch (const Exception &) {
    return 0;
  }
  for (const TCursor &c : cursors) {
    if (c.Kind != TCursorKind::Cur)
      continue;
    const std::vector<std::uint8_t> file = c.FileBytes();
    if (c.Frames.empty() || c.Frames[0].Images.empty())
      continue;
    TByteBudget budget(file.size());
    const TCursorFrame again = ReadCurFrame({ByteReader(file), nullptr}, budget);
    if (again.Images.size() != c.Frames[0].Images.size())
      std::abort();
    for (std::size_t i = 0; i < again.Images.size(); ++i)
      if (!(again.Images[i].Data == c.Frames[0].Images[i].Data) ||
          again.Images[i].XHotspot != c.Frames[0].Images[i].XHotspot)
        std::abort();
    try {
      (void)MakeXcursorImages(c);
    } catch (const Exception &) {
    }
  }
  return 0;
}
