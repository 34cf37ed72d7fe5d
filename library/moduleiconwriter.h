#pragma once
// Setting the icon of a 32-bit or 64-bit Windows module: one group icon
// replaced or added with the images of an icon, every other resource kept
// byte for byte, the file written again around the new tree by the PE
// writer and saved through the safe replacement.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "iconmodel/advancedicon.h"
#include "modules/pewriter.h"
#include "modules/resources.h"

namespace tn {

class TMappedFile;
class TPEModule;

struct TModuleIconOptions {
  // The group replaced or added: by default the application icon (the first
  // group in directory order, the one the shell shows), or group 1 when the
  // module has none.
  std::optional<TResName> Group;
  // By default the group's language as it is found (neutral where it has
  // that, else its first) or, for a new group, the language of the module's
  // first resource (neutral when it has none).
  std::optional<std::uint16_t> Language;
  bool StripSignature = false;
};

// What setting the icon changes, and the file it makes.
struct TModuleIconChange {
  TResName Group;
  std::uint16_t Language = 0;
  bool GroupAdded = false;
  std::vector<std::uint16_t> NewIcons;     // RT_ICON ids of the images, in group order
  std::vector<std::uint16_t> RemovedIcons; // the old group's that nothing else used
  std::vector<std::uint16_t> SharedIcons;  // the old group's kept for other groups
  std::vector<std::uint8_t> GroupBytes;    // the new RT_GROUP_ICON resource
  TPERewrite File;
};

class TModuleIconWriter final {
public:
  // Messages name the file ("X: reason"): one that cannot be read, no PE
  // module (a 16-bit module or .icl library is refused by name), damaged
  // headers.
  explicit TModuleIconWriter(const std::string &fileName);
  // Over bytes already read (standard input); displayName names them.
  TModuleIconWriter(std::vector<std::uint8_t> bytes, std::string displayName);
  ~TModuleIconWriter();
  TModuleIconWriter(const TModuleIconWriter &) = delete;
  TModuleIconWriter &operator=(const TModuleIconWriter &) = delete;

  const TPEModule &Module() const { return *FModule; }
  const std::string &FileName() const { return FDisplay; }
  // A certificate table (Authenticode) that the change would break.
  bool Signed() const;

  // The change, or an error naming the file and why it cannot be made: a
  // damaged resource tree, an icon without images, a signature, an overlay
  // that would have to move. The icon's bytes must outlive the change.
  TModuleIconChange Plan(const TAdvancedIcon &icon, const TModuleIconOptions &options) const;
  // Writes the change to outName, a new file appearing whole and a replaced
  // one keeping its old content until the new one is complete. The module's
  // own file is never written in place: where it could only be (no
  // temporary can be made beside it, its owner cannot be kept) it is
  // refused. A new file takes the module's execute permissions, as cp gives
  // them.
  void Save(const TModuleIconChange &change, const std::string &outName) const;

private:
  void open(std::span<const std::uint8_t> bytes);

  std::string FDisplay;
  std::string FFileName; // empty for bytes read elsewhere
  std::shared_ptr<const TMappedFile> FFile;
  std::vector<std::uint8_t> FBytes;
  std::unique_ptr<TPEModule> FModule;
};

} // namespace tn
