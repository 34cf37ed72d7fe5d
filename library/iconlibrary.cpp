/*
 * Holds a set of named icons, fills it from a module file and writes it out through T16BitWriter.
 * FNameCounts mirrors the names in FEntries, folded to lower case, and each change to one must
 * reach the other, because Contains asks the counts alone. A load reads the mapped file into a
 * separate list, checks that the file is intact and only then replaces the icons, so a failed load
 * leaves the old ones in place. The sniffed kind picks the reader: T32BitReader for PE,
 * T16BitReader for NE.
 */
#include "library/iconlibrary.h"

#include <optional>

#include "io/mappedfile.h"
#include "io/streams.h"
#include "io/text.h"
#include "library/t16bitreader.h"
#include "library/t16bitwriter.h"
#include "library/t32bitreader.h"
#include "modules/pemodule.h"
#include "modules/shell.h"

namespace tn {

// --- TIconList -------------------------------------------------------------

void TIconList::check(int index) const {
  if (index < 0 || index >= Count())
    throw EListError(index);
}

const std::string &TIconList::Strings(int index) const {
  check(index);
  return FEntries[static_cast<std::size_t>(index)].first;
}

TAdvancedIcon *TIconList::Objects(int index) const {
  check(index);
  return FEntries[static_cast<std::size_t>(index)].second.get();
}

// Names may repeat: "Icon" and "ICON" share one key with count 2. A count that falls to 0 is
// erased, since Contains tests only whether the key is there.
void TIconList::countName(const std::string &name, int delta) {
  auto it = FNameCounts.try_emplace(AsciiLowerCase(name), 0).first;
  it->second += delta;
  if (it->second <= 0)
    FNameCounts.erase(it);
}

bool TIconList::Contains(std::string_view name) const {
  return FNameCounts.count(AsciiLowerCase(std::string(name))) != 0;
}

void TIconList::SetString(int index, std::string name) {
  check(index);
  auto &entry = FEntries[static_cast<std::size_t>(index)];
  // The old name must leave the counts before it is overwritten.
  countName(entry.first, -1);
  entry.first = std::move(name);
  countName(entry.first, +1);
}

int TIconList::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < FEntries.size(); ++i)
    if (SameTextAscii(FEntries[i].first, name))
      return static_cast<int>(i);
  return -1;
}

void TIconList::AddIcon(std::string name, std::unique_ptr<TAdvancedIcon> icon) {
  if (!icon)
    return;
  // Named by position, counted from 1: the third icon becomes "Icon 3".
  if (name.empty())
    name = "Icon " + std::to_string(Count() + 1);
  countName(name, +1);
  FEntries.emplace_back(std::move(name), std::move(icon));
}

void TIconList::Clear() {
  for (auto &entry : FEntries)
    entry.second.reset();
  FEntries.clear();
  FNameCounts.clear();
}

void TIconList::Delete(int index) {
  check(index);
  countName(FEntries[static_cast<std::size_t>(index)].first, -1);
  FEntries.erase(FEntries.begin() + index);
}

void TIconList::Assign(std::vector<Entry> &&source) {
  Clear();
  FEntries.reserve(source.size());
  for (auto &entry : source) {
    countName(entry.first, +1);
    FEntries.push_back(std::move(entry));
  }
  source.clear();
}

TIconList::Entry TIconList::Extract(int index) {
  check(index);
  Entry e = std::move(FEntries[static_cast<std::size_t>(index)]);
  // Counts by the name in e, as the slot's own string has been moved from.
  countName(e.first, -1);
  FEntries.erase(FEntries.begin() + index);
  return e;
}

void TIconList::Insert(int index, Entry entry) {
  // Count() itself is allowed and appends; any other index must be that of an existing entry.
  if (index != Count())
    check(index);
  countName(entry.first, +1);
  FEntries.insert(FEntries.begin() + index, std::move(entry));
}

std::vector<TIconList::Entry> TIconList::TakeEntries() {
  FNameCounts.clear();
  return std::exchange(FEntries, {});
}

// --- file-type test --------------------------------------------------------

bool IsModuleFile(const TFileSniff &sniff, bool &is32Bit) {
  // On false is32Bit is left untouched, so callers may read it only after true.
  if (sniff.LowWordKind != TFileKind::NE && sniff.LowWordKind != TFileKind::PE)
    return false;
  is32Bit = sniff.LowWordKind == TFileKind::PE;
  return true;
}

bool IsModuleFile(const std::string &fileName, bool &is32Bit) {
  TFileStream file(fileName);
  // The low word reaches no further than the head of the file.
  std::vector<std::uint8_t> head(kLowWordSniffSize);
  // A file shorter than the buffer is sniffed by the bytes it has, not by the zeros behind them.
  head.resize(file.Read(head.data(), head.size()));
  return IsModuleFile(SniffFile(head), is32Bit);
}

// --- TIconLibrary ----------------------------------------------------------

void TIconLibrary::LoadFromFile(const std::string &fileName) {
  // A file that cannot be read has no icons.
  std::shared_ptr<const TMappedFile> file;
  try {
    file = TMappedFile::Open(fileName);
  } catch (const Exception &) {
    return;
  }
  LoadFromFile(file, SniffFile(file->Bytes()));
}

void TIconLibrary::LoadFromFile(const std::shared_ptr<const TMappedFile> &file,
                                const TFileSniff &sniff, std::size_t maxIcons) {
  // Bytes lost while the file was read explain whatever went wrong, and
  // what was read from them is no result.
  std::optional<std::vector<TIconList::Entry>> icons;
  try {
    icons = readModule(file, sniff, maxIcons);
  } catch (...) {
    // Throws in place of the first error if the file lost bytes; otherwise that error goes on
    // unchanged.
    file->CheckIntact();
    throw;
  }
  file->CheckIntact();
  // No value means no module icons were read, and the set keeps what it had.
  if (icons)
    FIcons.Assign(std::move(*icons));
}

std::optional<std::vector<TIconList::Entry>>
TIconLibrary::readModule(const std::shared_ptr<const TMappedFile> &file, const TFileSniff &sniff,
                         std::size_t maxIcons) {
  // The shell's count and the module test each read the kind their own way;
  // a PE module is walked once, for the count and for its icons.
  std::unique_ptr<TPEModule> pe;
  unsigned count = 0;
  if (sniff.Kind == TFileKind::PE) {
    pe = TPEModule::FromMapped(file);
    count = pe ? static_cast<unsigned>(pe->EnumResourceNames(TResName(RT_GROUP_ICON)).size()) : 0;
  } else {
    count = ExtractIconCountFromBytes(file->Bytes(), sniff);
  }
  bool is32Bit = false;
  if (count == 0 || !IsModuleFile(sniff, is32Bit))
    return std::nullopt;
  // Set before the reader runs, so the name changes even when reading then fails, unlike the
  // icons.
  FFileName = file->FileName();
  if (is32Bit) {
    T32BitReader reader(FFileName);
    reader.SetMaxIcons(maxIcons);
    // The module walked for the count is handed on. pe is null here when only the low word reads
    // as PE, and the file is then opened as a module now.
    if (!reader.ReadModule(pe ? std::move(pe) : TPEModule::FromMapped(file)))
      return std::nullopt;
    return std::move(reader.Icons());
  }
  T16BitReader reader(FFileName, file);
  reader.SetMaxIcons(maxIcons);
  if (reader.Read())
    return std::move(reader.Icons());
  // A refusal the reader kept is raised as the error it was; a plain false counts as no icons.
  if (reader.Refusal())
    std::rethrow_exception(reader.Refusal());
  return std::nullopt;
}

void TIconLibrary::CheckSize() const {
  if (FIcons.Count() == 0)
    throw EICLReadError("Unable to write Iconlibrary with no icons");
  if (static_cast<std::uint32_t>(FIcons.Count()) > T16BitWriter::kMaxIcons)
    throw EICLReadError("Iconlibraries with more than 32767 are not possible");
}

std::uint64_t TIconLibrary::SaveToFile(const std::string &fileName) const {
  // Checked before the writer gets the file name, so an empty or too large set fails before any
  // writing starts.
  CheckSize();
  T16BitWriter writer(*this);
  return writer.SaveToFile(fileName);
}

} // namespace tn
