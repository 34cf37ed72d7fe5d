#include <CLI/CLI.hpp>

#include <memory>

#include "cli/cli.h"

namespace tn::cli {

namespace {

struct Options {
  Inputs In;
  std::string Out;
};

void saveIcl(const Options &o) {
  TWorkspace ws;
  LoadInputs(ws, o.In);
  // Every resource is padded to the unit its 16-bit offset counts in, so a
  // large set can make a file far larger than its images.
  // The set's limits are about the library written.
  const std::uint64_t size = ForFile(o.Out, [&] { return ws.WorkSet().SaveToFile(o.Out); });
  if (size > 100 * 1024 * 1024)
    Console::Get().Remark(o.Out, std::to_string(size) + " bytes written (" +
                                     std::to_string(size >> 20) + " MB)");
}

VerbRun setup(CLI::App &command) {
  auto o = std::make_shared<Options>();
  command.add_option("OUT", o->Out, "The icon library to write (OUT.icl)")
      ->required()
      ->type_name("");
  AddInPlaceOption(command);
  AddInputs(command, o->In);
  return [o] { saveIcl(*o); };
}

const VerbRegistrar reg({"save-icl", "The set as a 16-bit icon library",
                         "Loads the files into one set and writes it as a 16-bit icon library: "
                         "one group icon per icon, named as in the set, one icon image per "
                         "image. A set without icons, with more than 32767 icons or more than "
                         "32767 images in all is refused, and OUT.icl is left as it was.",
                         setup});

} // namespace
} // namespace tn::cli
