#include "modules/pewriter.h"

#include <algorithm>
#include <limits>
#include <map>

#include "io/bytereader.h"
#include "io/textconv.h"
#include "modules/peformat.h"
#include "modules/pemodule.h"

namespace tn {

namespace {

constexpr std::uint64_t kMaxField = std::numeric_limits<std::uint32_t>::max();
// Resource data starts on this boundary, as linkers place it.
constexpr std::uint32_t kDataAlignment = 8;
// Base relocation blocks looked at before the table counts as damaged.
constexpr std::uint64_t kMaxRelocBlocks = 1u << 20;
// The directories the loader knows; entries past them are not followed.
constexpr std::uint64_t kMaxDataDirectories = 16;

std::uint64_t alignUp(std::uint64_t v, std::uint64_t a) { return (v + a - 1) / a * a; }
bool powerOfTwo(std::uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

std::vector<std::uint8_t> le32(std::uint32_t v) {
  std::vector<std::uint8_t> b(4);
  store32(b.data(), v);
  return b;
}
std::uint32_t field32(std::uint64_t v) {
  if (v > kMaxField)
    throw EPEWriteError("the module would grow past 4 GB");
  return static_cast<std::uint32_t>(v);
}

// Directory order: named entries first by their UTF-16 units, numbers after
// them in ascending order.
bool nameBefore(const TResName &a, const TResName &b) {
  if (a.IsNumber() != b.IsNumber())
    return !a.IsNumber();
  if (a.IsNumber())
    return a.Id() < b.Id();
  return Utf8ToUtf16(a.Text()) < Utf8ToUtf16(b.Text());
}

} // namespace

// --- the resource section ----------------------------------------------------

TResourceSection::TResourceSection(std::vector<TResourceLeaf> leaves) : FLeaves(std::move(leaves)) {
  std::stable_sort(FLeaves.begin(), FLeaves.end(),
                   [](const TResourceLeaf &a, const TResourceLeaf &b) {
                     if (!(a.Type == b.Type))
                       return nameBefore(a.Type, b.Type);
                     if (!(a.Name == b.Name))
                       return nameBefore(a.Name, b.Name);
                     return a.Language < b.Language;
                   });
  for (std::size_t i = 1; i < FLeaves.size(); ++i) {
    const TResourceLeaf &a = FLeaves[i - 1], &b = FLeaves[i];
    if (a.Type == b.Type && a.Name == b.Name && a.Language == b.Language)
      throw EPEWriteError("the resource " + b.Type.ToString() + "/" + b.Name.ToString() +
                          " is held twice in language " + std::to_string(b.Language));
  }
  // Directories, then the data entries, then the names, then the data.
  // Each directory counts its entries in 16 bits.
  std::uint64_t typeCount = 0, nameCount = 0, langCount = 0;
  auto tooMany = [](std::uint64_t n) {
    if (n > 0xFFFF)
      throw EPEWriteError("a resource directory would hold more than 65535 entries");
  };
  std::uint64_t dirs = pe::kResDirSize;
  std::uint64_t names = 0;
  auto nameSize = [](const TResName &n) -> std::uint64_t {
    return n.IsNumber() ? 0 : pe::kResNameText + 2 * Utf8ToUtf16(n.Text()).size();
  };
  for (std::size_t i = 0; i < FLeaves.size(); ++i) {
    const TResourceLeaf &l = FLeaves[i];
    const bool newType = i == 0 || !(FLeaves[i - 1].Type == l.Type);
    const bool newName = newType || !(FLeaves[i - 1].Name == l.Name);
    if (newType) {
      dirs += pe::kResEntrySize + pe::kResDirSize;
      names += nameSize(l.Type);
      tooMany(++typeCount);
      nameCount = 0;
    }
    if (newName) {
      dirs += pe::kResEntrySize + pe::kResDirSize;
      names += nameSize(l.Name);
      tooMany(++nameCount);
      langCount = 0;
    }
    tooMany(++langCount);
    dirs += pe::kResEntrySize;
  }
  const std::uint64_t entries = dirs;
  const std::uint64_t head =
      alignUp(entries + FLeaves.size() * pe::kResDataEntrySize + names, kDataAlignment);
  std::uint64_t at = head;
  FDataOffsets.reserve(FLeaves.size());
  for (const TResourceLeaf &l : FLeaves) {
    at = alignUp(at, kDataAlignment);
    FDataOffsets.push_back(field32(at));
    at += l.Data.size();
  }
  FHeadSize = field32(head);
  FSize = field32(at);
}

std::vector<std::uint8_t> TResourceSection::Head(std::uint32_t rva) const {
  std::vector<std::uint8_t> out(FHeadSize, 0);
  // Leaves [first, last) of one type, or of one name within it.
  struct Run {
    std::size_t first, last;
  };
  auto runs = [&](std::size_t first, std::size_t last, auto same) {
    std::vector<Run> found;
    for (std::size_t i = first; i < last; ++i)
      if (i == first || !same(FLeaves[i - 1], FLeaves[i]))
        found.push_back({i, last});
    for (std::size_t k = 0; k + 1 < found.size(); ++k)
      found[k].last = found[k + 1].first;
    return found;
  };
  const std::vector<Run> types =
      runs(0, FLeaves.size(), [](const auto &a, const auto &b) { return a.Type == b.Type; });
  std::vector<std::vector<Run>> names;
  for (const Run &t : types)
    names.push_back(
        runs(t.first, t.last, [](const auto &a, const auto &b) { return a.Name == b.Name; }));

  // The directories in breadth order (root, types, names), then the data
  // entries, then the names.
  std::uint64_t cursor = pe::kResDirSize + types.size() * pe::kResEntrySize;
  std::vector<std::uint64_t> typeDirs;
  for (std::size_t t = 0; t < types.size(); ++t) {
    typeDirs.push_back(cursor);
    cursor += pe::kResDirSize + names[t].size() * pe::kResEntrySize;
  }
  std::vector<std::vector<std::uint64_t>> nameDirs(types.size());
  for (std::size_t t = 0; t < types.size(); ++t)
    for (const Run &n : names[t]) {
      nameDirs[t].push_back(cursor);
      cursor += pe::kResDirSize + (n.last - n.first) * pe::kResEntrySize;
    }
  std::uint64_t dataEntry = cursor;
  std::uint64_t nameCursor = cursor + FLeaves.size() * pe::kResDataEntrySize;

  auto writeName = [&](const TResName &n) -> std::uint32_t {
    if (n.IsNumber())
      return n.Id();
    const std::u16string units = Utf8ToUtf16(n.Text());
    const std::uint64_t at = nameCursor;
    store16(out.data() + at + pe::kResNameLength, static_cast<std::uint16_t>(units.size()));
    for (std::size_t k = 0; k < units.size(); ++k)
      store16(out.data() + at + pe::kResNameText + 2 * k, units[k]);
    nameCursor += pe::kResNameText + 2 * units.size();
    return pe::kResHighBit | static_cast<std::uint32_t>(at);
  };
  auto entry = [&](std::uint64_t dir, std::size_t index, std::uint32_t name, std::uint32_t data) {
    std::uint8_t *e = out.data() + dir + pe::kResDirSize + index * pe::kResEntrySize;
    store32(e + pe::kResEntryName, name);
    store32(e + pe::kResEntryOffsetToData, data);
  };
  auto header = [&](std::uint64_t dir, const std::vector<Run> &children, auto key) {
    const auto named = static_cast<std::uint16_t>(
        std::count_if(children.begin(), children.end(),
                      [&](const Run &r) { return !key(FLeaves[r.first]).IsNumber(); }));
    store16(out.data() + dir + pe::kResDirNamedEntries, named);
    store16(out.data() + dir + pe::kResDirIdEntries,
            static_cast<std::uint16_t>(children.size() - named));
  };
  auto subdir = [](std::uint64_t at) { return pe::kResHighBit | static_cast<std::uint32_t>(at); };

  header(0, types, [](const TResourceLeaf &l) -> const TResName & { return l.Type; });
  for (std::size_t t = 0; t < types.size(); ++t) {
    entry(0, t, writeName(FLeaves[types[t].first].Type), subdir(typeDirs[t]));
    header(typeDirs[t], names[t],
           [](const TResourceLeaf &l) -> const TResName & { return l.Name; });
    for (std::size_t n = 0; n < names[t].size(); ++n) {
      const Run &name = names[t][n];
      entry(typeDirs[t], n, writeName(FLeaves[name.first].Name), subdir(nameDirs[t][n]));
      store16(out.data() + nameDirs[t][n] + pe::kResDirIdEntries,
              static_cast<std::uint16_t>(name.last - name.first));
      for (std::size_t i = name.first; i < name.last; ++i) {
        entry(nameDirs[t][n], i - name.first, FLeaves[i].Language,
              static_cast<std::uint32_t>(dataEntry));
        std::uint8_t *e = out.data() + dataEntry;
        store32(e + pe::kResDataOffsetToData, rva + FDataOffsets[i]);
        store32(e + pe::kResDataSize, static_cast<std::uint32_t>(FLeaves[i].Data.size()));
        store32(e + pe::kResDataCodePage, FLeaves[i].CodePage);
        dataEntry += pe::kResDataEntrySize;
      }
    }
  }
  return out;
}

// --- planning a rewrite --------------------------------------------------------

bool PEHasSignature(const TPEModule &module) {
  ByteReader r(module.FileBytes());
  const std::uint64_t opt = r.u32(kNewHeaderOffset) + pe::kSignatureSize + pe::kFileHeaderSize;
  const std::uint16_t optSize =
      r.u16(r.u32(kNewHeaderOffset) + pe::kSignatureSize + pe::kFhSizeOfOptionalHeader);
  const bool is64 = module.Is64Bit();
  const std::size_t countAt = is64 ? pe::kOhNumberOfRvaAndSizes64 : pe::kOhNumberOfRvaAndSizes32;
  const std::size_t dirsAt = is64 ? pe::kOhDataDirectories64 : pe::kOhDataDirectories32;
  if (optSize < dirsAt)
    return false;
  const std::uint64_t count =
      std::min<std::uint64_t>(r.u32(opt + countAt), (optSize - dirsAt) / pe::kDataDirectorySize);
  if (count <= pe::kCertificateDirectoryIndex)
    return false;
  const std::uint64_t dd =
      opt + dirsAt + pe::kCertificateDirectoryIndex * pe::kDataDirectorySize + pe::kDdSize;
  return r.u32(dd) != 0;
}

class TPERewrite::Planner {
public:
  Planner(const TPEModule &module, const TResourceSection &section, const TPEWriteOptions &options,
          TPERewrite &out)
      : r_(module.FileBytes()), module_(module), section_(section), options_(options), out_(out) {}

  void run();

private:
  struct Section {
    std::uint64_t header; // file offset of its header
    std::string name;
    std::uint32_t vsize, va, rawSize, rawPtr, chars;
    std::uint32_t extent() const { return vsize != 0 ? vsize : rawSize; }
  };
  struct Dir {
    std::uint32_t rva = 0, size = 0;
  };
  // A range of the input and where it goes; gone when dropped.
  struct Move {
    std::uint64_t from, to;
    std::int64_t delta;
    bool dropped;
  };
  enum class TailKind { Unknown, Symbols, Certificate };
  struct Tail {
    std::uint64_t from, to;
    TailKind kind;
  };

  void readHeaders();
  void readTail();
  // Less than a file-alignment unit of zeros: no overlay, free to move.
  bool padding(const Tail &t) const {
    const auto bytes = r_.slice(t.from, t.to - t.from);
    return t.to - t.from < fa_ &&
           std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
  }
  bool exclusive(std::size_t k) const;
  bool movable(std::size_t i);
  // The pages the base relocations fix up, in order; nothing when the
  // table cannot be read.
  const std::optional<std::vector<std::uint32_t>> &relocPages();
  std::optional<std::uint64_t> rvaToOffset(std::uint32_t rva) const;
  std::optional<std::uint64_t> mapOffset(std::uint64_t in) const;
  bool sectionHolds(const Section &s, std::uint32_t rva) const {
    return rva >= s.va && rva - s.va < std::max<std::uint64_t>(alignUp(s.extent(), sa_), 1);
  }
  void place(std::uint64_t outAt, std::uint64_t from, std::uint64_t to);
  void layTail(std::uint64_t outAt);
  void patchDebug();
  void patch32(std::uint64_t inAt, std::uint32_t value);

  ByteReader r_;
  const TPEModule &module_;
  const TResourceSection &section_;
  const TPEWriteOptions &options_;
  TPERewrite &out_;

  std::uint64_t fh_ = 0, opt_ = 0, table_ = 0, tableEnd_ = 0;
  std::uint16_t optSize_ = 0;
  std::uint32_t sa_ = 0, fa_ = 0, sizeOfHeaders_ = 0, checkSum_ = 0;
  std::uint64_t dirsAt_ = 0;
  std::vector<Dir> dirs_;
  std::vector<Section> sections_;
  std::uint64_t sectionsEnd_ = 0;
  std::vector<Tail> tail_;
  std::vector<Move> moves_;
  bool relocPagesRead_ = false;
  std::optional<std::vector<std::uint32_t>> relocPages_;
};

void TPERewrite::Planner::readHeaders() {
  const std::uint64_t sig = r_.u32(kNewHeaderOffset);
  fh_ = sig + pe::kSignatureSize;
  opt_ = fh_ + pe::kFileHeaderSize;
  optSize_ = r_.u16(fh_ + pe::kFhSizeOfOptionalHeader);
  const bool is64 = module_.Is64Bit();
  const std::size_t countAt = is64 ? pe::kOhNumberOfRvaAndSizes64 : pe::kOhNumberOfRvaAndSizes32;
  dirsAt_ = is64 ? pe::kOhDataDirectories64 : pe::kOhDataDirectories32;
  if (optSize_ < dirsAt_)
    throw EPEWriteError("its optional header is too short to hold a resource directory");
  sa_ = r_.u32(opt_ + pe::kOhSectionAlignment);
  fa_ = r_.u32(opt_ + pe::kOhFileAlignment);
  sizeOfHeaders_ = r_.u32(opt_ + pe::kOhSizeOfHeaders);
  checkSum_ = r_.u32(opt_ + pe::kOhCheckSum);
  if (!powerOfTwo(fa_) || !powerOfTwo(sa_) || fa_ > sa_)
    throw EPEWriteError("its section and file alignments are not powers of two, the file's "
                        "no larger than the section's");
  const std::uint64_t dirCount =
      std::min({std::uint64_t{r_.u32(opt_ + countAt)},
                std::uint64_t{(optSize_ - dirsAt_) / pe::kDataDirectorySize}, kMaxDataDirectories});
  if (dirCount <= pe::kResourceDirectoryIndex)
    throw EPEWriteError("its headers have no entry for a resource directory");
  for (std::uint64_t i = 0; i < dirCount; ++i) {
    const std::uint64_t d = opt_ + dirsAt_ + i * pe::kDataDirectorySize;
    dirs_.push_back({r_.u32(d + pe::kDdVirtualAddress), r_.u32(d + pe::kDdSize)});
  }

  const std::uint16_t count = r_.u16(fh_ + pe::kFhNumberOfSections);
  table_ = opt_ + optSize_;
  tableEnd_ = table_ + std::uint64_t{count} * pe::kSectionHeaderSize;
  sectionsEnd_ =
      std::min<std::uint64_t>(std::max<std::uint64_t>(sizeOfHeaders_, tableEnd_), r_.size());
  std::uint64_t vaEnd = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint64_t h = table_ + std::uint64_t{i} * pe::kSectionHeaderSize;
    Section s{h,
              {},
              r_.u32(h + pe::kShVirtualSize),
              r_.u32(h + pe::kShVirtualAddress),
              r_.u32(h + pe::kShSizeOfRawData),
              r_.u32(h + pe::kShPointerToRawData),
              r_.u32(h + pe::kShCharacteristics)};
    for (std::uint8_t c : r_.slice(h + pe::kShName, pe::kShNameSize)) {
      if (c == 0)
        break;
      s.name += static_cast<char>(c);
    }
    if (s.rawSize == 0)
      s.rawPtr = 0; // no bytes: wherever it says they are does not matter
    if (s.rawSize != 0 && !r_.has(s.rawPtr, s.rawSize))
      throw EPEWriteError("its section " + s.name + " runs past the end of the file");
    if (s.rawSize != 0 && s.rawPtr < tableEnd_)
      throw EPEWriteError("its section " + s.name + " overlaps its headers");
    if (s.va < vaEnd)
      throw EPEWriteError("its sections are not in ascending address order");
    vaEnd = s.va + alignUp(std::max<std::uint32_t>(s.extent(), 1), sa_);
    if (s.rawSize != 0)
      sectionsEnd_ = std::max<std::uint64_t>(sectionsEnd_, std::uint64_t{s.rawPtr} + s.rawSize);
    sections_.push_back(std::move(s));
  }
  std::vector<const Section *> byFile;
  for (const Section &s : sections_)
    if (s.rawSize != 0)
      byFile.push_back(&s);
  std::sort(byFile.begin(), byFile.end(),
            [](const Section *a, const Section *b) { return a->rawPtr < b->rawPtr; });
  for (std::size_t i = 1; i < byFile.size(); ++i)
    if (std::uint64_t{byFile[i - 1]->rawPtr} + byFile[i - 1]->rawSize > byFile[i]->rawPtr)
      throw EPEWriteError("its sections " + byFile[i - 1]->name + " and " + byFile[i]->name +
                          " share bytes of the file");
}

void TPERewrite::Planner::readTail() {
  const std::uint64_t end = r_.size();
  std::vector<Tail> known;
  if (dirs_.size() > pe::kCertificateDirectoryIndex &&
      dirs_[pe::kCertificateDirectoryIndex].size != 0) {
    if (!options_.StripSignature)
      throw EPEWriteError("it is signed (Authenticode), and the signature would not match the "
                          "new icon");
    const Dir &cert = dirs_[pe::kCertificateDirectoryIndex];
    if (cert.rva >= sectionsEnd_ && cert.rva < end)
      known.push_back({cert.rva, std::min<std::uint64_t>(end, std::uint64_t{cert.rva} + cert.size),
                       TailKind::Certificate});
    out_.FSummary.SignatureStripped = true;
  }
  const std::uint32_t symbols = r_.u32(fh_ + pe::kFhPointerToSymbolTable);
  if (symbols != 0 && symbols >= sectionsEnd_) {
    const std::uint64_t strings =
        symbols + std::uint64_t{r_.u32(fh_ + pe::kFhNumberOfSymbols)} * pe::kSymbolSize;
    if (r_.has(strings, pe::kStringTableSizeField)) {
      const std::uint64_t stringsEnd =
          strings + std::max<std::uint64_t>(r_.u32(strings), pe::kStringTableSizeField);
      if (stringsEnd <= end)
        known.push_back({symbols, stringsEnd, TailKind::Symbols});
    }
  }
  std::sort(known.begin(), known.end(),
            [](const Tail &a, const Tail &b) { return a.from < b.from; });
  // What lies between the known parts is an overlay, unless it is a little
  // padding of zeros.
  std::uint64_t at = sectionsEnd_;
  auto unknown = [&](std::uint64_t from, std::uint64_t to) {
    if (from < to)
      tail_.push_back({from, to, TailKind::Unknown});
  };
  for (const Tail &k : known) {
    if (k.from < at)
      continue; // overlapping the previous part: left as part of it
    unknown(at, k.from);
    tail_.push_back(k);
    at = k.to;
  }
  unknown(at, end);
  for (const Tail &t : tail_)
    if (t.kind == TailKind::Unknown && !padding(t))
      out_.FSummary.OverlaySize += t.to - t.from;
}

std::optional<std::uint64_t> TPERewrite::Planner::rvaToOffset(std::uint32_t rva) const {
  for (const Section &s : sections_)
    if (s.rawSize != 0 && rva >= s.va && rva - s.va < s.rawSize)
      return std::uint64_t{s.rawPtr} + (rva - s.va);
  if (rva < sizeOfHeaders_ && rva < r_.size())
    return rva;
  return std::nullopt;
}

bool TPERewrite::Planner::exclusive(std::size_t k) const {
  const Section &s = sections_[k];
  const Dir &res = dirs_[pe::kResourceDirectoryIndex];
  if (res.rva != s.va || s.rawSize == 0)
    return false;
  for (const TResourceInfo &leaf : module_.Resources())
    if (leaf.Size != 0 && (leaf.DataRva < s.va || leaf.DataRva - s.va > s.rawSize ||
                           leaf.Size > s.rawSize - (leaf.DataRva - s.va)))
      return false;
  for (std::size_t d = 0; d < dirs_.size(); ++d)
    if (d != pe::kResourceDirectoryIndex && d != pe::kCertificateDirectoryIndex &&
        dirs_[d].rva != 0 && sectionHolds(s, dirs_[d].rva))
      return false;
  return true;
}

// A section the running program never reads (the loader may discard it)
// and only the base relocation directory names can move up in the image,
// as long as no relocation applies to its bytes.
bool TPERewrite::Planner::movable(std::size_t i) {
  const Section &s = sections_[i];
  if ((s.chars & pe::kScnMemDiscardable) == 0)
    return false;
  for (std::size_t d = 0; d < dirs_.size(); ++d)
    if (d != pe::kBaseRelocationDirectoryIndex && d != pe::kCertificateDirectoryIndex &&
        dirs_[d].rva != 0 && sectionHolds(s, dirs_[d].rva))
      return false;
  const auto &pages = relocPages();
  if (!pages)
    return false;
  // The first page at or after the section's start must lie past its end.
  const auto it = std::lower_bound(pages->begin(), pages->end(), s.va);
  return it == pages->end() || !sectionHolds(s, *it);
}

const std::optional<std::vector<std::uint32_t>> &TPERewrite::Planner::relocPages() {
  if (relocPagesRead_)
    return relocPages_;
  relocPagesRead_ = true;
  relocPages_.emplace();
  if (dirs_.size() <= pe::kBaseRelocationDirectoryIndex)
    return relocPages_;
  const Dir &relocs = dirs_[pe::kBaseRelocationDirectoryIndex];
  if (relocs.rva == 0 || relocs.size == 0)
    return relocPages_;
  const auto at = rvaToOffset(relocs.rva);
  if (!at || !r_.has(*at, relocs.size)) {
    relocPages_.reset();
    return relocPages_;
  }
  for (std::uint64_t off = 0; off + pe::kRelocBlockHeaderSize <= relocs.size;) {
    const std::uint32_t size = r_.u32(*at + off + pe::kRelocSizeOfBlock);
    if (size < pe::kRelocBlockHeaderSize || relocPages_->size() >= kMaxRelocBlocks) {
      relocPages_.reset();
      return relocPages_;
    }
    relocPages_->push_back(r_.u32(*at + off + pe::kRelocVirtualAddress));
    off += size;
  }
  std::sort(relocPages_->begin(), relocPages_->end());
  return relocPages_;
}

std::optional<std::uint64_t> TPERewrite::Planner::mapOffset(std::uint64_t in) const {
  for (const Move &m : moves_)
    if (in >= m.from && in < m.to)
      return m.dropped ? std::nullopt
                       : std::optional(
                             static_cast<std::uint64_t>(static_cast<std::int64_t>(in) + m.delta));
  return std::nullopt;
}

void TPERewrite::Planner::place(std::uint64_t outAt, std::uint64_t from, std::uint64_t to) {
  if (from >= to)
    return;
  moves_.push_back(
      {from, to, static_cast<std::int64_t>(outAt) - static_cast<std::int64_t>(from), false});
  out_.FPieces.push_back({outAt, r_.slice(from, to - from)});
}

void TPERewrite::Planner::layTail(std::uint64_t outAt) {
  for (const Tail &t : tail_) {
    if (t.kind == TailKind::Certificate) {
      moves_.push_back({t.from, t.to, 0, true});
      continue;
    }
    if (t.kind == TailKind::Unknown && outAt != t.from && !padding(t))
      throw EPEWriteError("the " + std::to_string(t.to - t.from) +
                          " bytes after its last section (an overlay, such as an installer's "
                          "payload) would have to move, since the new icon does not fit "
                          "where the old resources were");
    place(outAt, t.from, t.to);
    outAt += t.to - t.from;
  }
  out_.FSummary.OutputSize = outAt;
}

void TPERewrite::Planner::patch32(std::uint64_t inAt, std::uint32_t value) {
  const auto at = mapOffset(inAt);
  if (at)
    out_.patch(*at, le32(value));
}

void TPERewrite::Planner::patchDebug() {
  // Debug entries name their data by file offset too.
  if (dirs_.size() <= pe::kDebugDirectoryIndex)
    return;
  const Dir &debug = dirs_[pe::kDebugDirectoryIndex];
  if (debug.rva == 0 || debug.size == 0)
    return;
  const auto at = rvaToOffset(debug.rva);
  if (!at || !r_.has(*at, debug.size))
    return;
  for (std::uint64_t e = *at; e + pe::kDebugEntrySize <= *at + debug.size;
       e += pe::kDebugEntrySize) {
    const std::uint32_t ptr = r_.u32(e + pe::kDebugPointerToRawData);
    if (ptr == 0)
      continue;
    if (const auto to = mapOffset(ptr); to && *to != ptr)
      patch32(e + pe::kDebugPointerToRawData, field32(*to));
  }
}

void TPERewrite::Planner::run() {
  readHeaders();
  readTail();
  TPERewriteSummary &sum = out_.FSummary;
  sum.InputSize = r_.size();
  sum.NewTreeSize = section_.Size();
  const Dir res = dirs_[pe::kResourceDirectoryIndex];
  sum.OldTreeSize = res.rva != 0 ? res.size : 0;

  // The section that holds the tree alone, if one does.
  std::optional<std::size_t> own;
  if (res.rva != 0)
    for (std::size_t k = 0; k < sections_.size(); ++k)
      if (exclusive(k))
        own = k;

  const std::uint64_t newRaw = alignUp(section_.Size(), fa_);
  std::uint32_t rva = 0;
  std::uint64_t treeAt = 0;                                 // file offset of the tree in the output
  std::uint64_t rawField = 0;                               // its section's SizeOfRawData
  std::int64_t initDelta = 0;                               // change of SizeOfInitializedData
  std::uint64_t imageEnd = 0;                               // end of the last section in memory
  std::vector<std::pair<std::size_t, std::uint32_t>> newVa; // moved sections
  bool fitsInPlace = false;

  if (own) {
    const Section &s = sections_[*own];
    const bool last = *own + 1 == sections_.size();
    const std::uint64_t slot = last ? std::numeric_limits<std::uint64_t>::max()
                                    : std::uint64_t{sections_[*own + 1].va} - s.va;
    if (section_.Size() <= slot) {
      fitsInPlace = true;
    } else {
      bool all = true;
      for (std::size_t i = *own + 1; i < sections_.size(); ++i)
        all = all && movable(i);
      if (all) {
        const std::uint64_t shift =
            alignUp(std::uint64_t{s.va} + section_.Size(), sa_) - sections_[*own + 1].va;
        for (std::size_t i = *own + 1; i < sections_.size(); ++i)
          newVa.emplace_back(i, field32(sections_[i].va + shift));
        fitsInPlace = true;
      }
    }
  }

  if (fitsInPlace) {
    const Section &s = sections_[*own];
    sum.Placement =
        newVa.empty() ? TResourcePlacement::InPlace : TResourcePlacement::FollowersMoved;
    sum.SectionName = s.name;
    rva = s.va;
    treeAt = s.rawPtr;
    // What follows the section in the file moves by whole file-alignment
    // units, so every offset after it keeps its alignment.
    const std::uint64_t oldEnd = std::uint64_t{s.rawPtr} + s.rawSize;
    std::int64_t delta =
        static_cast<std::int64_t>(newRaw) - static_cast<std::int64_t>(s.rawSize / fa_ * fa_);
    rawField = newRaw;
    if (delta < 0 && sum.OverlaySize != 0) {
      // Smaller: the old size is kept, so the overlay stays where it is.
      delta = 0;
      rawField = s.rawSize;
    }
    place(0, 0, s.rawPtr);
    moves_.push_back({s.rawPtr, oldEnd, 0, true});
    const std::uint64_t restOut =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(oldEnd) + delta);
    place(restOut, oldEnd, sectionsEnd_);
    layTail(static_cast<std::uint64_t>(static_cast<std::int64_t>(sectionsEnd_) + delta));
    if (s.chars & pe::kScnCntInitializedData)
      initDelta = static_cast<std::int64_t>(rawField) - static_cast<std::int64_t>(s.rawSize);
    for (const auto &[i, va] : newVa)
      sum.MovedSections.push_back(sections_[i].name);
  } else {
    // A new last section: the old bytes stay as they were.
    sum.Placement = TResourcePlacement::NewSection;
    sum.SectionName = ".rsrc";
    std::uint64_t vaEnd = 0;
    for (const Section &s : sections_)
      vaEnd = std::max<std::uint64_t>(vaEnd,
                                      s.va + alignUp(std::max<std::uint32_t>(s.extent(), 1), sa_));
    rva = field32(alignUp(std::max<std::uint64_t>(vaEnd, alignUp(sizeOfHeaders_, sa_)), sa_));
    const std::uint64_t firstRaw = [&] {
      std::uint64_t m = sectionsEnd_;
      for (const Section &s : sections_)
        if (s.rawSize != 0)
          m = std::min<std::uint64_t>(m, s.rawPtr);
      return m;
    }();
    if (tableEnd_ + pe::kSectionHeaderSize > firstRaw)
      throw EPEWriteError("its headers have no room for another section");
    for (std::uint8_t b : r_.slice(tableEnd_, pe::kSectionHeaderSize))
      if (b != 0)
        throw EPEWriteError("its headers have no room for another section");
    for (const Dir &d : dirs_)
      if (d.rva != 0 && d.rva >= tableEnd_ && d.rva < tableEnd_ + pe::kSectionHeaderSize)
        throw EPEWriteError("its headers have no room for another section");
    treeAt = alignUp(sectionsEnd_, fa_);
    rawField = newRaw;
    place(0, 0, sectionsEnd_);
    layTail(treeAt + newRaw);
    initDelta = static_cast<std::int64_t>(newRaw);
  }
  sum.SectionRva = rva;
  // The tree itself: its head, then each leaf's data.
  out_.FOwned.push_back(section_.Head(rva));
  out_.FPieces.push_back({treeAt, out_.FOwned.back()});
  for (std::size_t i = 0; i < section_.Leaves().size(); ++i)
    if (!section_.Leaves()[i].Data.empty())
      out_.FPieces.push_back({treeAt + section_.DataOffset(i), section_.Leaves()[i].Data});
  std::sort(out_.FPieces.begin(), out_.FPieces.end(),
            [](const Piece &a, const Piece &b) { return a.at < b.at; });
  sum.OutputSize = std::max(sum.OutputSize, treeAt + rawField);
  field32(sum.OutputSize);

  // The headers: sections, sizes, directories.
  for (const Section &s : sections_) {
    if (s.rawSize != 0 && (!fitsInPlace || &s != &sections_[*own]))
      if (const auto to = mapOffset(s.rawPtr); to && *to != s.rawPtr)
        patch32(s.header + pe::kShPointerToRawData, field32(*to));
    for (std::size_t f : {pe::kShPointerToRelocations, pe::kShPointerToLinenumbers}) {
      const std::uint32_t ptr = r_.u32(s.header + f);
      if (ptr != 0)
        if (const auto to = mapOffset(ptr); to && *to != ptr)
          patch32(s.header + f, field32(*to));
    }
  }
  for (const auto &[i, va] : newVa)
    patch32(sections_[i].header + pe::kShVirtualAddress, va);
  if (!fitsInPlace) {
    std::vector<std::uint8_t> h(pe::kSectionHeaderSize, 0);
    std::copy(sum.SectionName.begin(), sum.SectionName.end(), h.begin() + pe::kShName);
    store32(h.data() + pe::kShVirtualSize, section_.Size());
    store32(h.data() + pe::kShVirtualAddress, rva);
    store32(h.data() + pe::kShSizeOfRawData, field32(rawField));
    store32(h.data() + pe::kShPointerToRawData, field32(treeAt));
    store32(h.data() + pe::kShCharacteristics, pe::kScnCntInitializedData | pe::kScnMemRead);
    out_.patch(tableEnd_, std::move(h));
    std::vector<std::uint8_t> count(2);
    store16(count.data(), static_cast<std::uint16_t>(sections_.size() + 1));
    out_.patch(fh_ + pe::kFhNumberOfSections, std::move(count));
    if (tableEnd_ + pe::kSectionHeaderSize > sizeOfHeaders_)
      patch32(opt_ + pe::kOhSizeOfHeaders,
              field32(alignUp(tableEnd_ + pe::kSectionHeaderSize, fa_)));
    imageEnd = std::uint64_t{rva} + section_.Size();
  } else {
    const Section &s = sections_[*own];
    patch32(s.header + pe::kShVirtualSize, section_.Size());
    patch32(s.header + pe::kShSizeOfRawData, field32(rawField));
  }
  for (std::size_t i = 0; i < sections_.size(); ++i) {
    std::uint64_t va = sections_[i].va;
    for (const auto &[k, moved] : newVa)
      if (k == i)
        va = moved;
    const std::uint64_t size = fitsInPlace && i == *own ? section_.Size() : sections_[i].extent();
    imageEnd = std::max(imageEnd, va + size);
  }
  const std::uint32_t oldImage = r_.u32(opt_ + pe::kOhSizeOfImage);
  const std::uint64_t image = alignUp(imageEnd, sa_);
  if (image != oldImage)
    patch32(opt_ + pe::kOhSizeOfImage, field32(image));
  if (initDelta != 0) {
    const std::int64_t init =
        static_cast<std::int64_t>(r_.u32(opt_ + pe::kOhSizeOfInitializedData)) + initDelta;
    patch32(opt_ + pe::kOhSizeOfInitializedData,
            static_cast<std::uint32_t>(std::clamp<std::int64_t>(init, 0, kMaxField)));
  }
  const std::uint64_t dd = opt_ + dirsAt_;
  patch32(dd + pe::kResourceDirectoryIndex * pe::kDataDirectorySize + pe::kDdVirtualAddress, rva);
  patch32(dd + pe::kResourceDirectoryIndex * pe::kDataDirectorySize + pe::kDdSize, section_.Size());
  if (sum.SignatureStripped) {
    patch32(dd + pe::kCertificateDirectoryIndex * pe::kDataDirectorySize + pe::kDdVirtualAddress,
            0);
    patch32(dd + pe::kCertificateDirectoryIndex * pe::kDataDirectorySize + pe::kDdSize, 0);
  }
  if (!newVa.empty() && dirs_.size() > pe::kBaseRelocationDirectoryIndex) {
    const Dir &relocs = dirs_[pe::kBaseRelocationDirectoryIndex];
    for (const auto &[i, va] : newVa)
      if (relocs.rva != 0 && sectionHolds(sections_[i], relocs.rva))
        patch32(dd + pe::kBaseRelocationDirectoryIndex * pe::kDataDirectorySize +
                    pe::kDdVirtualAddress,
                va + (relocs.rva - sections_[i].va));
  }
  const std::uint32_t symbols = r_.u32(fh_ + pe::kFhPointerToSymbolTable);
  if (symbols != 0)
    if (const auto to = mapOffset(symbols); to && *to != symbols)
      patch32(fh_ + pe::kFhPointerToSymbolTable, field32(*to));
  patchDebug();

  if (checkSum_ != 0)
    patch32(opt_ + pe::kOhCheckSum, 0);
  out_.applyPatches();
  if (checkSum_ != 0) {
    sum.OldCheckSum = checkSum_;
    const std::uint32_t value = out_.checkSum();
    patch32(opt_ + pe::kOhCheckSum, value);
    out_.applyPatches();
    sum.NewCheckSum = value;
  }
}

TPERewrite TPERewrite::Plan(const TPEModule &module, const TResourceSection &section,
                            const TPEWriteOptions &options) {
  TPERewrite out;
  try {
    Planner(module, section, options, out).run();
  } catch (const EReadError &) {
    throw EPEWriteError("its headers are damaged");
  }
  return out;
}

// --- the output --------------------------------------------------------------

void TPERewrite::patch(std::uint64_t at, std::vector<std::uint8_t> bytes) {
  FOwned.push_back(std::move(bytes));
  FPatches.push_back({at, FOwned.back()});
}

void TPERewrite::applyPatches() {
  std::stable_sort(FPatches.begin(), FPatches.end(),
                   [](const Piece &a, const Piece &b) { return a.at < b.at; });
  std::vector<Piece> patches;
  for (const Piece &p : FPatches) {
    if (!patches.empty() && patches.back().at == p.at)
      patches.back() = p;
    else
      patches.push_back(p);
  }
  FPatches.clear();
  std::vector<Piece> out;
  out.reserve(FPieces.size() + 2 * patches.size());
  std::size_t j = 0;
  std::uint64_t covered = 0; // end of the last patch put down
  auto putPatch = [&] {
    out.push_back(patches[j]);
    covered = std::max(covered, patches[j].at + patches[j].bytes.size());
    ++j;
  };
  for (const Piece &p : FPieces) {
    const std::uint64_t end = p.at + p.bytes.size();
    while (j < patches.size() && patches[j].at + patches[j].bytes.size() <= p.at)
      putPatch();
    std::uint64_t pos = std::max(p.at, covered);
    while (pos < end) {
      if (j < patches.size() && patches[j].at < end) {
        if (patches[j].at > pos)
          out.push_back({pos, p.bytes.subspan(static_cast<std::size_t>(pos - p.at),
                                              static_cast<std::size_t>(patches[j].at - pos))});
        putPatch();
        pos = std::max(pos, covered);
      } else {
        out.push_back({pos, p.bytes.subspan(static_cast<std::size_t>(pos - p.at))});
        pos = end;
      }
    }
  }
  while (j < patches.size())
    putPatch();
  FPieces = std::move(out);
}

std::uint32_t TPERewrite::checkSum() const {
  // The sum of the file's 16-bit words, carries folded back in, plus its
  // length; the field itself counts as zero.
  std::uint64_t sum = 0;
  std::uint64_t at = 0;
  for (const Piece &p : FPieces) {
    // Zeros between pieces add nothing but keep the word boundaries.
    at = p.at;
    for (std::uint8_t b : p.bytes) {
      sum += (at & 1) != 0 ? std::uint64_t{b} << 8 : b;
      ++at;
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  while (sum > 0xFFFF)
    sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint32_t>(sum + FSummary.OutputSize);
}

void TPERewrite::WriteTo(TByteSink &sink) const {
  std::uint64_t at = 0;
  for (const Piece &p : FPieces) {
    if (p.at > at)
      sink.WriteZeros(p.at - at);
    sink.Write(p.bytes);
    at = p.at + p.bytes.size();
  }
  if (FSummary.OutputSize > at)
    sink.WriteZeros(FSummary.OutputSize - at);
}

} // namespace tn
