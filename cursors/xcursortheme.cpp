/*
 * Turns decoded cursors into the files of an Xcursor theme. CursorPixels decodes one image,
 * MakeXcursorImages uses it to lay out each size and step of a cursor, XcursorFileBytes encodes
 * that list, and WriteXcursorTheme saves the encoded cursors, links their aliases and writes the
 * index last. Colours stay straight ARGB until the encoding step, which alone premultiplies them.
 * Failures are raised as exceptions, except that an undecodable image is skipped as long as its
 * frame has another that decodes.
 */
#include "cursors/xcursortheme.h"

#include <X11/Xcursor/Xcursor.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>

#include "iconmodel/hiresicon.h"
#include "iconmodel/i2bconvert.h"
#include "imaging/iconhandle.h"
#include "imaging/scaler.h"
#include "io/scopeguard.h"

namespace tn {

namespace {

// Xcursor pixels carry colours already multiplied by their alpha. Adding 127 before the division
// rounds to nearest: 0x80FF0000 has alpha 128, so red becomes (255 * 128 + 127) / 255 = 128 and
// the result is 0x80800000.
std::uint32_t premultiplied(std::uint32_t argb) {
  const std::uint32_t a = argb >> 24;
  auto mul = [a](std::uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (mul((argb >> 16) & 0xFF) << 16) | (mul((argb >> 8) & 0xFF) << 8) |
         mul(argb & 0xFF);
}

// A decoded image with its hotspot in its own pixels. Side, the larger dimension, is the nominal
// size it is filed under, so a 32x16 image counts as 32.
struct Decoded {
  TBitmapData Pixels;
  std::uint32_t XHot = 0, YHot = 0;
  int Depth = 0;
  std::uint32_t Side() const {
    return static_cast<std::uint32_t>(std::max(Pixels.Width, Pixels.Height));
  }
};

// Each nominal size of a frame with its deepest image that decodes.
std::map<std::uint32_t, Decoded> decodeFrame(const TCursorFrame &frame) {
  std::map<std::uint32_t, Decoded> sizes;
  for (const TCursorImage &image : frame.Images) {
    Decoded d;
    try {
      d.Pixels = CursorPixels(image);
    } catch (const EInvalidGraphic &) {
      // One bad image does not cost the frame the others. If none is left the map stays empty,
      // which MakeXcursorImages reports.
      continue;
    }
    if (d.Pixels.Empty())
      continue;
    d.XHot = image.XHotspot;
    d.YHot = image.YHotspot;
    d.Depth = image.BitDepth();
    // d is copied in, not moved, because the next lines may still need it to replace a shallower
    // image. At equal depth the earlier image stays.
    auto [it, added] = sizes.try_emplace(d.Side(), d);
    if (!added && d.Depth > it->second.Depth)
      it->second = std::move(d);
  }
  return sizes;
}

// The frame's image at nominal size side: its own, or the nearest larger
// (else the largest) scaled, with the hotspot scaled alike.
Decoded atSize(const std::map<std::uint32_t, Decoded> &sizes, std::uint32_t side) {
  // sizes must not be empty, since the fallback below dereferences its last entry;
  // MakeXcursorImages checks that first.
  if (auto it = sizes.find(side); it != sizes.end())
    return it->second;
  // With sizes 32 and 48, a request for 40 shrinks the 48 image, and a request for 64 finds
  // nothing larger and enlarges the 48 one.
  auto from = sizes.lower_bound(side);
  const Decoded &src = from != sizes.end() ? from->second : sizes.rbegin()->second;
  Decoded out;
  out.Pixels = ScaleToSide(src.Pixels, static_cast<int>(side));
  out.Depth = src.Depth;
  // Scales to the nearest pixel, in 64 bits so that the product cannot overflow. The result can
  // land just outside: 31 of 32 at width 16 gives (31 * 16 + 16) / 32 = 16, which
  // MakeXcursorImages clamps to 15.
  auto scale = [](std::uint32_t v, int to, int of) {
    return static_cast<std::uint32_t>(
        (std::uint64_t{v} * static_cast<std::uint64_t>(to) + static_cast<std::uint64_t>(of) / 2) /
        static_cast<std::uint64_t>(of));
  };
  out.XHot = scale(src.XHot, out.Pixels.Width, src.Pixels.Width);
  out.YHot = scale(src.YHot, out.Pixels.Height, src.Pixels.Height);
  return out;
}

// Makes a folder and its parents; EFCreateError naming it otherwise.
void makeFolder(const std::string &path) {
  std::error_code ec;
  std::filesystem::create_directories(path, ec);
  // Where something other than a folder holds the path and no error code was set, EEXIST stands in
  // for the reason.
  if (ec || !std::filesystem::is_directory(path, ec))
    throw EFCreateError(path, ec ? ec.value() : EEXIST);
}

// A symbolic link name -> target in the folder, replacing whatever is there
// in one step: made under a temporary name and renamed over it.
void linkInFolder(int dirFd, const std::string &folder, const std::string &target,
                  const std::string &name) {
  static unsigned counter = 0;
  for (int attempt = 0;; ++attempt) {
    // The process id and the counter keep temporary names apart. symlinkat does not overwrite, so
    // a leftover of the same name gives EEXIST and the next number is tried.
    const std::string temp =
        "." + name + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
    if (::symlinkat(target.c_str(), dirFd, temp.c_str()) != 0) {
      if (errno == EEXIST && attempt < 100)
        continue;
      throw EFCreateError(folder + name, errno);
    }
    if (::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) {
      // Saved first, because unlinkat may change errno.
      const int error = errno;
      ::unlinkat(dirFd, temp.c_str(), 0);
      throw EFCreateError(folder + name, error);
    }
    return;
  }
}

std::vector<std::string> words(std::string_view list) {
  std::vector<std::string> out;
  while (!list.empty()) {
    const auto blank = list.find(' ');
    // A blank at the very start means an empty word, from a leading or doubled blank, and is
    // dropped.
    if (blank != 0)
      out.emplace_back(list.substr(0, blank));
    if (blank == std::string_view::npos)
      break;
    list.remove_prefix(blank + 1);
  }
  return out;
}

} // namespace

TBitmapData CursorPixels(const TCursorImage &image) {
  // One decode gives the colours and the mask they came from.
  const HICON handle = CreateIconFromResourceEx(image.Data.bytes(), 0, 0);
  TBitmapData pixels = IconToRgba(handle);
  if (pixels.Empty())
    throw EInvalidGraphic("Icon image is not valid");
  const TIconData *data = handle.get();
  if (data->HasAlpha)
    return pixels;
  // Screen-inverting pixels: mask transparent where a colour is XORed on.
  const int w = pixels.Width, h = pixels.Height;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::size_t at =
          static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x);
      std::uint32_t colour = 0;
      // A monochrome mask stacks two halves of h rows, AND above XOR. In a 32x32 cursor, pixel (3,
      // 2) has its AND bit at 2 * 32 + 3 = 67 and its XOR bit at 34 * 32 + 3 = 1091.
      if (data->Monochrome()) {
        const std::size_t xorAt = static_cast<std::size_t>(y + h) * static_cast<std::size_t>(w) +
                                  static_cast<std::size_t>(x);
        colour = data->Mask.Pixels[xorAt] & 0xFFFFFF;
      } else {
        colour = data->Color.Pixels[at] & 0xFFFFFF;
      }
      // A transparent mask over black leaves the screen as it is, so such pixels keep what
      // IconToRgba gave them.
      if (data->Mask.Pixels[at] == kMaskTransparent && colour != 0)
        pixels.Pixels[at] = 0xFF000000u;
    }
  return pixels;
}

std::vector<TXcursorImage> MakeXcursorImages(const TCursor &cursor) {
  std::vector<std::map<std::uint32_t, Decoded>> frames;
  // The sizes of all frames together, in ascending order, so that each step exists at each size
  // even where its frame lacks it.
  std::set<std::uint32_t> sides;
  for (const TCursorFrame &frame : cursor.Frames) {
    frames.push_back(decodeFrame(frame));
    for (const auto &[side, d] : frames.back())
      sides.insert(side);
  }
  // Checked before any scaling, since atSize needs at least one image per frame.
  for (std::size_t f = 0; f < frames.size(); ++f)
    if (frames[f].empty())
      throw ECursorError(frames.size() == 1
                             ? "No image of the cursor can be drawn"
                             : "No image of frame " + std::to_string(f) + " can be drawn");
  // A static cursor is one step of frame 0 without delay.
  const std::vector<std::uint32_t> sequence =
      cursor.Kind == TCursorKind::Ani ? cursor.Sequence : std::vector<std::uint32_t>{0};
  // Counts each image as a full square, before any is scaled, so an oversized cursor fails without
  // that memory being taken. At size 256 a step costs 65536 pixels, so 1024 steps just fit the
  // limit.
  std::uint64_t pixels = 0;
  for (const std::uint32_t side : sides)
    pixels += std::uint64_t{side} * side * sequence.size();
  if (pixels > kMaxXcursorPixels)
    throw ECursorError("The cursor's sizes and steps make too large an Xcursor file");
  std::vector<TXcursorImage> out;
  for (const std::uint32_t side : sides) {
    // Each frame's image of this size is made once, whatever steps show it.
    std::map<std::uint32_t, Decoded> made;
    for (std::size_t k = 0; k < sequence.size(); ++k) {
      const std::uint32_t f = sequence[k];
      auto it = made.find(f);
      if (it == made.end())
        it = made.emplace(f, atSize(frames.at(f), side)).first;
      const Decoded &d = it->second;
      TXcursorImage image;
      image.Size = side;
      image.Pixels = d.Pixels;
      // libXcursor refuses a hotspot beyond the image.
      image.XHot = std::min<std::uint32_t>(d.XHot, static_cast<std::uint32_t>(d.Pixels.Width - 1));
      image.YHot = std::min<std::uint32_t>(d.YHot, static_cast<std::uint32_t>(d.Pixels.Height - 1));
      // An animation needs a rate for each step and a sequence that names existing frames; the
      // at() calls throw std::out_of_range otherwise.
      image.Delay = cursor.Kind == TCursorKind::Ani ? JiffiesToMilliseconds(cursor.Rates.at(k)) : 0;
      out.push_back(std::move(image));
    }
  }
  return out;
}

std::vector<std::uint8_t> XcursorFileBytes(const std::vector<TXcursorImage> &images) {
  ::XcursorImages *all = XcursorImagesCreate(static_cast<int>(images.size()));
  if (!all)
    throw EOutOfMemory();
  const ScopeGuard freeAll([all] { XcursorImagesDestroy(all); });
  for (const TXcursorImage &image : images) {
    XcursorImage *x = XcursorImageCreate(image.Pixels.Width, image.Pixels.Height);
    if (!x)
      throw EOutOfMemory();
    // Attached at once and counted in nimage, so that freeAll releases it too if a later step
    // throws.
    all->images[all->nimage++] = x;
    x->size = image.Size;
    x->xhot = image.XHot;
    x->yhot = image.YHot;
    x->delay = image.Delay;
    // The image was allocated for Width * Height pixels, so the vector must not hold more than
    // that.
    for (std::size_t i = 0; i < image.Pixels.Pixels.size(); ++i)
      x->pixels[i] = premultiplied(image.Pixels.Pixels[i]);
  }
  // libXcursor's own writer, into memory: the file then goes through the
  // folder writer like every other file saved.
  char *buffer = nullptr;
  std::size_t size = 0;
  FILE *stream = ::open_memstream(&buffer, &size);
  if (!stream)
    throw EOutOfMemory();
  const bool saved = XcursorFileSaveImages(stream, all) != 0;
  // buffer and size are final only after the stream is closed, so the close comes before the guard
  // copies the pointer and before the bytes are read.
  const bool closed = ::fclose(stream) == 0;
  const ScopeGuard freeBuffer([buffer] { std::free(buffer); });
  if (!saved || !closed)
    throw EWriteError();
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(buffer);
  return {bytes, bytes + size};
}

TThemeResult WriteXcursorTheme(const std::string &dir, const std::string &theme,
                               const std::vector<TThemeCursor> &cursors) {
  std::string root = dir;
  if (root.empty() || root.back() != '/')
    root += '/';
  const std::string themeDir = root + theme;
  const std::string cursorDir = themeDir + "/cursors";
  makeFolder(cursorDir);

  TThemeResult result;
  {
    TSaveFolder folder(cursorDir);
    for (const TThemeCursor &c : cursors) {
      // Encoded before the file is begun, so a failure here leaves nothing half written under this
      // name.
      const std::vector<std::uint8_t> bytes = XcursorFileBytes(c.Images);
      auto file = std::make_unique<TSaveFile>(folder, c.Name);
      file->Write(bytes);
      file->Flush();
      folder.Commit(std::move(file));
      result.Files.push_back(c.Name);
    }
    folder.Sync();
  }

  // Real files win over aliases: if the run wrote a cursor named "pointer", the Hand role's alias
  // of that name is not linked over it.
  const std::set<std::string> taken(result.Files.begin(), result.Files.end());
  const int fd = ::open(cursorDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0)
    throw EFCreateError(cursorDir, errno);
  const ScopeGuard closeDir([fd] { ::close(fd); });
  std::set<std::string> linked;
  for (const TThemeCursor &c : cursors) {
    // Only the cursor saved under its role's X name gets the aliases; another with the same role
    // but a different name gets none.
    if (!c.Role || c.Name != c.Role->XName)
      continue;
    for (const std::string &alias : words(c.Role->Aliases)) {
      // The insert also records the alias, so when two cursors claim one, the first keeps it.
      if (taken.count(alias) || !linked.insert(alias).second)
        continue;
      // The target is a bare name in the same folder, so the links still work when the theme is
      // moved.
      linkInFolder(fd, cursorDir + "/", c.Name, alias);
      result.Links.push_back(alias);
    }
  }
  // The links were made outside the folder writer, so the directory is synced here to make their
  // names last.
  if (!result.Links.empty() && ::fsync(fd) != 0)
    throw EFCreateError(cursorDir, errno);

  const std::string index = "[Icon Theme]\nName=" + theme +
                            "\nComment=Windows cursors made into an Xcursor theme by Tessellon\n";
  // Written after the cursors and links are in place, so a run that throws earlier does not touch
  // index.theme.
  TSaveFolder top(themeDir);
  auto file = std::make_unique<TSaveFile>(top, "index.theme");
  file->Write(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>(index.data()),
                                            index.size()));
  file->Flush();
  top.Commit(std::move(file));
  top.Sync();
  return result;
}

} // namespace tn
