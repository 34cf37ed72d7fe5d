#pragma once
// What loading a file gives: the one reading of a file ("a module's icons,
// else the icon of an .ico file") that adding a file to a set and taking
// an image from a file both stand on, and the icons a set takes from it
// with their bytes held as the set needs them.
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "iconmodel/advancedicon.h"
#include "io/exceptions.h"
#include "io/sharedbytes.h"
#include "library/iconlibrary.h"

namespace tn {

class TMappedFile;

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

// The icons of one file as its reader gave them: a module's icons in the
// reader's order, each of the reader's own kind, or the one icon of an
// .ico file that holds images. Nothing from a file that is neither (a file
// too short for an .ico header included). The images keep views of file;
// whoever copies them out checks afterwards that it is intact.
struct TFileIcons {
  std::vector<std::unique_ptr<TAdvancedIcon>> Icons;
  bool FromModule = false;
};
// At most maxIcons icons of a module are read, the first in its order.
TFileIcons ReadFileIcons(const std::shared_ptr<const TMappedFile> &file,
                         std::size_t maxIcons = TIconLibrary::kAllIcons);

// Whether the file is an .ico file or a module that may hold icons, told
// from its head and, for a PE module, its headers and the root of its
// resource tree, in a few small reads and without mapping it: many threads
// mapping and dropping files wait for one another in the kernel. False for
// any other file and for a PE module with no group icons, which loads with
// none; true where it cannot be read, so that loading it tells the error.
bool MayHoldIcons(const std::string &fileName);

// The icons one file adds to a set: a module's taken over as copies would
// hold them (plain images, sizes from their headers), or the .ico file's,
// their bytes held as holding says. Whatever goes wrong is raised naming
// the file ("X: Stream read error"), bytes lost while they were read
// included.
std::vector<std::unique_ptr<TAdvancedIcon>>
LoadFileIcons(const std::string &fileName, TByteHolding holding,
              std::size_t maxIcons = TIconLibrary::kAllIcons);
std::vector<std::unique_ptr<TAdvancedIcon>>
LoadFileIcons(const std::shared_ptr<const TMappedFile> &file, TByteHolding holding,
              std::size_t maxIcons = TIconLibrary::kAllIcons);

// The copies of one file's images, as OwnCopies makes them, made some bytes
// at a time: until their turn the images keep views of the file, so that a
// window shows what it loaded before it copies. The icons must stay where
// they are, and hold the same images, until the copies are done. Whoever
// makes them checks afterwards that the file is intact.
class TFileCopies final {
public:
  TFileCopies(std::shared_ptr<const TMappedFile> file,
              const std::vector<std::unique_ptr<TAdvancedIcon>> &icons);
  ~TFileCopies();
  TFileCopies(const TFileCopies &) = delete;
  TFileCopies &operator=(const TFileCopies &) = delete;

  // Copies images until about budget bytes were copied (a whole image at
  // least); true once every image holds bytes of its own.
  bool CopySome(std::size_t budget);
  static constexpr std::size_t kAll = static_cast<std::size_t>(-1);
  const std::shared_ptr<const TMappedFile> &File() const { return FFile; }

private:
  void forget();

  std::shared_ptr<const TMappedFile> FFile;
  std::vector<TAdvancedIcon *> FIcons;
  TOwnedCopies FCopies;
  bool FSized = false;
  std::size_t FIcon = 0;
  std::uint16_t FImage = 0;
  const std::uint8_t *FLow = nullptr; // the file's bytes copied and not yet forgotten
  const std::uint8_t *FHigh = nullptr;
};

// Runs a load; whatever goes wrong is raised as ELoadError with the file's
// name in front. Errors that name the file already pass as they are.
template <typename Load> auto NamingTheFile(const std::string &fileName, Load load) {
  try {
    return load();
  } catch (const EFOpenError &) {
    throw;
  } catch (const ELoadError &) {
    throw;
  } catch (const Exception &e) {
    throw ELoadError(fileName, e.what());
  } catch (const std::bad_alloc &) {
    throw ELoadError(fileName, EOutOfMemory().what());
  }
}

} // namespace tn
