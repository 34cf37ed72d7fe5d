// Arbitrary bytes as an .ani animation: every chunk walk and frame read
// stays inside the input; an animation read keeps its counts consistent and
// gives its Xcursor images.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "cursors/cursorreader.h"
#include "cursors/xcursortheme.h"

using namespace tn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size);
  TCursor c;
  try {
    TByteBudget budget(bytes.size());
    c = ReadAniCursor({ByteReader(bytes), nullptr}, budget);
  } catch (const Exception &) {
    return 0;
  }
  if (c.Sequence.size() != c.Rates.size() || c.Sequence.empty() || c.Frames.empty())
    std::abort();
  for (std::uint32_t f : c.Sequence)
    if (f >= c.Frames.size())
      std::abort();
  for (std::uint32_t r : c.Rates)
    if (r == 0)
      std::abort();
  try {
    (void)MakeXcursorImages(c);
  } catch (const Exception &) {
  }
  return 0;
}
