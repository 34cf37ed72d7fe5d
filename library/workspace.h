#pragma once
// The main window's workspace without the widgets: the working set, the
// scratch icon, the modified flag and the edits the commands make to them,
// so the CLI and the tests run the same rules headless.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "library/iconlibrary.h"

namespace tn {

// One row of the icon list, made when the list is rebuilt.
struct TIconNodeData {
  int IconIndex = 0;
  int ImageIndex = -1; // representative image, -1 when none qualifies
  std::string Name;
  int ImageCount = 0;
  int Size = 0; // sum of BytesInRes
};

// The representative image (the last that was wider or deeper than the one
// chosen so far, 32 pixels wide at most) and the total byte size.
void SummarizeIcon(const TAdvancedIcon &icon, int &imageIndex, int &size);

// "Save all icons": one .ico file per icon into folder; progress(i) after
// each icon. Icons without images write nothing. Names are made as
// TFolderNames makes them; whatever sits under one in the folder (a link
// too) is replaced, never written through.
// Answers how many files it wrote.
std::size_t SaveAllIcons(const TIconList &icons, const std::string &folder,
                         const std::string &prefix, const std::function<void(int)> &progress);
// The file name "Save all icons" gives each icon of the set, for a folder
// whose names may be nameMax bytes long: empty for an icon without images,
// which writes nothing; icons of the very same name share one.
std::vector<std::string> SaveAllFileNames(const TIconList &icons, const std::string &prefix,
                                          std::size_t nameMax);

// The image "Add icon image..." appends, read from a file: of an .ico file
// the image shown at the large-icon size (closest to 32 pixels, deepest),
// of a module the representative image of its first icon, a PNG file as it
// is (entry fields from its header, 32 bits). A copy with the bytes and
// directory fields as found, the bytes its own; a file without icons raises
// an error.
std::unique_ptr<TIconImage> LoadImageFromFile(const std::string &fileName);

// Where a set keeps the image bytes of the files it loaded.
enum class TByteHolding {
  // Copied out of the file once per buffer (images that shared bytes share
  // the copy): nothing depends on the file after the load. For a set that
  // lives on, as the window's does.
  OwnCopies,
  // Views of the mapped file, nothing copied: for a set that is listed or
  // saved and then ends. What is handed out from it is checked first
  // (CheckMappedFilesIntact), since the file may shrink meanwhile.
  FileViews,
};

class TWorkspace {
public:
  // The working set, the scratch icon (the copy of one icon that the
  // commands edit and save through), the unsaved-changes flag, and the set
  // position of the icon deleted last.
  const TIconLibrary &WorkSet() const { return FWorkSet; }
  TIconLibrary &WorkSet() { return FWorkSet; }
  const TAdvancedIcon &ScratchIcon() const { return FScratchIcon; }
  bool Modified() const { return FModified; }
  void SetModified(bool modified) { FModified = modified; }
  int DeletedIndex() const { return FDeletedIndex; }

  // Adds every icon of one file to the working set; touches neither the rows
  // nor the modified flag. An error names the file ("X: Stream read error")
  // and adds nothing of that file; a file with no icons (too short even for
  // an .ico header, say) adds nothing and reports nothing.
  void LoadFile(const std::string &fileName);
  TByteHolding ByteHolding() const { return FByteHolding; }
  void SetByteHolding(TByteHolding holding) { FByteHolding = holding; }
  // Empties the workspace as opening a file does, before the file is read.
  void ResetForOpen();
  // One row per icon, in set order.
  std::vector<TIconNodeData> BuildRows() const;
  TIconNodeData SummaryRow(int index) const;

  // Copies icon iconIndex of the set into the scratch icon: the images the
  // scratch icon held before are gone, its images are new objects.
  void AssignScratch(int iconIndex);
  // "Add icon image...": image becomes the last image of icon iconIndex,
  // which takes copies of the scratch icon's images; sets the modified flag.
  void AddPage(int iconIndex, std::unique_ptr<TIconImage> image);
  // "Delete icon image": removes image page of icon iconIndex through the
  // scratch icon (an index past the images removes nothing); sets the flag.
  // An icon whose last image goes stays in the set without images.
  void DeletePage(int iconIndex, std::uint16_t page);
  // "Delete icon": removes icon iconIndex from the set, remembers its
  // position in DeletedIndex and sets the flag.
  void DeleteIcon(int iconIndex);
  // "Delete all icons": sets the flag and empties the set.
  void DeleteAll();
  // Releases every icon and the scratch icon's images, as closing does.
  void Release();

private:
  bool FModified = false;
  TByteHolding FByteHolding = TByteHolding::OwnCopies;
  int FDeletedIndex = 0;
  TAdvancedIcon FScratchIcon;
  TIconLibrary FWorkSet;
};

} // namespace tn
