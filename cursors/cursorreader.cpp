/*
 * Reads static and animated cursors from loose files and from the resources of PE and NE modules.
 * LoadCursorFile maps the file, ReadCursorFile guards the mapping, and ReadCursorBytes sniffs the
 * content and picks the reader. The animation reader hands each of its frames to ReadCurFrame, the
 * same code that reads a .cur file. One byte budget runs through a whole load, so frames and
 * resources that point at the same bytes are charged each time. Damaged cursor data is thrown as
 * ECursorError, and one bad cursor ends the whole read.
 */
#include "cursors/cursorreader.h"

#include <algorithm>

#include "cursors/cursorformat.h"
#include "iconmodel/icontypes.h"
#include "io/mappedfile.h"
#include "modules/filekind.h"
#include "modules/nemodule.h"
#include "modules/pemodule.h"

namespace tn {

namespace {

using cur::FourCC;

FourCC fourcc(const ByteReader &r, std::size_t at) {
  const auto b = r.slice(at, 4);
  return {static_cast<char>(b[0]), static_cast<char>(b[1]), static_cast<char>(b[2]),
          static_cast<char>(b[3])};
}

// Bytes outside printable ASCII become '?', since the id comes from a damaged file and ends up in
// an error message.
std::string shown(const FourCC &id) {
  std::string text(id.begin(), id.end());
  for (char &c : text)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E)
      c = '?';
  return "'" + text + "'";
}

// With an owner the result is a view into the input, held together with that owner. Without one
// nothing is known to keep the input alive, so the bytes are copied.
TSharedBytes share(const TCursorBytes &in, std::size_t offset, std::size_t count) {
  const auto view = in.Bytes.slice(offset, count);
  if (in.Owner)
    return TSharedBytes(in.Owner, view);
  return std::vector<std::uint8_t>(view.begin(), view.end());
}

// Stored sides from the image's own header where it says, as the icon set
// takes them.
void takeSides(TCursorImage &image) {
  // When the image has no readable header, the sides set from the directory stay, so callers fill
  // those in first.
  if (const auto header = image.Header()) {
    image.Width = TIconImage::EntrySide(header->Width);
    image.Height = TIconImage::EntrySide(header->Height);
  }
}

std::string count(std::uint64_t n, const char *what) {
  return std::to_string(n) + " " + what + (n == 1 ? "" : "s");
}

// The word of each step a seq or rate chunk holds, one per step.
std::vector<std::uint32_t> stepWords(const ByteReader &chunk, std::uint32_t steps,
                                     const char *name) {
  // The size must match exactly: 3 steps need 12 bytes, neither more nor fewer. Checking first
  // also means the reads below stay inside the chunk.
  if (chunk.size() != std::size_t{4} * steps)
    throw ECursorError("Animated cursor names " + count(steps, "step") + " and its " + name +
                       " chunk holds " + std::to_string(chunk.size() / 4));
  std::vector<std::uint32_t> words(steps);
  for (std::uint32_t i = 0; i < steps; ++i)
    words[i] = chunk.u32(4 * std::size_t{i});
  return words;
}

} // namespace

// Reads one .cur file, or one frame of an animation, where allowIcon also admits .ico data. A
// directory with a count of 0 gives a frame without images, and it is left to the caller to accept
// or refuse that.
TCursorFrame ReadCurFrame(const TCursorBytes &in, TByteBudget &budget, bool allowIcon) {
  const ByteReader &r = in.Bytes;
  if (!r.has(0, TIconDir::kSize))
    throw ECursorError("Cursor file is too short for its header");
  const TIconDir dir = TIconDir::Decode(r.slice(0, TIconDir::kSize).first<TIconDir::kSize>());
  const bool icon = dir.ResType == kIcoType;
  if (dir.Reserved != 0 || !(dir.ResType == cur::kCurType || (icon && allowIcon)))
    throw ECursorError(allowIcon ? "Frame is neither a cursor nor an icon"
                                 : "Not a cursor file (its header says type " +
                                       std::to_string(dir.ResType) + ")");
  // Entries that fit behind the directory header: 38 bytes leave room for (38 - 6) / 16 = 2. The
  // length check above keeps the subtraction from wrapping.
  const std::size_t room = (r.size() - TIconDir::kSize) / cur::kFileEntrySize;
  if (dir.Count > room)
    throw ECursorError("Cursor directory names " + count(dir.Count, "image") + " and holds " +
                       std::to_string(room));
  TCursorFrame frame;
  frame.FromIcon = icon;
  frame.Images.reserve(dir.Count);
  for (std::size_t i = 0; i < dir.Count; ++i) {
    const auto raw = r.slice(TIconDir::kSize + i * cur::kFileEntrySize, cur::kFileEntrySize);
    const TIconDirEntry entry = TIconDirEntry::Decode(raw.first<TIconDirEntry::kSize>());
    const std::uint32_t size = entry.Info.BytesInRes;
    if (size == 0)
      throw ECursorError("Cursor image " + std::to_string(i) + " has no bytes");
    // ImageOffset counts from the start of in.Bytes, which for an animation's frame is the frame's
    // own data and not the whole file.
    if (!r.has(entry.ImageOffset, size))
      throw ECursorError("Cursor image " + std::to_string(i) + " lies past the end of the file");
    // Charged before share, which may copy. Entries may overlap or name the same bytes, so a small
    // file could otherwise ask for far more memory than its size.
    budget.Charge(size);
    TCursorImage image;
    image.Width = entry.Info.Width;
    image.Height = entry.Info.Height;
    image.ColorCount = entry.Info.ColorCount;
    image.Data = share(in, entry.ImageOffset, size);
    // Needs Data in place, because the header is read from it.
    takeSides(image);
    // An icon's entry holds real planes and bit-count values in the two words a cursor uses for
    // its hotspot, so the centre is taken instead: a 32 by 32 image gets (16, 16).
    if (icon) {
      image.XHotspot = static_cast<std::uint16_t>(image.PixelWidth() / 2);
      image.YHotspot = static_cast<std::uint16_t>(image.PixelHeight() / 2);
    } else {
      image.XHotspot = entry.Info.Planes;
      image.YHotspot = entry.Info.BitCount;
    }
    frame.Images.push_back(std::move(image));
  }
  return frame;
}

// Works in two stages: the walk only records where chunks lie, and their meaning is checked once
// all are known. Chunks may therefore come in any order, with anih after the frame list for
// instance.
TCursor ReadAniCursor(const TCursorBytes &in, TByteBudget &budget) {
  const ByteReader &r = in.Bytes;
  if (!r.has(0, cur::kRiffHeaderSize) || fourcc(r, 0) != cur::kRiff || fourcc(r, 8) != cur::kAcon)
    throw ECursorError("Not an animated cursor (no RIFF ACON header)");
  // The RIFF size counts everything after the first 8 bytes, so it includes the 4-byte form type
  // and cannot be under 4. In a 100-byte file it may be 92 at most.
  const std::uint32_t riffSize = r.u32(4);
  if (riffSize < 4 || riffSize > r.size() - cur::kChunkHeaderSize)
    throw ECursorError("Animated cursor's RIFF size (" + std::to_string(riffSize) +
                       ") runs past the end of the file");
  // The walk stops here, so bytes after the RIFF data are ignored.
  const std::size_t end = cur::kChunkHeaderSize + riffSize;

  std::optional<ByteReader> anih, rate, seq;
  std::vector<std::size_t> frameAt, frameSize;
  bool haveFrames = false;
  // Walks the chunks of [pos, limit): the top level, or one LIST's.
  auto walk = [&](auto &self, std::size_t pos, std::size_t limit, int depth,
                  bool inFrames) -> void {
    // An odd-sized last chunk without its pad byte leaves pos one past limit: data at 20 with size
    // 5 and limit 25 moves pos to 26. The test must be "less than", not "not equal".
    while (pos < limit) {
      // A missing pad byte after the last chunk is common and harmless.
      if (limit - pos < cur::kChunkHeaderSize) {
        if (limit - pos == 1)
          return;
        throw ECursorError("Animated cursor ends inside a chunk header at offset " +
                           std::to_string(pos));
      }
      const FourCC id = fourcc(r, pos);
      const std::uint32_t size = r.u32(pos + 4);
      const std::size_t data = pos + cur::kChunkHeaderSize;
      // At least 8 bytes remain at this point, so limit - data cannot wrap. Comparing by
      // subtraction also avoids adding a huge size to data.
      if (size > limit - data)
        throw ECursorError("Chunk " + shown(id) + " at offset " + std::to_string(pos) +
                           " runs past the end of its list");
      // Inside the frame list only icon chunks count. Others are stepped over, and a LIST among
      // them is not entered.
      if (inFrames) {
        if (id == cur::kIcon) {
          if (frameAt.size() >= cur::kMaxFrames)
            throw ECursorError("Animated cursor holds more than " +
                               std::to_string(cur::kMaxFrames) + " frames");
          frameAt.push_back(data);
          frameSize.push_back(size);
        }
      } else if (id == cur::kAnih || id == cur::kRate || id == cur::kSeq) {
        // The three slots are shared by the whole walk, so a second chunk of a kind is refused
        // even when it sits in another list.
        auto &slot = id == cur::kAnih ? anih : id == cur::kRate ? rate : seq;
        if (slot)
          throw ECursorError("Animated cursor holds two " + shown(id) + " chunks");
        slot = r.sub(data, size);
      } else if (id == cur::kList) {
        if (size < 4)
          throw ECursorError("LIST chunk at offset " + std::to_string(pos) + " has no type");
        // The top level is depth 0, so lists can be entered four deep and a fifth throws. This
        // bounds the recursion whatever the file holds.
        if (depth >= cur::kMaxListDepth)
          throw ECursorError("Animated cursor nests lists too deeply");
        const bool frames = fourcc(r, data) == cur::kFram;
        // Steps refer to frames by number, and a second list would make that numbering ambiguous.
        if (frames) {
          if (haveFrames)
            throw ECursorError("Animated cursor holds two frame lists");
          haveFrames = true;
        }
        // Only the frame list's chunks are kept; INFO and others are
        // checked for their bounds alone.
        self(self, data + 4, data + size, depth + 1, frames);
      }
      // The size field leaves out the pad byte: a chunk of 5 bytes takes 8 + 5 + 1 = 14, one of 6
      // bytes also 14.
      pos = data + size + (size & 1);
    }
  };
  walk(walk, cur::kRiffHeaderSize, end, 0, false);

  if (!anih)
    throw ECursorError("Animated cursor has no anih header");
  // A longer anih is accepted and its extra bytes are ignored.
  if (anih->size() < cur::kAnihSize)
    throw ECursorError("Animated cursor's anih header is " + std::to_string(anih->size()) +
                       " bytes, not 36");
  const std::uint32_t frames = anih->u32(cur::kAnihFrames);
  const std::uint32_t steps = anih->u32(cur::kAnihSteps);
  const std::uint32_t dispRate = anih->u32(cur::kAnihRate);
  const std::uint32_t flags = anih->u32(cur::kAnihFlags);
  if (!(flags & cur::kAfIcon))
    throw ECursorError("Animated cursor's frames are raw bitmaps, which are not supported");
  if (frames == 0)
    throw ECursorError("Animated cursor names no frames");
  // The walk caps the frames it records at kMaxFrames, so this match also bounds the header's
  // count before it is used to reserve memory.
  if (frames != frameAt.size())
    throw ECursorError("Animated cursor names " + count(frames, "frame") + " and holds " +
                       std::to_string(frameAt.size()));
  if (steps == 0)
    throw ECursorError("Animated cursor names no steps");
  // Must come before the step tables are built, as their size follows from this number.
  if (steps > cur::kMaxSteps)
    throw ECursorError("Animated cursor names " + std::to_string(steps) + " steps; at most " +
                       std::to_string(cur::kMaxSteps) + " are read");

  TCursor cursor;
  cursor.Kind = TCursorKind::Ani;
  // The presence of the chunk decides here, not bit 1 of the flags. Each entry is checked against
  // the frame count, so Sequence can index Frames directly afterwards.
  if (seq) {
    cursor.Sequence = stepWords(*seq, steps, "seq");
    for (std::uint32_t i = 0; i < steps; ++i)
      if (cursor.Sequence[i] >= frames)
        throw ECursorError("Step " + std::to_string(i) + " shows frame " +
                           std::to_string(cursor.Sequence[i]) +
                           ", which the animated cursor lacks");
  } else {
    // Without a sequence step i shows frame i, so there cannot be more steps than frames. Fewer
    // are allowed: with 10 frames and 8 steps, the last two are read but not shown.
    if (steps > frames)
      throw ECursorError("Animated cursor names " + count(steps, "step") + " but only " +
                         count(frames, "frame") + ", and no sequence");
    for (std::uint32_t i = 0; i < steps; ++i)
      cursor.Sequence.push_back(i);
  }
  // Per-step rates replace the header's display rate, which is then not even checked. Either way
  // no step ends up with 0 jiffies.
  if (rate) {
    cursor.Rates = stepWords(*rate, steps, "rate");
    for (std::uint32_t i = 0; i < steps; ++i)
      if (cursor.Rates[i] == 0)
        throw ECursorError("Step " + std::to_string(i) + " of the animated cursor has a rate of 0");
  } else {
    if (dispRate == 0)
      throw ECursorError("Animated cursor's display rate is 0");
    cursor.Rates.assign(steps, dispRate);
  }
  // Each step keeps two 4-byte words, one in Sequence and one in Rates, so 10 steps cost 80 bytes.
  budget.Charge(std::uint64_t{8} * steps);

  cursor.Frames.reserve(frames);
  for (std::size_t i = 0; i < frameAt.size(); ++i) {
    TCursorFrame frame;
    try {
      // The sub-reader makes the frame's image offsets count from its own start, while in.Owner is
      // passed on so that the images can share the input's bytes.
      frame = ReadCurFrame({r.sub(frameAt[i], frameSize[i]), in.Owner}, budget, true);
    } catch (const ECursorError &e) {
      throw ECursorError("Frame " + std::to_string(i) + ": " + e.what());
    }
    if (frame.Images.empty())
      throw ECursorError("Frame " + std::to_string(i) + " of the animated cursor holds no image");
    cursor.Frames.push_back(std::move(frame));
  }
  // Takes in the pad byte of an odd RIFF size if the file has it: with end at 109 the copy is 110
  // bytes long, or 109 when the file stops there. Anything later is dropped.
  cursor.Stored = share(in, 0, std::min(end + (end & 1), r.size()));
  return cursor;
}

// Returns the module's static cursors first, then its animated ones. A group holds only a
// directory, and each image is a separate RT_CURSOR resource looked up by the id in its entry.
std::vector<TCursor> ReadModuleCursors(const TResourceModule &module, const std::string &fileName,
                                       TByteBudget &budget) {
  std::vector<TCursor> cursors;
  const TResName groupType(cur::RT_GROUP_CURSOR);
  for (const TResName &name : module.EnumResourceNames(groupType)) {
    const auto bytes = module.ShareResource(groupType, name);
    if (!bytes)
      throw EResNotFound(name.ToString());
    const ByteReader r(bytes->bytes());
    const std::string what = "Cursor group " + name.ToString();
    if (!r.has(0, TIconDir::kSize))
      throw ECursorError(what + " is too short for its header");
    const TIconDir dir = TIconDir::Decode(r.slice(0, TIconDir::kSize).first<TIconDir::kSize>());
    if (dir.Reserved != 0 || dir.ResType != cur::kCurType)
      throw ECursorError(what + " is no cursor directory");
    if (dir.Count > (r.size() - TIconDir::kSize) / cur::kGroupEntrySize)
      throw ECursorError(what + " names " + count(dir.Count, "image") + " and holds fewer");
    budget.Charge(r.size());
    TCursor cursor;
    cursor.ResourceType = cur::RT_GROUP_CURSOR;
    cursor.Source = {fileName, name, module.FindResourceLanguage(groupType, name)};
    TCursorFrame frame;
    frame.Images.reserve(dir.Count);
    for (std::size_t i = 0; i < dir.Count; ++i) {
      const std::size_t e = TIconDir::kSize + i * cur::kGroupEntrySize;
      const std::uint16_t id = r.u16(e + cur::kGroupId);
      const auto image = module.ShareResource(TResName(cur::RT_CURSOR), TResName(id));
      if (!image)
        throw EResNotFound(std::to_string(id));
      // A resource of exactly 4 bytes is refused too, as it would hold a hotspot and no image.
      if (image->size() <= cur::kLocalHeaderSize)
        throw ECursorError("Cursor resource " + std::to_string(id) +
                           " is too short for its hotspot and image");
      const ByteReader ir(image->bytes());
      // Charged for each entry, so an id named by many entries counts every time.
      budget.Charge(image->size());
      TCursorImage im;
      im.Width = TIconImage::EntrySide(r.u16(e + cur::kGroupWidth));
      // Group heights cover the colour and mask rows together: 64 stands for a 32-pixel image.
      // Where a tool did not double it the half is wrong, and takeSides below corrects it from the
      // image's header.
      im.Height = TIconImage::EntrySide(r.u16(e + cur::kGroupHeight) / 2);
      im.XHotspot = ir.u16(0);
      im.YHotspot = ir.u16(2);
      // The image is the resource after its hotspot, as long as the group
      // entry says (which counts the hotspot) where the resource holds that
      // much: 16-bit modules pad their resources.
      const TSharedBytes whole = *image;
      // Example: a resource of 752 bytes whose entry claims 748 gives min(748, 744) = 744 image
      // bytes, leaving out 4 of padding. A claim of 4 or less cannot cover an image, so it is
      // ignored and all the rest is taken.
      std::size_t size = whole.size() - cur::kLocalHeaderSize;
      if (const std::uint32_t claim = r.u32(e + cur::kGroupBytesInRes);
          claim > cur::kLocalHeaderSize)
        size = std::min<std::size_t>(size, claim - cur::kLocalHeaderSize);
      // The resource itself is made the owner, so the image's bytes outlast this pass of the loop.
      im.Data = TSharedBytes(std::make_shared<TSharedBytes>(whole),
                             whole.bytes().subspan(cur::kLocalHeaderSize, size));
      takeSides(im);
      frame.Images.push_back(std::move(im));
    }
    cursor.Frames.push_back(std::move(frame));
    cursors.push_back(std::move(cursor));
  }
  // Both types hold the same RIFF form and differ only in the ResourceType recorded.
  for (const std::uint16_t type : {cur::RT_ANICURSOR, cur::RT_ANIICON}) {
    const TResName aniType(type);
    for (const TResName &name : module.EnumResourceNames(aniType)) {
      const auto bytes = module.ShareResource(aniType, name);
      if (!bytes)
        throw EResNotFound(name.ToString());
      TCursor cursor;
      try {
        // The resource is passed as owner, so the frames and the stored bytes can share it without
        // copying.
        cursor = ReadAniCursor({ByteReader(bytes->bytes()), std::make_shared<TSharedBytes>(*bytes)},
                               budget);
      } catch (const ECursorError &e) {
        throw ECursorError("Animated cursor " + name.ToString() + ": " + e.what());
      }
      cursor.ResourceType = type;
      cursor.Source = {fileName, name, module.FindResourceLanguage(aniType, name)};
      cursors.push_back(std::move(cursor));
    }
  }
  return cursors;
}

// Looks at signatures only, so a file named Ani or Cur here may still be refused by its reader.
// The cursor forms are tried before the general file sniffing.
TCursorFileKind SniffCursorFile(std::span<const std::uint8_t> bytes) {
  const ByteReader r(bytes);
  if (r.has(0, cur::kRiffHeaderSize) && fourcc(r, 0) == cur::kRiff && fourcc(r, 8) == cur::kAcon)
    return TCursorFileKind::Ani;
  if (r.has(0, TIconDir::kSize) && r.u16(0) == 0 && r.u16(kIcoTypeOffset) == cur::kCurType)
    return TCursorFileKind::Cur;
  const TFileSniff sniff = SniffFile(bytes);
  // Either of the sniffer's two answers is enough to treat the file as a module.
  for (const TFileKind kind : {sniff.Kind, sniff.LowWordKind})
    if (kind == TFileKind::PE || kind == TFileKind::NE)
      return TCursorFileKind::Module;
  return TCursorFileKind::None;
}

// The budget is set from the input's size and spent by whichever reader runs. Content that is no
// cursor and no module gives an empty list, not an error.
std::vector<TCursor> ReadCursorBytes(const TCursorBytes &in, const std::string &fileName) {
  const auto bytes = in.Bytes.bytes();
  TByteBudget budget(bytes.size());
  std::vector<TCursor> cursors;
  switch (SniffCursorFile(bytes)) {
  case TCursorFileKind::None:
    break;
  case TCursorFileKind::Cur: {
    TCursor cursor;
    cursor.Frames.push_back(ReadCurFrame(in, budget));
    cursors.push_back(std::move(cursor));
    break;
  }
  case TCursorFileKind::Ani:
    cursors.push_back(ReadAniCursor(in, budget));
    break;
  case TCursorFileKind::Module: {
    // Resources are copied out of the module: cursors are small.
    if (SniffFile(bytes).Kind == TFileKind::PE) {
      if (auto pe = TPEModule::FromSpan(bytes))
        cursors = ReadModuleCursors(*pe, fileName, budget);
    } else if (auto ne = LoadNEModuleFromSpan(bytes)) {
      cursors = ReadModuleCursors(*ne, fileName, budget);
    }
    // Returns early because module cursors already carry their resource name and language, which
    // the loop below would overwrite.
    return cursors;
  }
  }
  for (TCursor &cursor : cursors)
    cursor.Source = {fileName, std::nullopt, std::nullopt};
  return cursors;
}

std::vector<TCursor> ReadCursorFile(const std::shared_ptr<const TMappedFile> &file) {
  std::vector<TCursor> cursors;
  try {
    // The mapping is passed as the owner, so images can point straight into it and keep it open
    // after this call.
    cursors = ReadCursorBytes({ByteReader(file->Bytes()), file}, file->FileName());
  } catch (...) {
    // Bytes lost while they were read explain whatever went wrong.
    file->CheckIntact();
    throw;
  }
  // Checked on success as well, since lost bytes may have been read as valid data without any
  // reader noticing.
  file->CheckIntact();
  return cursors;
}

std::vector<TCursor> LoadCursorFile(const std::string &fileName) {
  const auto file = TMappedFile::Open(fileName);
  try {
    // An open error passes through as it is, and its handler must stand before the general one.
    // Other Exceptions become an ELoadError carrying the file name, which the readers' own
    // messages lack.
    return ReadCursorFile(file);
  } catch (const EFOpenError &) {
    throw;
  } catch (const Exception &e) {
    throw ELoadError(fileName, e.what());
  }
}

} // namespace tn
