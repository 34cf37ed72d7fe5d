/*
 * Gathers Windows cursors from files, modules and folders and writes them as one Xcursor theme.
 * Inputs are taken in the order given: a folder is broken down into files, and what a file yields
 * goes through take, which keeps one entry for a name and lets a later cursor replace an earlier
 * one. Only when the inputs are through does Run choose the theme's name, convert the entries and
 * write the folder, so an input that throws leaves no theme behind.
 */
#include <CLI/CLI.hpp>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>

#include "cli/cursors.h"
#include "cursors/cursorreader.h"
#include "cursors/cursorscheme.h"
#include "cursors/xcursortheme.h"
#include "io/mappedfile.h"
#include "io/streams.h"
#include "io/text.h"
#include "library/filenames.h"

namespace tn::cli {

namespace {

namespace fs = std::filesystem;

struct Options {
  Inputs In;
  std::string Out;
  std::string Name;
};

// One cursor the theme takes: under its role's X name, or, for a file
// that plays no role, under its own base name.
struct Entry {
  // Null for a file without a role. Run compares it by address with the elements of CursorRoles(),
  // so it must point into that table, not at a copy.
  const TCursorRole *Role = nullptr;
  std::string Name;
  std::string From; // for messages
  TCursor Cursor;
};

// Drops the folder and the last extension: "set/left.ptr.cur" gives "left.ptr". A dot in first
// place is no extension, so ".cur" stays whole, as does "-".
std::string baseName(const std::string &path) {
  std::string base = fs::path(path).filename().string();
  if (const auto dot = base.rfind('.'); dot != std::string::npos && dot != 0)
    base.erase(dot);
  return base;
}

// Good for one Run: entries and names pile up in the members and are not cleared.
class ThemeBuilder final {
public:
  explicit ThemeBuilder(const Options &o) : o_(o) {}

  void Run() {
    for (const std::string &input : o_.In.Files) {
      // With an error code a path that cannot be examined does not throw here; it counts as a
      // file, and addFile meets the trouble.
      std::error_code ec;
      if (input != "-" && fs::is_directory(input, ec))
        addFolder(input);
      else
        addFile(input, false);
    }
    // --name wins, then a scheme's name, then the input's: a folder Blue whose .inf says "Sea"
    // gives Sea.
    std::string theme = !o_.Name.empty()       ? o_.Name
                        : !schemeName_.empty() ? schemeName_
                                               : defaultName_;
    // The name becomes a folder under DIR, so it is cleaned whichever source it came from, --name
    // included.
    theme = SafeFileComponent(TrimControls(theme));
    std::vector<TThemeCursor> cursors;
    for (Entry &e : entries_) {
      // A cursor that cannot be converted costs itself a warning and leaves the others in the
      // theme.
      try {
        cursors.push_back({e.Name, e.Role, MakeXcursorImages(e.Cursor)});
      } catch (const ECursorError &err) {
        Console::Get().Warn(e.From, err.what());
      }
    }
    // Tested before the folder is made, so a run without a usable cursor creates nothing.
    if (cursors.empty())
      throw FileError(FilesName(o_.In.Files), "no cursor to write; no theme was made");
    EnsureFolder(o_.Out);
    // Stands between the last conversion and the first theme file: earlier it would not cover the
    // conversions, later it would follow files already written.
    CheckMappedFilesIntact();
    const TThemeResult result = WriteXcursorTheme(o_.Out, theme, cursors);
    std::string root = o_.Out;
    if (root.back() != '/')
      root += '/';
    std::cout << PlainText(root + theme) << "\n" << std::flush;
    std::string missing;
    for (const TCursorRole &role : CursorRoles())
      if (std::none_of(entries_.begin(), entries_.end(),
                       [&](const Entry &e) { return e.Role == &role; }))
        missing += (missing.empty() ? "" : ", ") + std::string(role.Role);
    Console::Get().Note(std::to_string(result.Files.size()) + " cursors and " +
                        std::to_string(result.Links.size()) + " links written" +
                        (missing.empty() ? "" : "; roles without a cursor: " + missing));
  }

private:
  // Keeps names in entries_ unique. The newcomer goes to the end, not into the place of the one it
  // replaces.
  void take(const TCursorRole *role, std::string name, const std::string &from, TCursor cursor) {
    if (defaultName_.empty())
      defaultName_ = baseName(from);
    auto same = std::find_if(entries_.begin(), entries_.end(),
                             [&](const Entry &e) { return e.Name == name; });
    if (same != entries_.end()) {
      // The note must come before the erase, since it reads the old entry, and name is moved from
      // only after both.
      Console::Get().Note(PlainText(from) + " takes " + name + " over from " +
                          PlainText(same->From));
      entries_.erase(same);
    }
    entries_.push_back({role, std::move(name), from, std::move(cursor)});
  }

  // A cursor file plays the role its name says (arrow.cur, busy.ani,
  // left_ptr.cur), or goes under its own name; a module's standard cursors
  // play theirs and its others are left out.
  void addFile(const std::string &file, bool quiet, const TCursorRole *role = nullptr) {
    auto cursors = LoadCursorInput(file, o_.In.KeepGoing);
    if (cursors && cursors->empty() && !quiet)
      Console::Get().Warn(file, "no cursors found");
    if (!cursors || cursors->empty())
      return;
    // The first cursor answers for the whole list: without a resource it is a cursor file, and
    // that one cursor is taken. A role given by a scheme goes before the one the file's name
    // suggests.
    if (!(*cursors)[0].Source.Resource) {
      const TCursorRole *r = role ? role : RoleByFileName(baseName(file));
      std::string name = r ? std::string(r->XName) : SafeFileComponent(baseName(file));
      take(r, std::move(name), file, std::move((*cursors)[0]));
      return;
    }
    int left = 0;
    for (TCursor &c : *cursors) {
      const TIconSource &s = c.Source;
      // A module's roles come from its resource numbers; the role passed in is not used here.
      // Named resources and numbers without a role are counted as left out.
      const TCursorRole *r = s.Resource->IsNumber() ? RoleById(s.Resource->Id()) : nullptr;
      if (!r) {
        ++left;
        continue;
      }
      take(r, std::string(r->XName), file, std::move(c));
    }
    if (left > 0)
      Console::Get().Remark(file, Counted(static_cast<std::size_t>(left), "cursor") +
                                      (left == 1 ? " that is" : " that are") +
                                      " no standard cursor left out");
  }

  // A Windows cursor theme: the roles its .inf names, else every cursor
  // file in it.
  void addFolder(const std::string &folder) {
    const std::string inf = FindSchemeInf(folder);
    if (inf.empty()) {
      std::vector<std::string> files;
      std::error_code ec;
      // An error while stepping ends the loop but keeps the files found so far; the separate code
      // for an entry lets one that cannot be examined be passed over alone.
      for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code sec;
        if (it->is_regular_file(sec))
          files.push_back(it->path().string());
      }
      // A directory lists its entries in no set order. Sorted, the same file wins each time two
      // share a name: arrow.cur comes after arrow.ani and replaces it.
      std::sort(files.begin(), files.end());
      // Set before the files go in, because take fills a name that is still empty from the first
      // cursor file.
      if (defaultName_.empty())
        defaultName_ = fs::path(folder).lexically_normal().filename().string();
      for (const std::string &file : files)
        if (IsCursorInput(file))
          addFile(file, true);
      return;
    }
    const std::vector<std::uint8_t> raw = ReadWholeFile(inf);
    // The view borrows the bytes of raw, which must stay alive while it is parsed.
    const TCursorScheme scheme =
        ParseCursorInf(std::string_view(reinterpret_cast<const char *>(raw.data()), raw.size()));
    if (schemeName_.empty())
      schemeName_ = TrimControls(scheme.Name);
    if (defaultName_.empty())
      defaultName_ = fs::path(folder).lexically_normal().filename().string();
    if (scheme.Files.empty())
      Console::Get().Warn(inf, "names no cursor file of any role");
    for (const auto &[role, path] : scheme.Files) {
      const std::string file = FindSchemeFile(folder, path);
      if (file.empty()) {
        // Either slash may end the folder part. Without one, npos + 1 wraps to 0 and the whole
        // text is the name.
        const std::string name = path.substr(path.find_last_of("\\/") + 1);
        Console::Get().Warn(inf, "names " + PlainText(name) + " for " + std::string(role->Role) +
                                     ", which the folder lacks");
        continue;
      }
      // The role goes along, so a file that the scheme names for Wait plays Wait whatever it is
      // called.
      addFile(file, false, role);
    }
  }

  // Borrowed: the options must outlive the builder, which the callback's shared pointer sees to.
  const Options &o_;
  std::vector<Entry> entries_;
  std::string schemeName_;  // of the first scheme read
  std::string defaultName_; // of the first input
};

VerbRun setup(CLI::App &command) {
  auto o = std::make_shared<Options>();
  AddInPlaceOption(command);
  command.add_option("-o,--output", o->Out, "The folder the theme's folder goes into")
      ->required()
      ->type_name("DIR");
  command
      .add_option("--name", o->Name,
                  "The theme's name and folder (default: the scheme's name in the .inf, else "
                  "the first input's name)")
      ->type_name("THEME");
  AddKeepGoing(command, o->In);
  command
      .add_option("INPUT", o->In.Files,
                  ".cur and .ani files, modules, or folders holding a Windows cursor theme")
      ->required()
      ->type_name("");
  return [o] { ThemeBuilder(*o).Run(); };
}

const VerbRegistrar reg(
    {"xcursor", "Windows cursors as an Xcursor theme for X11 and Wayland",
     "Writes DIR/THEME/index.theme and DIR/THEME/cursors/NAME in the Xcursor format (through "
     "libXcursor), each with every size of the cursor and every step of an animation with its "
     "delay, and the common aliases of each name as symbolic links. A folder is read as a "
     "Windows cursor theme: its install.inf (or other .inf) names the file of each role (Arrow, "
     "Help, AppStarting, Wait, Crosshair, IBeam, NWPen, No, SizeNS, SizeWE, SizeNWSE, SizeNESW, "
     "SizeAll, UpArrow, Hand, Pin, Person); without one, and for files given, a file's name "
     "says its role (arrow.cur, busy.ani, left_ptr.cur, ...) or it keeps its own name. Of a "
     "module the standard cursors (IDC_ARROW, ...) are taken. Roles without a cursor are left "
     "out.",
     setup});

} // namespace
} // namespace tn::cli
