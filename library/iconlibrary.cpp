#include "library/iconlibrary.h"

#include <array>

#include "io/bytereader.h"
#include "io/streams.h"
#include "library/t16bitreader.h"
#include "library/t16bitwriter.h"
#include "library/t32bitreader.h"
#include "modules/shell.h"

namespace tn {

namespace {

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != lower(b[i]))
      return false;
  return true;
}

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

void TIconList::countName(const std::string &name, int delta) {
  std::string key = name;
  for (char &c : key)
    c = lower(c);
  auto it = FNameCounts.try_emplace(std::move(key), 0).first;
  it->second += delta;
  if (it->second <= 0)
    FNameCounts.erase(it);
}

bool TIconList::Contains(std::string_view name) const {
  std::string key(name);
  for (char &c : key)
    c = lower(c);
  return FNameCounts.count(key) != 0;
}

void TIconList::SetString(int index, std::string name) {
  check(index);
  auto &entry = FEntries[static_cast<std::size_t>(index)];
  countName(entry.first, -1);
  entry.first = std::move(name);
  countName(entry.first, +1);
}

int TIconList::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < FEntries.size(); ++i)
    if (SameText(FEntries[i].first, name))
      return static_cast<int>(i);
  return -1;
}

void TIconList::AddIcon(std::string name, std::unique_ptr<TAdvancedIcon> icon) {
  if (!icon)
    return;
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
  countName(e.first, -1);
  FEntries.erase(FEntries.begin() + index);
  return e;
}

// --- file-type test --------------------------------------------------------

bool IsModuleFile(const std::string &fileName, bool &is32Bit) {
  TFileStream file(fileName, FileMode::OpenRead);
  std::array<std::uint8_t, 2> sig{};
  if (file.Read(sig.data(), 2) != 2 || ByteReader::load16(sig.data()) != 0x5A4D)
    return false;
  // Only the low word of the header offset is read.
  file.SetPosition(0x3C);
  std::array<std::uint8_t, 2> off{};
  if (file.Read(off.data(), 2) != 2)
    return false;
  file.SetPosition(ByteReader::load16(off.data()));
  if (file.Read(sig.data(), 2) != 2)
    return false;
  std::uint16_t word = ByteReader::load16(sig.data());
  if (word != 0x4550 && word != 0x454E)
    return false;
  is32Bit = word == 0x4550;
  return true;
}

// --- TIconLibrary ----------------------------------------------------------

void TIconLibrary::LoadFromFile(const std::string &fileName) {
  if (ExtractIconCount(fileName) == 0)
    return;
  bool is32Bit = false;
  if (!IsModuleFile(fileName, is32Bit))
    return;
  FFileName = fileName;
  std::unique_ptr<TICLReader> reader;
  if (is32Bit)
    reader = std::make_unique<T32BitReader>(fileName);
  else
    reader = std::make_unique<T16BitReader>(fileName);
  if (reader->Read())
    FIcons.Assign(std::move(reader->Icons()));
}

void TIconLibrary::SaveToFile(const std::string &fileName) const {
  if (FIcons.Count() == 0)
    throw EICLReadError("Unable to write Iconlibrary with no icons");
  if (FIcons.Count() >= 32768)
    throw EICLReadError("Iconlibraries with more than 32767 are not possible");
  T16BitWriter writer(*this);
  writer.SaveToFile(fileName);
}

} // namespace tn
