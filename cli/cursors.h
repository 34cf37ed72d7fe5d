#pragma once
// What the cursor verbs share: loading the cursors of the input files, and
// naming them as the icon verbs name icons.
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "cursors/cursor.h"
#include "cursors/cursorreader.h"

namespace tn::cli {

// The cursors of one file ("-": standard input). A read error stops the run
// (RunError), or with keepGoing is printed and gives nothing.
std::optional<std::vector<TCursor>> LoadCursorInput(const std::string &file, bool keepGoing);
// What cursor file the input is by its signature; nothing when it cannot be
// read, which loading it tells.
std::optional<TCursorFileKind> SniffCursorInput(const std::string &file);
// Whether the file's first bytes are those of a .cur or an .ani file; a
// file that cannot be read is neither.
bool IsCursorInput(const std::string &file);
// Every file's cursors in order, with progress over many; files without
// cursors are told as ReportWithoutIcons tells files without icons.
std::vector<TCursor> LoadCursorInputs(const Inputs &inputs);

// The resource (number or name), or the cursor's position in its file.
std::string CursorId(const TCursor &cursor, std::size_t inFile);
// "{FILE}_{id}", the base name in capitals as icons are named.
std::string CursorName(const TCursor &cursor, std::size_t inFile);
// Whether the resource is id, as --id matches icons.
bool MatchesResource(const TIconSource &source, const std::string &id);
// "cur" or "ani".
const char *CursorKindName(const TCursor &cursor);

// Options of export --cursors, which writes every image of every cursor
// (and of every frame) as PNG.
struct CursorExport {
  Inputs In;
  std::string Out = ".";
  std::string Id;
  bool Recursive = false;
  bool Json = false;
};
void ExportCursors(const CursorExport &o);

// The thumbnail of a .cur or .ani file: the first frame's best image for
// size, or the error told; false for other files, which the icon path draws.
bool CursorThumbnail(const std::string &input, const std::string &output, int size);

} // namespace tn::cli
