#pragma once
// The main window's workspace without the widgets: the working set, the
// scratch icon, the modified flag, and the file and naming rules, so the CLI
// and the tests run them headless.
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
// each icon. Icons without images write nothing.
void SaveAllIcons(const TIconList &icons, const std::string &folder, const std::string &prefix,
                  const std::function<void(int)> &progress);

// The image "Add icon image..." appends, read from a file: of an .ico file
// the image shown at the large-icon size (closest to 32 pixels, deepest),
// of a module the representative image of its first icon. A copy with the
// bytes and directory fields as found; a file without icons raises an error.
std::unique_ptr<TIconImage> LoadImageFromFile(const std::string &fileName);

class TWorkspace {
public:
  bool FModified = false;
  int FDeletedIndex = 0;
  TAdvancedIcon FScratchIcon;
  TIconLibrary FWorkSet;

  // Adds every icon of one file to the working set; touches neither the rows
  // nor the modified flag.
  void LoadFile(const std::string &fileName);
  // Empties the workspace as opening a file does, before the file is read.
  void ResetForOpen();
  // One row per icon, in set order.
  std::vector<TIconNodeData> BuildRows() const;
  TIconNodeData SummaryRow(int index) const;
};

} // namespace tn
