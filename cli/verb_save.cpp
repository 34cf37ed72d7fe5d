#include <CLI/CLI.hpp>

#include <memory>

#include "cli/cli.h"
#include "io/orderedwrites.h"
#include "io/scopeguard.h"
#include "library/saveall.h"

namespace tn::cli {

namespace {

struct IconOptions {
  Inputs In;
  std::string Id;
  std::vector<std::string> Args;
};

void saveIcon(IconOptions &o) {
  const bool byId = !o.Id.empty();
  const std::size_t fixed = byId ? 1 : 2; // [INDEX] OUT
  if (o.Args.size() <= fixed)
    throw UsageError(byId ? "needs OUT and at least one FILE"
                          : "needs INDEX, OUT and at least one FILE");
  const int index = byId ? -1 : ParseIndex(o.Args[0], "INDEX");
  const std::string out = o.Args[fixed - 1];
  RefuseImageName(out, "save-icon");
  o.In.Files.assign(o.Args.begin() + static_cast<long>(fixed), o.Args.end());
  TWorkspace ws;
  LoadInputs(ws, o.In);
  const int chosen = byId ? IconIndexById(ws, o.In, o.Id) : index;
  const TAdvancedIcon &icon = IconAt(ws, o.In, chosen);
  if (icon.Images().Count() == 0)
    throw FileError(icon.Source().File,
                    "Icon " + std::to_string(chosen) + " has no images; nothing was written.");
  ForFile(out, [&] {
    TMemorySink stream;
    icon.SaveToStream(stream);
    WriteOutput(out, stream.Bytes());
  });
}

VerbRun setupIcon(CLI::App &command) {
  auto o = std::make_shared<IconOptions>();
  AddIdOption(command, o->Id, "INDEX");
  AddInPlaceOption(command);
  AddKeepGoing(command, o->In);
  AddArgs(command, o->Args,
          "INDEX OUT.ico FILE..., or OUT.ico FILE... with --id. INDEX counts from 0 in the set; "
          "OUT - writes to standard output");
  return [o] { saveIcon(*o); };
}

struct IconsOptions {
  Inputs In;
  std::string Dir;
  std::string Prefix;
};

void saveIcons(const IconsOptions &o) {
  if (o.Dir.empty())
    throw UsageError("DIR is empty");
  TWorkspace ws;
  Console &console = Console::Get();
  // Each file's icons are written as they join the set, while the files
  // after it are read; the folder is made when the first icon with images
  // comes. The line ends with "Ready" whatever happens, so an error
  // message starts on a line of its own.
  std::unique_ptr<TSaveAllIcons> save;
  const auto sayReady = [&console, &save] {
    if (!save)
      return;
    // Whether the files were still being read or saved, the line ends the
    // same way.
    console.EndProgress();
    console.EndProgress("Ready");
  };
  const ScopeGuard ready(sayReady);
  const auto saveFiles = [&](int first, int count) {
    const TIconList &set = ws.WorkSet().Icons();
    ForFile(o.Dir, [&] {
      for (int i = first; i < first + count; ++i) {
        if (!save && set.Objects(i)->Images().Count() == 0)
          continue;
        if (!save) {
          EnsureFolder(o.Dir);
          save = std::make_unique<TSaveAllIcons>(
              o.Dir, o.Prefix,
              [&console](int k) { console.Progress("Saving icons: " + std::to_string(k)); },
              TOrderedWrites::Helpers(SIZE_MAX));
        }
        save->Add(*set.Objects(i), i, set.Strings(i));
      }
    });
  };
  try {
    LoadInputs(ws, o.In, saveFiles);
  } catch (...) {
    // What was given before a file that stops the run is written and put
    // in place first, as one thread would have; a file that failed to be
    // written before it is the run's error.
    if (save)
      ForFile(o.Dir, [&] { save->Finish(); });
    throw;
  }
  // A set without icons is told by the load already.
  if (!save) {
    if (ws.WorkSet().Icons().Count() > 0)
      console.Warn(FilesName(o.In.Files), "no icon of the set has images; nothing was written");
    return;
  }
  ForFile(o.Dir, [&] { save->Finish(); });
  // Every file is in place and the folder flushed; the writers wait idle.
  sayReady();
  EndRun();
}

VerbRun setupIcons(CLI::App &command) {
  auto o = std::make_shared<IconsOptions>();
  command
      .add_option("--prefix", o->Prefix,
                  "Name the files P0.ico, P1.ico, ... instead of after their icons")
      ->type_name("P");
  AddInPlaceOption(command);
  command.add_option("DIR", o->Dir, "The folder, made when it does not exist")
      ->required()
      ->type_name("");
  AddInputs(command, o->In);
  return [o] { saveIcons(*o); };
}

const VerbRegistrar regIcon({"save-icon", "One icon with all its images as an .ico file",
                             "Writes one icon of the set with all its images as one .ico file: "
                             "icon INDEX (counting from 0), or the icon whose resource is --id.",
                             setupIcon});
const VerbRegistrar regIcons({"save-icons", "Every icon of the set as its own .ico file",
                              "Writes every icon of the set into DIR as its own .ico file, named "
                              "P0.ico, P1.ico, ... or, without a prefix, after the icon. Icons "
                              "without images are skipped; characters of a name that would "
                              "leave DIR become '_', names that come out alike get \" (2)\", "
                              "\" (3)\", ... and names too long are shortened. Whatever sits "
                              "under an output name in DIR, a link too, is replaced.",
                              setupIcons});

} // namespace
} // namespace tn::cli
