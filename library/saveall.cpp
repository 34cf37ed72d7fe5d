#include "library/saveall.h"

#include <utility>

#include "io/orderedwrites.h"
#include "io/savefile.h"
#include "io/text.h"
#include "library/filenames.h"

namespace tn {

namespace {

// The name an icon's file is made from: the prefix and its set index, or
// its name in the set.
std::string wantedName(const std::string &prefix, bool usePrefix, int index,
                       const std::string &name) {
  return usePrefix ? prefix + std::to_string(index) : name;
}

} // namespace

std::vector<std::string> SaveAllFileNames(const TIconList &icons, const std::string &prefix,
                                          std::size_t nameMax) {
  const bool usePrefix = !TrimControls(prefix).empty();
  // Names come from files: they never steer the path out of the folder,
  // and two that clean up alike still give two files.
  TFolderNames names(".ico", nameMax);
  std::vector<std::string> files(static_cast<std::size_t>(icons.Count()));
  for (int i = 0; i < icons.Count(); ++i)
    if (icons.Objects(i)->Images().Count() > 0)
      files[static_cast<std::size_t>(i)] =
          names.Take(wantedName(prefix, usePrefix, i, icons.Strings(i)));
  return files;
}

TSaveAllIcons::TSaveAllIcons(const std::string &folder, const std::string &prefix,
                             std::function<void(int)> progress, unsigned helpers)
    : FPrefix(prefix), FUsePrefix(!TrimControls(prefix).empty()), FProgress(std::move(progress)),
      FFolder(std::make_unique<TSaveFolder>(folder)),
      // Names come from files: they never steer the path out of the folder,
      // and two that clean up alike still give two files.
      FNames(std::make_unique<TFolderNames>(".ico", FFolder->NameMax())),
      FWrites(std::make_unique<TOrderedWrites>(*FFolder, helpers)) {}

TSaveAllIcons::~TSaveAllIcons() {
  if (FFinished)
    return;
  // A failure: the icons written before it go in place as well.
  FWrites.reset();
  if (!FFiles.empty()) {
    try {
      FFolder->Sync();
    } catch (const Exception &) {
    }
  }
}

void TSaveAllIcons::Add(const TAdvancedIcon &icon, int index, const std::string &name) {
  const auto told = [this, index] {
    if (FProgress)
      FProgress(index);
  };
  if (icon.Images().Count() == 0) {
    FWrites->Save({}, {}, told);
    return;
  }
  std::string file = FNames->Take(wantedName(FPrefix, FUsePrefix, index, name));
  FFiles.insert(file);
  FWrites->Save(
      std::move(file), [&icon](TByteSink &sink) { icon.SaveToStream(sink); }, told);
}

std::size_t TSaveAllIcons::Finish() {
  FWrites->Finish();
  FFinished = true;
  // New files get no flush of their own: one of the folder covers them.
  // Replaced ones were flushed in batches; the last batch goes in place here.
  if (!FFiles.empty())
    FFolder->Sync();
  return FFiles.size();
}

std::size_t SaveAllIcons(const TIconList &icons, const std::string &folder,
                         const std::string &prefix, const std::function<void(int)> &progress) {
  // Named here in set order, written on helpers; progress comes in order.
  TSaveAllIcons save(folder, prefix, progress,
                     TOrderedWrites::Helpers(static_cast<std::size_t>(icons.Count())));
  for (int i = 0; i < icons.Count(); ++i)
    save.Add(*icons.Objects(i), i, icons.Strings(i));
  return save.Finish();
}

} // namespace tn
