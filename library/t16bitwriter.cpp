#include "library/t16bitwriter.h"

#include <algorithm>

#include "io/bytereader.h"
#include "io/scopeguard.h"
#include "modules/neformat.h"

namespace tn {

namespace {

constexpr std::uint32_t kNeHeaderPos = 0x80;
constexpr std::uint16_t kResourceFlags = 0x1C30; // movable, shareable, discardable
constexpr std::uint16_t kTypeGroupIcon = ne::kIntegerId | RT_GROUP_ICON;
constexpr std::uint16_t kTypeIcon = ne::kIntegerId | RT_ICON;
constexpr char kModuleName[] = "ICL";
// Every resource of non-zero length takes at least one unit of the 16-bit
// offsets, so many small resources run out of them as surely as large ones.
constexpr char kTooLarge[] =
    "The icons and images do not fit the 16-bit resource offsets of an Iconlibrary";

std::uint64_t alignUp(std::uint64_t pos, std::uint16_t shift) {
  const std::uint64_t unit = std::uint64_t{1} << shift;
  return (pos + unit - 1) & ~(unit - 1);
}

std::string_view storedName(const std::string &name) {
  return std::string_view(name).substr(0, T16BitWriter::kMaxNameLength);
}

std::uint64_t groupSize(const TAdvancedIcon &icon) {
  return TIconDir::kSize + std::uint64_t{TGroupIconDirEntry::kSize} * icon.Images().Count();
}

} // namespace

std::optional<std::uint16_t> FitAlignShift(std::uint64_t start,
                                           std::span<const std::uint64_t> sizes, std::uint16_t from,
                                           std::uint64_t *fileSize) {
  for (std::uint32_t s = from; s <= T16BitWriter::kMaxAlignShift; ++s) {
    const auto shift = static_cast<std::uint16_t>(s);
    const std::uint64_t limit = std::uint64_t{0xFFFF} << shift;
    std::uint64_t pos = alignUp(start, shift);
    bool fits = true;
    for (std::uint64_t size : sizes) {
      std::uint64_t finish = alignUp(pos + size, shift);
      if (pos > limit || finish - pos > limit) {
        fits = false;
        break;
      }
      pos = finish;
    }
    if (fits && pos + 2 <= 0xFFFFFFFFull) {
      if (fileSize)
        *fileSize = pos + 2;
      return shift;
    }
  }
  return std::nullopt;
}

T16BitWriter::T16BitWriter(const TIconLibrary &library) : FLibrary(library) {
  const TIconList &icons = FLibrary.Icons();
  std::uint64_t total = 0;
  for (const auto &entry : icons.Entries())
    total += entry.second->Images().Count();
  // More images than fit the field are refused by CheckLayout.
  FImageTotal = static_cast<std::uint32_t>(std::min<std::uint64_t>(total, UINT32_MAX));
}

void T16BitWriter::CheckLayout() {
  const TIconList &icons = FLibrary.Icons();
  // The set's own limits first, for writers made without SaveToFile.
  FLibrary.CheckSize();
  const auto n = static_cast<std::uint32_t>(icons.Count());
  if (FImageTotal > kMaxImages)
    throw EICLReadError("Iconlibraries with more than 32767 images are not possible (the set "
                        "holds " +
                        std::to_string(FImageTotal) + ")");
  // A zero length ends the name table, which would cost every later name.
  std::uint64_t namesEnd = 0xD4 + 12ull * (n + FImageTotal) + 1 + 3 + 1;
  for (std::uint32_t i = 0; i < n; ++i) {
    const std::string &name = icons.Strings(static_cast<int>(i));
    if (name.empty())
      throw EICLReadError("Icon " + std::to_string(i + 1) +
                          " has an empty name, which an Iconlibrary cannot store");
    namesEnd += 1 + storedName(name).size();
  }
  FResourceSizes.clear();
  FResourceSizes.reserve(n + FImageTotal);
  for (const auto &entry : icons.Entries())
    FResourceSizes.push_back(groupSize(*entry.second));
  for (const auto &entry : icons.Entries()) {
    const TIconImageList &images = entry.second->Images();
    for (std::uint16_t k = 0; k < images.Count(); ++k)
      FResourceSizes.push_back(images.Get(k)->Bytes().size());
  }
  // The estimate leaves the fill out; the shift then grows until the padded
  // layout fits as well.
  std::uint64_t estimate = namesEnd;
  for (std::uint64_t size : FResourceSizes)
    estimate += size;
  FMinShift = 0;
  while (FMinShift < kMaxAlignShift && estimate > (std::uint64_t{0xFFFF} << FMinShift))
    ++FMinShift;
  auto shift = FitAlignShift(namesEnd, FResourceSizes, FMinShift, &FFileSize);
  if (!shift)
    throw EICLReadError(kTooLarge);
  FAlignShift = *shift;
}

std::vector<std::uint8_t> T16BitWriter::Build() {
  CheckLayout();
  TMemorySink sink;
  sink.Reserve(static_cast<std::size_t>(FFileSize));
  WriteTo(sink);
  return sink.TakeBytes();
}

std::uint64_t T16BitWriter::SaveToFile(const std::string &fileName) {
  CheckLayout();
  TSaveFile file(fileName);
  WriteTo(file);
  file.Commit();
  return FFileSize;
}

void T16BitWriter::WriteTo(TByteSink &sink) {
  const auto n = static_cast<std::size_t>(FLibrary.Icons().Count());
  FGroupEntryPos.assign(n, 0);
  FIconEntryPos.assign(FImageTotal, 0);
  FStream.Clear();
  WriteHeader();
  WriteResourceTable();
  WriteNameTable();
  ComputeAlignShift();
  LayOutResources();
  sink.Write(FStream.Bytes());
  WriteResources(sink);
  sink.Flush();
}

void T16BitWriter::write16(std::uint16_t v) {
  std::array<std::uint8_t, 2> b{};
  store16(b.data(), v);
  FStream.WriteBuffer(b.data(), b.size());
}

void T16BitWriter::WriteHeader() {
  std::array<std::uint8_t, ne::kDosStubSize + ne::kNeHeaderSize> h{};
  store16(&h[0], kMzSignature);
  store32(&h[kNewHeaderOffset], kNeHeaderPos);
  h[0x7E] = 0x49;
  h[0x7F] = 0x4D;
  std::uint8_t *neh = &h[kNeHeaderPos];
  store16(neh, kNeSignature);
  store16(neh + ne::kNeSegTab, 0x40);
  store16(neh + ne::kNeRsrcTab, 0x40);
  neh[ne::kNeExeTyp] = 2; // Windows
  store16(neh + ne::kNeExpVer, 0x0300);
  FNameTableFieldPos = kNeHeaderPos + ne::kNeResTab;
  FStream.WriteBuffer(h.data(), h.size());
}

void T16BitWriter::WriteResourceTable() {
  FResTablePos = static_cast<std::uint32_t>(FStream.Position());
  write16(0); // alignment shift, filled in by ComputeAlignShift
  const TIconList &icons = FLibrary.Icons();
  auto typeHeader = [&](std::uint16_t typeId, std::uint16_t count) {
    std::array<std::uint8_t, ne::kTypeHeaderSize> b{};
    store16(&b[0], typeId);
    store16(&b[2], count);
    FStream.WriteBuffer(b.data(), b.size());
  };
  auto entry = [&](std::uint16_t number) {
    std::array<std::uint8_t, ne::kResourceEntrySize> b{};
    store16(&b[ne::kEntryFlags], kResourceFlags);
    store16(&b[ne::kEntryId], static_cast<std::uint16_t>(ne::kIntegerId | number));
    auto pos = static_cast<std::uint32_t>(FStream.Position());
    FStream.WriteBuffer(b.data(), b.size());
    return pos;
  };
  typeHeader(kTypeGroupIcon, static_cast<std::uint16_t>(icons.Count()));
  for (std::size_t i = 0; i < FGroupEntryPos.size(); ++i)
    FGroupEntryPos[i] = entry(static_cast<std::uint16_t>(i + 1));
  typeHeader(kTypeIcon, static_cast<std::uint16_t>(FImageTotal));
  for (std::size_t j = 0; j < FIconEntryPos.size(); ++j)
    FIconEntryPos[j] = entry(static_cast<std::uint16_t>(j + 1));
  write16(0); // end of the type list
}

void T16BitWriter::WriteNameTable() {
  const auto t = static_cast<std::uint32_t>(FStream.Position());
  // Past 5454 resources the offset no longer fits its field. Only the
  // readers of module names use it, and ours needs it non-zero, so it is
  // saturated rather than wrapped (a wrapped value can come out as zero).
  std::uint32_t field = t - kNeHeaderPos;
  FStream.SetPosition(FNameTableFieldPos);
  write16(static_cast<std::uint16_t>(std::min<std::uint32_t>(field, 0xFFFF)));
  FStream.SetPosition(t);
  std::string table;
  table.push_back(static_cast<char>(sizeof kModuleName - 1));
  table.append(kModuleName);
  const TIconList &icons = FLibrary.Icons();
  for (int i = 0; i < icons.Count(); ++i) {
    auto name = storedName(icons.Strings(i));
    table.push_back(static_cast<char>(name.size()));
    table.append(name);
  }
  table.push_back('\0');
  FStream.WriteBuffer(table.data(), table.size());
}

void T16BitWriter::ComputeAlignShift() {
  // The shift was chosen by CheckLayout: the smallest the unpadded estimate
  // allows, grown until the padded offsets and lengths fit.
  auto pos = FStream.Position();
  FStream.SetPosition(FResTablePos);
  write16(FAlignShift);
  FStream.SetPosition(pos);
}

void T16BitWriter::PadToAlignment(TByteSink &sink) {
  const std::uint64_t fill = alignUp(FPosition, FAlignShift) - FPosition;
  sink.WriteZeros(fill);
  FPosition += fill;
}

void T16BitWriter::PatchEntry(std::uint32_t entryPos, std::uint32_t start, std::uint32_t finish) {
  const std::uint32_t offset = start >> FAlignShift;
  const std::uint32_t length = (finish - start) >> FAlignShift;
  // CheckLayout made sure of this; a file with a wrapped field is never stored.
  if (offset > 0xFFFF || length > 0xFFFF)
    throw EICLReadError(kTooLarge);
  const ScopeGuard restore([this, pos = FStream.Position()] { FStream.SetPosition(pos); });
  FStream.SetPosition(entryPos);
  write16(static_cast<std::uint16_t>(offset));
  write16(static_cast<std::uint16_t>(length));
}

void T16BitWriter::LayOutResources() {
  // Where each resource goes follows from the sizes alone, so every entry is
  // filled in before the first resource is written.
  std::uint64_t pos = alignUp(FStream.Size(), FAlignShift);
  const std::uint64_t *size = FResourceSizes.data();
  auto place = [&](std::uint32_t entryPos) {
    const std::uint64_t finish = alignUp(pos + *size++, FAlignShift);
    PatchEntry(entryPos, static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(finish));
    pos = finish;
  };
  for (std::uint32_t entryPos : FGroupEntryPos)
    place(entryPos);
  for (std::uint32_t entryPos : FIconEntryPos)
    place(entryPos);
}

void T16BitWriter::WriteResources(TByteSink &sink) {
  const TIconList &icons = FLibrary.Icons();
  // The group directories are small; they are built in one block that the
  // sink takes piece by piece between the fill.
  std::size_t total = 0;
  for (int i = 0; i < icons.Count(); ++i)
    total += groupSize(*icons.Objects(i));
  FGroupDirs.assign(total, 0);
  auto at = FGroupDirs.begin();
  std::uint16_t number = 1;
  for (int i = 0; i < icons.Count(); ++i) {
    const TIconImageList &images = icons.Objects(i)->Images();
    auto head = TIconDir{0, 1, images.Count()}.Encode();
    at = std::copy(head.begin(), head.end(), at);
    for (std::uint16_t k = 0; k < images.Count(); ++k) {
      const TIconImage &image = *images.Get(k);
      TGroupIconDirEntry e{image.EntryInfo(), number++};
      // The entry states the bytes actually stored with the image.
      e.Info.BytesInRes = static_cast<std::uint32_t>(image.Bytes().size());
      auto raw = e.Encode();
      at = std::copy(raw.begin(), raw.end(), at);
    }
  }
  FPosition = FStream.Size();
  PadToAlignment(sink);
  const std::span<const std::uint8_t> dirs(FGroupDirs);
  std::size_t offset = 0;
  for (int i = 0; i < icons.Count(); ++i) {
    const auto size = static_cast<std::size_t>(groupSize(*icons.Objects(i)));
    sink.Write(dirs.subspan(offset, size));
    offset += size;
    FPosition += size;
    PadToAlignment(sink);
  }
  for (int i = 0; i < icons.Count(); ++i) {
    const TIconImageList &images = icons.Objects(i)->Images();
    for (std::uint16_t k = 0; k < images.Count(); ++k) {
      const TIconImage &image = *images.Get(k);
      image.WriteData(sink);
      FPosition += image.Bytes().size();
      PadToAlignment(sink);
    }
  }
  static constexpr std::array<std::uint8_t, 2> kEnd{};
  sink.Write(kEnd);
  FPosition += kEnd.size();
  // The entries were filled in from the sizes CheckLayout saw.
  if (FPosition != FFileSize)
    throw EICLReadError("The icons changed while the Iconlibrary was written");
}

} // namespace tn
