#pragma once
// Icon sets: ordered (name, icon) pairs, the file-type test that picks a
// module reader, and the reader interface.
#include <cstddef>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "iconmodel/advancedicon.h"
#include "io/exceptions.h"
#include "modules/filekind.h"

namespace tn {

class TMappedFile;

// The one error class of library files.
class EICLReadError final : public Exception {
public:
  using Exception::Exception;
};

// Ordered, unsorted, duplicates allowed; owns its icons. Names are 8-bit text
// kept as the bytes found.
class TIconList final {
public:
  using Entry = std::pair<std::string, std::unique_ptr<TAdvancedIcon>>;

  TIconList() = default;
  TIconList(const TIconList &) = delete;
  TIconList &operator=(const TIconList &) = delete;

  int Count() const { return static_cast<int>(FEntries.size()); }
  const std::string &Strings(int index) const;
  TAdvancedIcon *Objects(int index) const;
  void SetString(int index, std::string name);
  // First index whose name matches ignoring letter case, or -1.
  int IndexOf(std::string_view name) const;
  // Whether any entry has the name, ignoring case; constant time, so loading
  // thousands of icons does not compare every name with every other.
  bool Contains(std::string_view name) const;

  // Nothing for a null icon; an empty name becomes "Icon %d" of Count + 1.
  void AddIcon(std::string name, std::unique_ptr<TAdvancedIcon> icon);
  void Clear();
  // Releases the icon; "List index out of bounds (%d)" outside the list.
  void Delete(int index);
  // Clears, then takes over every pair of source in order.
  void Assign(std::vector<Entry> &&source);
  // Removes the entry without releasing its icon.
  Entry Extract(int index);
  // Puts an entry before index (Count: at the end), its name as it is.
  void Insert(int index, Entry entry);
  // Empties the list, handing every pair over in order.
  std::vector<Entry> TakeEntries();

  void Reserve(std::size_t n) { FEntries.reserve(n); }
  const std::vector<Entry> &Entries() const { return FEntries; }

private:
  void check(int index) const;
  void countName(const std::string &name, int delta);
  std::vector<Entry> FEntries;
  std::unordered_map<std::string, int> FNameCounts; // lower-case name -> entries
};

class TIconLibrary {
public:
  TIconLibrary() = default;
  virtual ~TIconLibrary() = default;
  TIconLibrary(const TIconLibrary &) = delete;
  TIconLibrary &operator=(const TIconLibrary &) = delete;

  TIconList &Icons() { return FIcons; }
  const TIconList &Icons() const { return FIcons; }
  const std::string &FileName() const { return FFileName; }

  // Replaces the entries with the icons of an NE or PE module; leaves the
  // set unchanged for every other file.
  void LoadFromFile(const std::string &fileName);
  // The same for a file already mapped and told apart: the module is walked
  // once, and the icons' images keep views of the mapping. At most maxIcons
  // icons are read, the first in the module's order.
  void LoadFromFile(const std::shared_ptr<const TMappedFile> &file, const TFileSniff &sniff,
                    std::size_t maxIcons = kAllIcons);
  static constexpr std::size_t kAllIcons = static_cast<std::size_t>(-1);
  // Writes the set as a 16-bit icon library and answers the file's size;
  // EICLReadError when it cannot.
  std::uint64_t SaveToFile(const std::string &fileName) const;
  // The set's size limits, tested before anything is written: EICLReadError
  // for a set of no icons or of more than 32767.
  void CheckSize() const;

private:
  std::optional<std::vector<TIconList::Entry>>
  readModule(const std::shared_ptr<const TMappedFile> &file, const TFileSniff &sniff,
             std::size_t maxIcons);
  std::string FFileName;
  TIconList FIcons;
};

// Abstract module reader; owns the icons it read until a set takes them.
class TICLReader {
public:
  explicit TICLReader(std::string fileName) : FFileName(std::move(fileName)) {}
  virtual ~TICLReader() = default;
  TICLReader(const TICLReader &) = delete;
  TICLReader &operator=(const TICLReader &) = delete;

  virtual bool Read() = 0;
  // Read stops after this many icons (a thumbnail needs the first alone).
  void SetMaxIcons(std::size_t maxIcons) { FMaxIcons = maxIcons; }
  std::vector<TIconList::Entry> &Icons() { return FIcons; }
  const std::string &FileName() const { return FFileName; }
  // Why a Read that gave false must not stay quiet (a file naming more
  // image bytes than it may), or null.
  const std::exception_ptr &Refusal() const { return FRefusal; }

protected:
  std::string FFileName;
  std::vector<TIconList::Entry> FIcons;
  std::exception_ptr FRefusal;
  std::size_t FMaxIcons = static_cast<std::size_t>(-1);
};

// True for a New Executable or Portable Executable module; is32Bit is set
// for PE and left alone when the result is false. Only the low word of the
// header offset is read.
bool IsModuleFile(const std::string &fileName, bool &is32Bit);
// The same for a file whose kind is already known.
bool IsModuleFile(const TFileSniff &sniff, bool &is32Bit);

} // namespace tn
