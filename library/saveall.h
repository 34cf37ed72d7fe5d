#pragma once
// "Save all icons": every icon of a set as an .ico file of its own in one
// folder.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "library/iconlibrary.h"

namespace tn {

class TSaveFolder;
class TOrderedWrites;
class TFolderNames;

// Save all as the icons come, for a set still being read: each icon given
// in set order is named as SaveAllFileNames names it and written on
// helpers while the caller goes on; progress(i) in order once icon i is
// done. The folder must exist. A failure is raised by a later Add or by
// Finish; the files written before it are in place.
class TSaveAllIcons final {
public:
  TSaveAllIcons(const std::string &folder, const std::string &prefix,
                std::function<void(int)> progress, unsigned helpers);
  ~TSaveAllIcons();
  TSaveAllIcons(const TSaveAllIcons &) = delete;
  TSaveAllIcons &operator=(const TSaveAllIcons &) = delete;

  // Icon index of the set, named name there; it must stay as it is until
  // Finish.
  void Add(const TAdvancedIcon &icon, int index, const std::string &name);
  // Waits for every file, flushes the folder and answers how many files
  // were written.
  std::size_t Finish();

private:
  std::string FPrefix;
  bool FUsePrefix;
  std::function<void(int)> FProgress;
  std::unique_ptr<TSaveFolder> FFolder;
  std::unique_ptr<TFolderNames> FNames;
  std::unique_ptr<TOrderedWrites> FWrites; // ends before the folder
  std::unordered_set<std::string> FFiles;
  bool FFinished = false;
};

// One .ico file per icon into folder; progress(i) after each icon. Icons
// without images write nothing. Names are made as TFolderNames makes them;
// whatever sits under one in the folder (a link too) is replaced, never
// written through.
// Answers how many files it wrote.
std::size_t SaveAllIcons(const TIconList &icons, const std::string &folder,
                         const std::string &prefix, const std::function<void(int)> &progress);
// The file name Save all gives each icon of the set, for a folder whose
// names may be nameMax bytes long: empty for an icon without images, which
// writes nothing; icons of the very same name share one.
std::vector<std::string> SaveAllFileNames(const TIconList &icons, const std::string &prefix,
                                          std::size_t nameMax);

} // namespace tn
