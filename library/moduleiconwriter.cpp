#include "library/moduleiconwriter.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "io/bytereader.h"
#include "io/mappedfile.h"
#include "io/savefile.h"
#include "io/text.h"
#include "modules/filekind.h"
#include "modules/pemodule.h"

namespace tn {

namespace {

// The RT_ICON ids a group resource names; nothing for a header the icon
// reader refuses, the entries that are there for one cut short.
std::vector<std::uint16_t> groupIds(std::span<const std::uint8_t> group) {
  ByteReader r(group);
  std::vector<std::uint16_t> ids;
  if (!r.has(0, TIconDir::kSize))
    return ids;
  const TIconDir dir = TIconDir::Decode(r.slice(0, TIconDir::kSize).first<TIconDir::kSize>());
  if (dir.Reserved != 0 || dir.ResType != kIcoType)
    return ids;
  for (std::size_t i = 0; i < dir.Count; ++i) {
    const std::size_t at = TIconDir::kSize + i * TGroupIconDirEntry::kSize;
    if (!r.has(at, TGroupIconDirEntry::kSize))
      break;
    ids.push_back(TGroupIconDirEntry::Decode(
                      r.slice(at, TGroupIconDirEntry::kSize).first<TGroupIconDirEntry::kSize>())
                      .ID);
  }
  return ids;
}

bool sameFile(const std::string &a, const std::string &b) {
  struct stat sa {
  }, sb{};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

} // namespace

TModuleIconWriter::TModuleIconWriter(const std::string &fileName)
    : FDisplay(fileName), FFileName(fileName) {
  FFile = TMappedFile::Open(fileName);
  open(FFile->Bytes());
}

TModuleIconWriter::TModuleIconWriter(std::vector<std::uint8_t> bytes, std::string displayName)
    : FDisplay(std::move(displayName)), FBytes(std::move(bytes)) {
  open(FBytes);
}

TModuleIconWriter::~TModuleIconWriter() = default;

void TModuleIconWriter::open(std::span<const std::uint8_t> bytes) {
  const TFileSniff sniff = SniffFile(bytes);
  if (sniff.Kind != TFileKind::PE) {
    if (sniff.Kind == TFileKind::NE || sniff.LowWordKind == TFileKind::NE)
      throw Exception(FDisplay + ": is a 16-bit (NE) module or .icl library; icons are set "
                                 "only in 32-bit and 64-bit (PE) modules, and icon libraries "
                                 "are written whole (save-icl)");
    if (sniff.Kind == TFileKind::Ico)
      throw Exception(FDisplay + ": is an icon file, not a module");
    throw Exception(FDisplay + ": is not a 32-bit or 64-bit Windows module (PE)");
  }
  FModule = TPEModule::FromSpan(bytes);
  if (!FModule)
    throw Exception(FDisplay + ": its PE headers or section table are damaged");
}

bool TModuleIconWriter::Signed() const { return PEHasSignature(*FModule); }

TModuleIconChange TModuleIconWriter::Plan(const TAdvancedIcon &icon,
                                          const TModuleIconOptions &options) const {
  auto fail = [this](const std::string &why) { throw Exception(FDisplay + ": " + why); };
  const TIconImageList &images = icon.Images();
  if (images.Count() == 0)
    throw Exception("The icon has no images; nothing was written");
  for (std::uint16_t i = 0; i < images.Count(); ++i)
    if (!images.Get(i)->HasData())
      throw Exception("Image " + std::to_string(i) +
                      " of the icon has no bytes; nothing was "
                      "written");
  if (!FModule->ResourcesIntact())
    fail("its resource tree is damaged, and rebuilding it would lose resources");

  const TPEModule &m = *FModule;
  const TResName groupType(RT_GROUP_ICON), iconType(RT_ICON);
  TModuleIconChange change;
  const std::vector<TResName> groups = m.EnumResourceNames(groupType);
  std::optional<TResName> existing;
  if (options.Group) {
    // The first that matches, as a lookup by name finds it: names that
    // differ only in case are one name to the platform.
    for (const TResName &g : groups)
      if (g.IsNumber() == options.Group->IsNumber() &&
          (g.IsNumber() ? g.Id() == options.Group->Id()
                        : SameTextAscii(g.Text(), options.Group->Text()))) {
        existing = g;
        break;
      }
  } else if (!groups.empty()) {
    existing = groups.front();
  }
  // A new named group is named in capitals, as resource compilers name
  // them (the platform's lookup ignores their case).
  change.Group = existing                    ? *existing
                 : !options.Group            ? TResName(std::uint16_t{1})
                 : options.Group->IsNumber() ? *options.Group
                                             : TResName(AsciiUpperCase(options.Group->Text()));
  const std::vector<TResourceInfo> all = m.Resources();
  std::optional<std::uint16_t> oldLanguage;
  if (existing) {
    const auto langs = m.EnumResourceLanguages(groupType, *existing);
    if (options.Language) {
      if (std::find(langs.begin(), langs.end(), *options.Language) != langs.end())
        oldLanguage = options.Language;
    } else {
      oldLanguage = m.FindResourceLanguage(groupType, *existing);
    }
  }
  change.GroupAdded = !oldLanguage;
  if (options.Language)
    change.Language = *options.Language;
  else if (oldLanguage)
    change.Language = *oldLanguage;
  else
    change.Language = all.empty() ? 0 : all.front().Language;

  // The icons the replaced group names, and those every other group names.
  auto isReplaced = [&](const TResourceInfo &r) {
    return oldLanguage && r.Type == groupType && r.Name == change.Group &&
           r.Language == *oldLanguage;
  };
  auto bytesOf = [&](const TResourceInfo &r) {
    return ByteReader(m.FileBytes()).slice(r.FileOffset, r.Size);
  };
  std::vector<std::uint16_t> oldIds;
  std::set<std::uint16_t> elsewhere;
  for (const TResourceInfo &r : all) {
    if (!(r.Type == groupType))
      continue;
    const auto ids = groupIds(bytesOf(r));
    if (isReplaced(r))
      oldIds = ids;
    else
      elsewhere.insert(ids.begin(), ids.end());
  }
  std::set<std::uint16_t> icons;
  for (const TResourceInfo &r : all)
    if (r.Type == iconType && r.Name.IsNumber())
      icons.insert(r.Name.Id());
  // Sets keep this linear in the entries, however many the groups name.
  std::vector<std::uint16_t> reusable;
  std::set<std::uint16_t> reusableSet, sharedSet;
  for (std::uint16_t id : oldIds) {
    if (elsewhere.count(id)) {
      if (sharedSet.insert(id).second)
        change.SharedIcons.push_back(id);
    } else if (icons.count(id) && reusableSet.insert(id).second) {
      reusable.push_back(id);
    }
  }
  change.RemovedIcons = reusable;

  // New ids: where the old group's entry at the same place named an image
  // that stays for other groups and holds the very same bytes, that one;
  // else the removed ones in the old group's order (so an icon put back
  // over itself changes nothing), then the lowest free ones.
  auto sameBytes = [&](std::uint16_t id, std::span<const std::uint8_t> bytes) {
    const auto held = m.FindResourceEx(iconType, TResName(id), change.Language);
    return held && std::equal(held->begin(), held->end(), bytes.begin(), bytes.end());
  };
  std::vector<bool> write(images.Count(), true), assigned(images.Count(), false);
  change.NewIcons.assign(images.Count(), 0);
  std::set<std::uint16_t> unused = reusableSet;
  for (std::uint16_t i = 0; i < images.Count() && i < oldIds.size(); ++i) {
    const std::uint16_t old = oldIds[i];
    if (sharedSet.count(old) && sameBytes(old, images.Get(i)->Bytes())) {
      change.NewIcons[i] = old;
      assigned[i] = true;
      write[i] = false;
    } else if (unused.erase(old) != 0) {
      change.NewIcons[i] = old;
      assigned[i] = true;
    }
  }
  std::size_t nextUnused = 0; // in reusable, the old group's order
  std::uint32_t next = 1;
  for (std::uint16_t i = 0; i < images.Count(); ++i) {
    if (assigned[i])
      continue;
    while (nextUnused < reusable.size() && !unused.count(reusable[nextUnused]))
      ++nextUnused;
    if (nextUnused < reusable.size()) {
      change.NewIcons[i] = reusable[nextUnused];
      unused.erase(reusable[nextUnused]);
      continue;
    }
    // The removed ones stay in icons: a free number is one no image had.
    while (next <= 0xFFFF && icons.count(static_cast<std::uint16_t>(next)))
      ++next;
    if (next > 0xFFFF)
      fail("it has no free RT_ICON numbers left for " + std::to_string(images.Count()) + " images");
    change.NewIcons[i] = static_cast<std::uint16_t>(next++);
  }

  // The group: its directory, each entry as the icon holds it with the
  // number of the image's resource.
  const TIconDir dir{0, kIcoType, images.Count()};
  const auto head = dir.Encode();
  change.GroupBytes.assign(head.begin(), head.end());
  for (std::uint16_t i = 0; i < images.Count(); ++i) {
    TGroupIconDirEntry e{images.Get(i)->EntryInfo(), change.NewIcons[i]};
    e.Info.BytesInRes = static_cast<std::uint32_t>(images.Get(i)->Bytes().size());
    const auto b = e.Encode();
    change.GroupBytes.insert(change.GroupBytes.end(), b.begin(), b.end());
  }

  // Every leaf but the old group's and its icons, then the new ones.
  std::vector<TResourceLeaf> leaves;
  std::uint32_t codePage = 0;
  for (const TResourceInfo &r : all) {
    if (isReplaced(r)) {
      codePage = r.CodePage;
      continue;
    }
    if (r.Type == iconType && r.Name.IsNumber() && reusableSet.count(r.Name.Id()))
      continue;
    leaves.push_back({r.Type, r.Name, r.Language, r.CodePage, bytesOf(r)});
  }
  leaves.push_back({groupType, change.Group, change.Language, codePage, change.GroupBytes});
  for (std::uint16_t i = 0; i < images.Count(); ++i)
    if (write[i])
      leaves.push_back({iconType, TResName(change.NewIcons[i]), change.Language, codePage,
                        images.Get(i)->Bytes()});
  try {
    const TResourceSection section(std::move(leaves));
    change.File = TPERewrite::Plan(m, section, {options.StripSignature});
  } catch (const EPEWriteError &e) {
    fail(e.what());
  }
  return change;
}

void TModuleIconWriter::Save(const TModuleIconChange &change, const std::string &outName) const {
  struct stat before {};
  const bool existed = ::stat(outName.c_str(), &before) == 0;
  TSaveFile file(outName);
  if (file.WritesInPlace() && !FFileName.empty() && sameFile(outName, FFileName))
    throw Exception(outName + ": cannot be replaced safely (no temporary file can be made "
                              "beside it, or its owner cannot be kept); nothing was written, "
                              "write the result to another file");
  change.File.WriteTo(file);
  file.Commit();
  struct stat module {
  }, made{};
  if (!existed && !FFileName.empty() && ::stat(FFileName.c_str(), &module) == 0 &&
      ::stat(outName.c_str(), &made) == 0 && S_ISREG(made.st_mode)) {
    // Execute where the module had it and the new file may be read.
    const mode_t exec = module.st_mode & 0111 & ((made.st_mode & 0444) >> 2);
    if (exec != 0)
      (void)::chmod(outName.c_str(), (made.st_mode & 07777) | exec);
  }
}

} // namespace tn
