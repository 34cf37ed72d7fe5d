#include "library/saveall.h"

#include <string_view>
#include <unordered_set>

#include "io/orderedwrites.h"
#include "io/savefile.h"
#include "io/text.h"
#include "library/filenames.h"

namespace tn {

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
          names.Take(usePrefix ? prefix + std::to_string(i) : icons.Strings(i));
  return files;
}

std::size_t SaveAllIcons(const TIconList &icons, const std::string &folder,
                         const std::string &prefix, const std::function<void(int)> &progress) {
  TSaveFolder dir(folder);
  const std::vector<std::string> names = SaveAllFileNames(icons, prefix, dir.NameMax());
  bool wrote = false;
  try {
    // Named here in set order, written on helpers; progress comes in order.
    TOrderedWrites writes(dir, TOrderedWrites::Helpers(static_cast<std::size_t>(icons.Count())));
    for (int i = 0; i < icons.Count(); ++i) {
      const TAdvancedIcon &icon = *icons.Objects(i);
      const auto told = [&progress, i] {
        if (progress)
          progress(i);
      };
      if (icon.Images().Count() == 0) {
        writes.Save({}, {}, told);
        continue;
      }
      writes.Save(
          names[static_cast<std::size_t>(i)], [&icon](TByteSink &sink) { icon.SaveToStream(sink); },
          told);
      wrote = true;
    }
    writes.Finish();
  } catch (...) {
    // The icons written before the failure go in place as well.
    if (wrote) {
      try {
        dir.Sync();
      } catch (const Exception &) {
      }
    }
    throw;
  }
  // New files get no flush of their own: one of the folder covers them.
  // Replaced ones were flushed in batches; the last batch goes in place here.
  if (wrote)
    dir.Sync();
  std::unordered_set<std::string_view> files(names.begin(), names.end());
  files.erase(std::string_view());
  return files.size();
}

} // namespace tn
