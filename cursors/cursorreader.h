#pragma once
// Readers of cursors: .cur files, .ani files and the cursor resources of PE
// and NE modules. Every read goes through the bounds-checked reader, and the
// image bytes a file names are charged to the byte budget of its size.
// Damaged or lying files raise ECursorError saying what is wrong.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cursors/cursor.h"
#include "iconmodel/bytebudget.h"
#include "io/bytereader.h"
#include "modules/resources.h"

namespace tn {

class TMappedFile;

// Where the bytes being read live: the reader, and what keeps them alive
// (the images hold views of them; null makes them copies).
struct TCursorBytes {
  ByteReader Bytes;
  std::shared_ptr<const void> Owner;
};

// The images of a .cur file (ResType 2); an animation's frames may also be
// .ico files (ResType 1, allowIcon), whose hotspots are the images' centres.
TCursorFrame ReadCurFrame(const TCursorBytes &in, TByteBudget &budget, bool allowIcon = false);
// A RIFF ACON animation, its frames read as ReadCurFrame reads them.
TCursor ReadAniCursor(const TCursorBytes &in, TByteBudget &budget);
// Every RT_GROUP_CURSOR of the module, then every RT_ANICURSOR and
// RT_ANIICON, in the module's own order.
std::vector<TCursor> ReadModuleCursors(const TResourceModule &module, const std::string &fileName,
                                       TByteBudget &budget);

enum class TCursorFileKind { None, Cur, Ani, Module };
// What the bytes are, by their signature: a .cur header (type 2), RIFF ACON,
// or a PE or NE module (which may or may not hold cursors).
TCursorFileKind SniffCursorFile(std::span<const std::uint8_t> bytes);

// The cursors of a file's bytes, their source named fileName; none for bytes
// that are no cursor file or module, or a module without cursors.
std::vector<TCursor> ReadCursorBytes(const TCursorBytes &in, const std::string &fileName);
// The cursors of a file, named as fileName; none for a file that is no
// cursor file or module, or a module without cursors. "Cannot open file"
// and ECursorError as the readers raise them, with the file's name.
std::vector<TCursor> ReadCursorFile(const std::shared_ptr<const TMappedFile> &file);
std::vector<TCursor> LoadCursorFile(const std::string &fileName);

} // namespace tn
