/*
 * Exports the images of cursors as PNG files in a folder, and draws one cursor as a thumbnail.
 * ExportCursors goes from files to cursors, frames and images, turns each image into PNG bytes
 * with pngOf, and saves it under a name not yet taken; its counters feed the closing report.
 * CursorThumbnail looks only at the first frame of the first cursor, ranks its images by how well
 * they fit the size, and writes the first that can be drawn.
 */
#include <algorithm>
#include <iostream>
#include <memory>

#include "cli/cursors.h"
#include "cli/json.h"
#include "cursors/cursorreader.h"
#include "cursors/xcursortheme.h"
#include "iconmodel/hiresicon.h"
#include "imaging/pngcodec.h"
#include "imaging/scaler.h"
#include "io/savefile.h"
#include "library/filenames.h"

namespace tn::cli {

namespace {

// A PNG image is written as stored; any other as its pixels.
std::vector<std::uint8_t> pngOf(const TCursorImage &image) {
  if (IsPngImage(image.Data.bytes()))
    return {image.Data.begin(), image.Data.end()};
  return EncodePng(CursorPixels(image));
}

} // namespace

void ExportCursors(const CursorExport &o) {
  if (o.Out == "-")
    throw UsageError("export --cursors writes a file per image into a folder, not to standard "
                     "output");
  const auto files = FilesToRead(o.In.Files, o.Recursive); // name, found by a walk
  // Both stay null until an image has been encoded, so a run that exports nothing does not create
  // the output folder.
  std::unique_ptr<TSaveFolder> folder;
  std::unique_ptr<TFolderNames> names;
  Json written = Json::array();
  int withCursors = 0, without = 0, failed = 0, exported = 0;
  std::vector<std::string> namedWithout; // files named that hold no cursors
  std::size_t count = 0;
  Console &console = Console::Get();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const auto &[file, inWalk] = files[i];
    if (files.size() > 1)
      console.Progress("Reading " + std::to_string(i + 1) + " of " + std::to_string(files.size()) +
                       ": " + file);
    // A file that cannot be read is loaded, which tells why.
    if (inWalk && SniffCursorInput(file) == TCursorFileKind::None) {
      ++without;
      continue;
    }
    const auto cursors = LoadCursorInput(file, o.In.KeepGoing);
    // No value counts as a failed file, while an empty list counts as a file without cursors; the
    // summary keeps the two apart.
    if (!cursors) {
      ++failed;
      continue;
    }
    if (cursors->empty()) {
      ++without;
      if (!inWalk)
        namedWithout.push_back(file);
      continue;
    }
    ++withCursors;
    for (std::size_t k = 0; k < cursors->size(); ++k) {
      const TCursor &c = (*cursors)[k];
      // k is the cursor's place in its file and also counts those the ID filter skips, so CursorId
      // and CursorName get the same number with or without a filter.
      const std::string id = CursorId(c, k);
      // With an ID given, a cursor that has no resource is left out as well.
      if (!o.Id.empty() && !(c.Source.Resource && MatchesResource(c.Source, o.Id)))
        continue;
      // Counted before its images are tried. A matching cursor whose images all fail still counts,
      // and so does not lead to the error below that no cursor has the ID.
      ++exported;
      for (std::size_t f = 0; f < c.Frames.size(); ++f) {
        const TCursorFrame &frame = c.Frames[f];
        for (std::size_t m = 0; m < frame.Images.size(); ++m) {
          const TCursorImage &image = frame.Images[m];
          std::vector<std::uint8_t> bytes;
          try {
            bytes = pngOf(image);
          } catch (const EInvalidGraphic &e) {
            // Warn sets the exit status to 1, but the other images are still exported.
            console.Warn(file, "cursor " + id + ", image " + std::to_string(m) + ": " + e.what());
            continue;
          }
          if (!folder) {
            EnsureFolder(o.Out);
            folder = std::make_unique<TSaveFolder>(o.Out);
            // The names need the folder's own length limit, so the folder has to be opened first.
            names = std::make_unique<TFolderNames>(".png", folder->NameMax());
          }
          std::string wanted = CursorName(c, k);
          // Frame 2 of an animated cursor, 32 by 32 pixels at 32 bits, adds _2_32x32_32 to the
          // cursor's name; other kinds leave out the frame number. Images of equal size and depth
          // in one frame want the same name, which is why TakeUnique has the last word.
          if (c.Kind == TCursorKind::Ani)
            wanted += "_" + std::to_string(f);
          wanted += "_" + std::to_string(image.PixelWidth()) + "x" +
                    std::to_string(image.PixelHeight()) + "_" + std::to_string(image.BitDepth());
          const std::string name = names->TakeUnique(wanted);
          auto out = std::make_unique<TSaveFile>(*folder, name);
          out->Write(bytes);
          out->Flush();
          folder->Commit(std::move(out));
          ++count;
          const std::string path = folder->Path() + name;
          if (o.Json)
            written.push_back({{"path", JsonText(path)},
                               {"file", JsonText(c.Source.File)},
                               {"resource", ResourceJson(c.Source)},
                               {"kind", CursorKindName(c)},
                               {"frame", c.Kind == TCursorKind::Ani ? Json(f) : Json(nullptr)},
                               {"image", m},
                               {"width", image.PixelWidth()},
                               {"height", image.PixelHeight()},
                               {"depth", image.BitDepth()},
                               {"hotspot", {{"x", image.XHotspot}, {"y", image.YHotspot}}}});
          else
            std::cout << PlainText(path) << "\n";
        }
      }
    }
  }
  console.EndProgress();
  // Files found by a walk are missing from this list, so those without cursors show up only in the
  // summary's count.
  ReportWithoutIcons(namedWithout, withCursors > 0, o.In.Strict, "no cursors found");
  // One sync after the last commit covers all the files. It comes before the ID check, which can
  // throw.
  if (folder)
    folder->Sync();
  if (!o.Id.empty() && exported == 0 && withCursors > 0)
    throw FileError(FilesName(o.In.Files), "no cursor of the files has the resource ID " + o.Id);
  // The JSON is printed once, at the end, so standard output holds a single document. Its "files"
  // figure counts the files that had cursors, not all that were read.
  if (o.Json)
    std::cout << DumpJson({{"written", std::move(written)},
                           {"summary",
                            {{"files", withCursors},
                             {"cursors", exported},
                             {"written", count},
                             {"withoutCursors", without},
                             {"failed", failed}}}});
  std::cout << std::flush;
  Console::Get().Note(Counted(count, "file") + " written for " +
                      Counted(static_cast<std::size_t>(exported), "cursor") + " of " +
                      Counted(static_cast<std::size_t>(withCursors), "file"));
}

// False means the input is no cursor file and nothing was written, so the caller goes on to the
// icon path. True means the input was dealt with here, even when it held no cursors and only a
// warning was printed.
bool CursorThumbnail(const std::string &input, const std::string &output, int size) {
  // A file that cannot be read goes to the icon path, which tells why.
  if (!IsCursorInput(input))
    return false;
  const auto cursors = LoadCursorInput(input, false);
  if (!cursors || cursors->empty() || cursors->front().Frames.empty()) {
    Console::Get().Warn(input, "no cursors found");
    return true;
  }
  // The first frame's image that serves the size best: the smallest that
  // reaches it (the deepest of that size), else the largest.
  std::vector<const TCursorImage *> order;
  for (const TCursorImage &image : cursors->front().Frames.front().Images)
    order.push_back(&image);
  auto side = [](const TCursorImage *im) { return std::max(im->PixelWidth(), im->PixelHeight()); };
  // For size 48, sides of 24, 32, 64 and 128 are ordered 64, 128, 32, 24: shrinking the nearest
  // larger image comes first, then growing the largest smaller one. Images equal in side and depth
  // keep their order in the frame.
  std::stable_sort(order.begin(), order.end(), [&](const TCursorImage *a, const TCursorImage *b) {
    const bool ra = side(a) >= size, rb = side(b) >= size;
    if (ra != rb)
      return ra;
    if (side(a) != side(b))
      return ra ? side(a) < side(b) : side(a) > side(b);
    return a->BitDepth() > b->BitDepth();
  });
  for (const TCursorImage *image : order) {
    TBitmapData pixels;
    try {
      pixels = CursorPixels(*image);
    } catch (const EInvalidGraphic &) {
      // An image that does not decode gives way to the next best, and the error after the loop
      // comes only when none can be drawn.
      continue;
    }
    WriteThumbnail(output, EncodePng(ScaleToSide(pixels, size)));
    return true;
  }
  throw FileError(input, "no image of its first frame can be drawn");
}

} // namespace tn::cli
