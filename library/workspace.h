#pragma once
// The main window's workspace without the widgets: the working set, the
// scratch icon, the modified flag and the edits the commands make to them,
// so the CLI and the tests run the same rules headless.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/fileicons.h"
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

  // Adds every icon of one file to the working set, named after the file;
  // touches neither the rows nor the modified flag. An error names the file
  // ("X: Stream read error") and adds nothing of that file; a file with no
  // icons (too short even for an .ico header, say) adds nothing and reports
  // nothing.
  void LoadFile(const std::string &fileName);
  // The same for a file already held (bytes read into memory, say): errors
  // and the icons' source give its name, the icons are named after the file
  // namedAfter.
  void LoadFile(const std::shared_ptr<const TMappedFile> &file, const std::string &namedAfter);
  // LoadFile in two steps, for files read on helper threads: the icons as
  // LoadFile adds them, read on any thread (the workspace is only looked
  // at), then added in the caller's turn, named after the file namedAfter.
  std::vector<std::unique_ptr<TAdvancedIcon>> ReadFile(const std::string &fileName) const;
  std::vector<std::unique_ptr<TAdvancedIcon>>
  ReadFile(const std::shared_ptr<const TMappedFile> &file) const;
  void AddFileIcons(std::vector<std::unique_ptr<TAdvancedIcon>> icons,
                    const std::string &namedAfter);
  // LoadFile for a window that shows the icons before it copies them: they
  // join the set holding views of the file, whose pages are given back, and
  // their copies (OwnCopies) are made by CopySome, after those of the files
  // loaded so before. Every other change of the set, and AssignScratch,
  // makes the copies left first.
  void LoadFileCopyingLater(const std::string &fileName);
  bool CopiesPending() const { return !FPending.empty(); }
  // Makes about budget bytes of the copies left, the files in the order
  // they were loaded; true while some are left. A file found cut or
  // changed once its copies are made raises ELoadError naming it ("X:
  // Stream read error"), and its icons leave the set with those of every
  // file loaded after it, as if its load had failed.
  bool CopySome(std::size_t budget);
  void FinishCopies() { CopySome(TFileCopies::kAll); } // the whole budget ends every file
  TByteHolding ByteHolding() const { return FByteHolding; }
  void SetByteHolding(TByteHolding holding) { FByteHolding = holding; }
  // At most this many icons of a module are read, the first in its order:
  // a thumbnail shows the first alone.
  void SetMaxIconsPerFile(std::size_t maxIcons) { FMaxIcons = maxIcons; }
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
  void addIcons(std::vector<std::unique_ptr<TAdvancedIcon>> icons, const std::string &base);

  struct TPendingFile {
    std::unique_ptr<TFileCopies> Copies;
    int FirstIcon = 0; // in the set
  };
  std::vector<TPendingFile> FPending;
  bool FModified = false;
  TByteHolding FByteHolding = TByteHolding::OwnCopies;
  std::size_t FMaxIcons = TIconLibrary::kAllIcons;
  int FDeletedIndex = 0;
  TAdvancedIcon FScratchIcon;
  TIconLibrary FWorkSet;
};

} // namespace tn
