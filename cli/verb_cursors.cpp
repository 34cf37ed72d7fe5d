/*
 * Two verbs over the same cursor inputs: one lists every cursor as text or JSON, the other writes
 * each to a file of its own. A registrar for each verb holds its setup function, which binds
 * command-line options to a shared options object and returns the closure that does the work. Both
 * runs load the whole cursor list first and then walk it by index, treating static cursors, whose
 * images sit in frame 0, apart from animated ones.
 */
#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>

#include "cli/cursors.h"
#include "cli/json.h"
#include "io/mappedfile.h"
#include "io/savefile.h"
#include "io/scopeguard.h"
#include "library/filenames.h"

namespace tn::cli {

namespace {

// Each cursor's position among the cursors of its file.
std::vector<std::size_t> positions(const std::vector<TCursor> &cursors) {
  std::vector<std::size_t> out(cursors.size());
  // Only neighbours are compared, so the cursors of one file must stand together in the list:
  // files A, A, B give 0, 1, 0. Entry 0 and the first cursor of each run keep the zero the vector
  // starts with.
  for (std::size_t i = 1; i < cursors.size(); ++i)
    if (cursors[i].Source.File == cursors[i - 1].Source.File)
      out[i] = out[i - 1] + 1;
  return out;
}

void plainImages(std::string &out, const TCursorFrame &frame, const char *indent) {
  for (const TCursorImage &im : frame.Images)
    out += std::string(indent) + std::to_string(im.PixelWidth()) + " x " +
           std::to_string(im.PixelHeight()) + " - " + std::to_string(im.BitDepth()) + "bit\t" +
           im.FormatName() + "\thotspot " + std::to_string(im.XHotspot) + "," +
           std::to_string(im.YHotspot) + "\t" + std::to_string(im.Data.size()) + "\n";
}

void plainCursor(std::string &out, std::size_t index, const TCursor &c) {
  const TIconSource &source = c.Source;
  out += std::to_string(index) + "\t" + PlainText(source.File) + "\t" + PlainResource(source) +
         "\t" + PlainLanguage(source) + "\t" + CursorKindName(c) + "\t";
  if (c.Kind == TCursorKind::Cur) {
    // A static cursor may come without frames; it then counts as "0 images" and frame 0 is not
    // touched.
    const std::size_t n = c.Frames.empty() ? 0 : c.Frames[0].Images.size();
    out += std::to_string(n) + (n == 1 ? " image\n" : " images\n");
    if (!c.Frames.empty())
      plainImages(out, c.Frames[0], "\t");
    // Steps, sequence and rates are printed for animations only.
    return;
  }
  out += std::to_string(c.Frames.size()) + " frames, " + std::to_string(c.Steps()) + " steps\n";
  for (std::size_t f = 0; f < c.Frames.size(); ++f) {
    out += "\tframe " + std::to_string(f) + (c.Frames[f].FromIcon ? " (icon)\n" : "\n");
    plainImages(out, c.Frames[f], "\t\t");
  }
  out += "\tsequence";
  // One frame number per step, not per frame, so a frame can recur: 0 1 0 shows frame 0 twice.
  for (std::uint32_t f : c.Sequence)
    out += " " + std::to_string(f);
  out += "\n\trates";
  for (std::uint32_t r : c.Rates)
    out += " " + std::to_string(r);
  // A jiffy is 1/60 s, so a rate of 6 holds a step for a tenth of a second.
  out += " (jiffies)\n";
}

Json jsonImages(const TCursorFrame &frame) {
  Json images = Json::array();
  for (const TCursorImage &im : frame.Images)
    images.push_back({{"width", im.PixelWidth()},
                      {"height", im.PixelHeight()},
                      {"depth", im.BitDepth()},
                      {"format", im.FormatName()},
                      {"hotspot", {{"x", im.XHotspot}, {"y", im.YHotspot}}},
                      {"bytes", im.Data.size()}});
  return images;
}

Json jsonCursor(std::size_t index, const TCursor &c) {
  Json j = {{"index", index},
            {"file", JsonText(c.Source.File)},
            {"resource", ResourceJson(c.Source)},
            {"kind", CursorKindName(c)}};
  if (c.Kind == TCursorKind::Cur) {
    // The key is present even without frames, as an empty array, so a reader of the JSON need not
    // test for it.
    j["images"] = c.Frames.empty() ? Json::array() : jsonImages(c.Frames[0]);
    return j;
  }
  Json frames = Json::array();
  for (const TCursorFrame &frame : c.Frames)
    frames.push_back({{"icon", frame.FromIcon}, {"images", jsonImages(frame)}});
  j["frames"] = std::move(frames);
  j["steps"] = c.Steps();
  j["rates"] = c.Rates;
  j["sequence"] = c.Sequence;
  return j;
}

struct ListOptions {
  Inputs In;
  // Within this struct the name means the flag and hides the Json type.
  bool Json = false;
};

void listCursors(const ListOptions &o) {
  const std::vector<TCursor> cursors = LoadCursorInputs(o.In);
  // Stands between loading and printing, so an exception here leaves nothing on standard output.
  CheckMappedFilesIntact();
  if (o.Json) {
    Json all = Json::array();
    for (std::size_t i = 0; i < cursors.size(); ++i)
      all.push_back(jsonCursor(i, cursors[i]));
    std::cout << DumpJson({{"cursors", std::move(all)}});
  } else {
    std::string out;
    for (std::size_t i = 0; i < cursors.size(); ++i)
      plainCursor(out, i, cursors[i]);
    std::cout << out;
  }
  std::cout << std::flush;
}

VerbRun setupList(CLI::App &command) {
  // CLI11 keeps references to these fields and fills them while parsing, after this function has
  // returned. The closure's copy of the pointer keeps them alive until the verb runs.
  auto o = std::make_shared<ListOptions>();
  command.add_flag("--json", o->Json, "Print the same as one JSON object");
  AddInputs(command, o->In);
  return [o] { listCursors(*o); };
}

struct SaveOptions {
  Inputs In;
  std::string Dir;
};

void saveCursors(const SaveOptions &o) {
  if (o.Dir.empty())
    throw UsageError("DIR is empty");
  const std::vector<TCursor> cursors = LoadCursorInputs(o.In);
  const std::vector<std::size_t> at = positions(cursors);
  // The folder is made only for something to go into it.
  if (cursors.empty())
    return;
  // Must come before TSaveFolder, which is given the same path.
  EnsureFolder(o.Dir);
  TSaveFolder folder(o.Dir);
  // Names come from files: cleaned, kept apart, never leaving the folder.
  TFolderNames curNames(".cur", folder.NameMax());
  // One set of names per extension, so a .cur and an .ani file may share a base name without
  // either being numbered.
  TFolderNames aniNames(".ani", folder.NameMax());
  Console &console = Console::Get();
  // Runs on every way out of the function, a thrown error included, so the progress line is always
  // ended.
  const ScopeGuard ready([&console] { console.EndProgress("Ready"); });
  bool wrote = false;
  try {
    for (std::size_t i = 0; i < cursors.size(); ++i) {
      const TCursor &c = cursors[i];
      // A static cursor without images writes no file but still uses up its position: of three
      // cursors in a file with the middle one empty, the others keep 0 and 2.
      if (c.Kind == TCursorKind::Cur && (c.Frames.empty() || c.Frames[0].Images.empty()))
        continue;
      const std::string name =
          (c.Kind == TCursorKind::Ani ? aniNames : curNames).Take(CursorName(c, at[i]));
      // Owned here until Commit takes it over. If WriteTo throws, the file is destroyed without
      // having been committed.
      auto file = std::make_unique<TSaveFile>(folder, name);
      c.WriteTo(*file);
      folder.Commit(std::move(file));
      // Set only after Commit returns, so the handler below syncs only when at least one file was
      // handed over.
      wrote = true;
      console.Progress("Saving cursors: " + std::to_string(i));
    }
  } catch (...) {
    // The cursors written before the failure go in place as well.
    if (wrote) {
      // An Exception from this Sync is dropped, so that the failure that ended the loop is the one
      // the caller sees.
      try {
        folder.Sync();
      } catch (const Exception &) {
      }
    }
    throw;
  }
  // Outside the try block, so a failure here reaches the caller directly and Sync is not run a
  // second time.
  if (wrote)
    folder.Sync();
}

VerbRun setupSave(CLI::App &command) {
  auto o = std::make_shared<SaveOptions>();
  AddInPlaceOption(command);
  // Added before the inputs because CLI11 fills positionals in the order they are added: the first
  // goes to DIR, the rest are files.
  command.add_option("DIR", o->Dir, "The folder, made when it does not exist")
      ->required()
      ->type_name("");
  AddInputs(command, o->In);
  return [o] { saveCursors(*o); };
}

const VerbRegistrar regList(
    {"cursors", "The cursors of cursor files, animated cursors and modules",
     "Lists every cursor of the files (.cur files, .ani animated cursors, and the RT_GROUP_CURSOR, "
     "RT_ANICURSOR and RT_ANIICON resources of PE and NE modules), one line each: index, file, "
     "resource (number, \"name\", or - for a file), language, kind (cur or ani) and its images or "
     "frames; under it one line per image: \"W x H - Nbit\", format, hotspot and byte size; for "
     "an animation each frame's images, the frame of each step (sequence) and each step's rate "
     "in jiffies (1/60 s). --json gives the same as one object.",
     setupList});
const VerbRegistrar regSave(
    {"save-cursors", "Every cursor as its own .cur or .ani file",
     "Writes every cursor of the files into DIR: a static cursor as a .cur file (its images packed "
     "after the directory, each with its hotspot), an animated one as an .ani file exactly as "
     "stored. Files are named {FILE}_{id} as save-icons names icons: the file's base name in "
     "capitals and the resource (or the cursor's position in its file); characters that would "
     "leave DIR become '_', names that come out alike get \" (2)\", \" (3)\", ... Whatever sits "
     "under an output name in DIR, a link too, is replaced.",
     setupSave});

} // namespace
} // namespace tn::cli
