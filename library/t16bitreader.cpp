#include "library/t16bitreader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <new>

#include "io/exceptions.h"
#include "io/streams.h"
#include "modules/neformat.h"

namespace tn {

namespace {

constexpr std::uint16_t RT_ICON_LOW = 3;
constexpr std::uint16_t RT_GROUP_ICON_LOW = 14;
constexpr std::size_t kIdSlots = 0x10000;

// The file name without folder; up to 30 characters removed from the dot of
// its extension on.
std::string baseName(const std::string &fileName) {
  std::string name = fileName.substr(fileName.find_last_of('/') + 1);
  auto dot = name.find_last_of('.');
  if (dot != std::string::npos)
    name.erase(dot, 30);
  return name;
}

} // namespace

// --- TICL16IconImage -------------------------------------------------------

TICL16IconImage::TICL16IconImage(const TIconEntryInfo &entry, TSharedBytes data) {
  SetEntryInfo(entry);
  Data = std::move(data);
}

// --- TICL16Icon ------------------------------------------------------------

void TICL16Icon::LoadFromReader(T16BitReader &reader, std::uint16_t index) {
  TSpanStream stream(reader.GroupBytes(index, FName));
  // A group too short for its header (length 0 included) is refused like a
  // header that is not an icon directory: the icon keeps no images.
  if (stream.Size() < TIconDir::kSize)
    return;
  std::array<std::uint8_t, TIconDir::kSize> raw{};
  stream.ReadBuffer(raw.data(), raw.size());
  auto dir = TIconDir::Decode(raw);
  if (dir.Reserved != 0 || dir.ResType != kIcoType)
    return;
  // Only entries the group wholly holds are read; the header's count is not
  // trusted for the reservation either.
  std::uint64_t room = (stream.Size() - TIconDir::kSize) / TGroupIconDirEntry::kSize;
  auto count = static_cast<std::uint16_t>(std::min<std::uint64_t>(dir.Count, room));
  Images().SetCapacity(count);
  for (std::uint32_t i = 0; i < count; ++i)
    ReadImage(reader, stream);
}

void TICL16Icon::ReadImage(T16BitReader &reader, TStream &stream) {
  std::array<std::uint8_t, TGroupIconDirEntry::kSize> raw{};
  stream.ReadBuffer(raw.data(), raw.size());
  auto entry = TGroupIconDirEntry::Decode(raw);
  int k = reader.FindEntry(entry.ID, false);
  std::string name;
  TSharedBytes data = reader.ReadResourceData(static_cast<std::uint16_t>(k), false, name);
  // An image never claims more bytes than it holds, so nothing later reads
  // or writes past them.
  TIconEntryInfo info = entry.Info;
  if (info.BytesInRes > data.size())
    info.BytesInRes = static_cast<std::uint32_t>(data.size());
  Images().Add(std::make_unique<TICL16IconImage>(info, std::move(data)));
}

// --- T16BitReader ----------------------------------------------------------

T16BitReader::T16BitReader(std::string fileName)
    : T16BitReader(fileName, TMappedFile::Open(fileName)) {}

T16BitReader::T16BitReader(std::string fileName, std::vector<std::uint8_t> bytes)
    : TICLReader(std::move(fileName)), FBaseName(baseName(FFileName)) {
  auto held = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
  FBytes = ByteReader(*held);
  FHolder = std::move(held);
}

T16BitReader::T16BitReader(std::string fileName, std::shared_ptr<const TMappedFile> file)
    : TICLReader(std::move(fileName)), FBytes(file->Bytes()), FBaseName(baseName(FFileName)) {
  FHolder = std::move(file);
}

bool T16BitReader::Read() {
  FError.clear();
  FRefusal = nullptr;
  try {
    FIconEntries.clear();
    FGroupEntries.clear();
    FIconIndex.clear();
    FGroupIndex.clear();
    FIconCount = 0;
    FGroupCount = 0;
    FIcons.clear();
    FShared.clear();
    FBudget.emplace(FBytes.size());
    CheckHeader();
    ReadResourceTable();
    const bool storedNames = FIcons.size() == FGroupCount;
    std::vector<TIconList::Entry> icons;
    const auto groups = static_cast<std::uint16_t>(std::min<std::size_t>(FGroupCount, FMaxIcons));
    icons.reserve(groups);
    for (std::uint32_t g = 0; g < groups; ++g) {
      auto icon = std::make_unique<TICL16Icon>();
      icon->LoadFromReader(*this, static_cast<std::uint16_t>(g));
      // 16-bit resources have no languages.
      icon->SetSource({FFileName,
                       ne::DecodeResourceName(FBytes, FResTableOffset, FGroupEntries[g].ID),
                       std::nullopt});
      std::string name = storedNames ? FIcons[g].first : icon->FName;
      icons.emplace_back(std::move(name), std::move(icon));
    }
    FIcons = std::move(icons);
    return true;
  } catch (const std::bad_alloc &) {
    FError = "Out of memory";
  } catch (const EBudgetError &e) {
    // Refused like any damage, but the one failure the load reports.
    FError = e.what();
    FRefusal = std::current_exception();
  } catch (const std::exception &e) {
    FError = e.what();
  }
  return false;
}

void T16BitReader::CheckHeader() {
  if (!FBytes.has(0, 2) || FBytes.u16(0) != kMzSignature)
    throw EICLReadError("Not a valid ICL File");
  FHeaderOffset = FBytes.u16(kNewHeaderOffset);
  if (FHeaderOffset < kNewHeaderOffset)
    throw EICLReadError("Invalid Windows 16 Offset");
  if (!FBytes.has(FHeaderOffset, 2) || FBytes.u16(FHeaderOffset) != kNeSignature)
    throw EICLReadError("Invalid Windows 16 Header");
  std::uint16_t rsrc = FBytes.u16(FHeaderOffset + ne::kNeRsrcTab);
  if (rsrc == 0)
    throw EICLReadError("No Resources in file");
  FResTableOffset = std::uint32_t{rsrc} + FHeaderOffset;
  std::uint16_t restab = FBytes.u16(FHeaderOffset + ne::kNeResTab);
  if (restab == 0)
    throw EICLReadError("Names Table not found");
  FNameTableOffset = std::uint32_t{restab} + FHeaderOffset;
}

void T16BitReader::ReadResourceTable() {
  std::size_t pos = FResTableOffset;
  FAlignShift = FBytes.u16(pos);
  pos += 2;
  // Every block moves the cursor by at least its header, and every read is
  // checked, so the walk ends at the end of the file at the latest.
  while (FBytes.u16(pos) != 0)
    ReadTypeBlock(pos);
  pos += 2;
  if (FGroupEntries.empty() || FIconEntries.empty())
    throw EICLReadError("ResourceTable has an Error");
  ReadNames(pos);
}

void T16BitReader::ReadTypeBlock(std::size_t &pos) {
  const ne::TNETypeBlock block = ne::DecodeTypeBlock(FBytes, pos);
  // Only the low 8 bits of a numbered type are compared; named types are
  // skipped.
  if (!(block.TypeID & ne::kIntegerId))
    return;
  if ((block.TypeID & 0xFF) == RT_ICON_LOW) {
    FIconCount = block.Count;
    FIconEntries = ne::DecodeResourceEntries(block);
    FIconIndex.clear();
  } else if ((block.TypeID & 0xFF) == RT_GROUP_ICON_LOW) {
    FGroupCount = block.Count;
    FGroupEntries = ne::DecodeResourceEntries(block);
    FGroupIndex.clear();
  }
}

void T16BitReader::ReadNames(std::size_t pos) {
  for (;;) {
    std::uint8_t len = FBytes.u8(pos++);
    if (len == 0)
      break;
    auto bytes = FBytes.slice(pos, len);
    pos += len;
    std::string name(bytes.begin(), bytes.end());
    // The module name opens our own libraries' name table.
    if (FIcons.empty() && name == "ICL")
      continue;
    FIcons.emplace_back(std::move(name), nullptr);
  }
}

int T16BitReader::FindEntry(std::uint16_t id, bool inGroups) {
  auto &entries = inGroups ? FGroupEntries : FIconEntries;
  auto &index = inGroups ? FGroupIndex : FIconIndex;
  if (index.empty()) {
    index.assign(kIdSlots, -1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      auto key = static_cast<std::uint16_t>(entries[i].ID ^ ne::kIntegerId);
      if (index[key] < 0)
        index[key] = static_cast<std::int32_t>(i);
    }
  }
  std::int32_t found = index[id];
  if (found < 0)
    throw EICLReadError("Icon Resource Not Found");
  return found;
}

const ne::TNEResourceEntry &T16BitReader::entry(std::uint16_t index, bool inGroups) const {
  const auto &entries = inGroups ? FGroupEntries : FIconEntries;
  if (index >= entries.size())
    throw EReadError();
  return entries[index];
}

std::string T16BitReader::generatedName(std::uint16_t index) const {
  char number[16];
  std::snprintf(number, sizeof number, "%.3u", static_cast<unsigned>(index) + 1);
  return FBaseName + " " + number;
}

void T16BitReader::charge(std::uint64_t bytes) { FBudget->Charge(bytes); }

TSharedBytes T16BitReader::ReadResourceData(std::uint16_t index, bool inGroups, std::string &name) {
  const auto &e = entry(index, inGroups);
  name = generatedName(index);
  std::uint64_t start = e.DataOffset(FAlignShift);
  std::uint64_t length = e.DataLength(FAlignShift);
  // Tools often leave out the fill after the last resource: what lies past
  // the end of the file is not there, so the image holds only what is.
  if (start >= FBytes.size()) {
    charge(0);
    return {};
  }
  length = std::min<std::uint64_t>(length, FBytes.size() - start);
  charge(length);
  auto [it, added] = FShared.try_emplace({start, length});
  if (added)
    it->second = TSharedBytes(
        FHolder, FBytes.slice(static_cast<std::size_t>(start), static_cast<std::size_t>(length)));
  return it->second;
}

std::span<const std::uint8_t> T16BitReader::GroupBytes(std::uint16_t index, std::string &name) {
  const auto &e = entry(index, true);
  name = generatedName(index);
  std::uint64_t start = e.DataOffset(FAlignShift);
  std::uint64_t length = e.DataLength(FAlignShift);
  if (start > FBytes.size() || length > FBytes.size() - start)
    throw EReadError();
  charge(length);
  return FBytes.slice(static_cast<std::size_t>(start), static_cast<std::size_t>(length));
}

} // namespace tn
