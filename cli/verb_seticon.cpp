/*
 * Puts one icon, taken from an icon file or a module, into a PE module as a group icon. run
 * settles the options that need no file first, loads the icon's source into a workspace, then has
 * the module's writer make a plan from the two. That plan carries both the new file's content and
 * the account of what changes, so the dry run, the output to a pipe and the save to a file share
 * it, and nothing is written before it exists. The steps depend on that order: the icon lives in
 * the workspace, and the plan is saved through the writer that made it.
 */
#include <CLI/CLI.hpp>

#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

#include "cli/cli.h"
#include "io/savefile.h"
#include "library/moduleiconwriter.h"

namespace tn::cli {

namespace {

// The options as typed. Empty text means the option was not given, which is why the index is held
// as text too: run can then tell a missing --from-index from a 0.
struct Options {
  std::string Id;
  std::string Language;
  std::string Out;
  std::string FromId;
  std::string FromIndex;
  bool DryRun = false;
  bool StripSignature = false;
  std::string Module;
  std::string Icon;
};

// A resource number (decimal, 1 to 65535) or a name.
TResName parseGroup(const std::string &text) {
  if (text.empty())
    throw UsageError("--id is empty");
  if (const auto number = ResourceNumber(text); number && *number != 0)
    return TResName(*number);
  // Digits that were not accepted as a number above must not slip through as a resource name: "0"
  // fails the test for nonzero, is all digits, and is refused here, while "7up" goes on as a name.
  if (text.find_first_not_of("0123456789") == std::string::npos)
    throw UsageError("--id must be a number from 1 to 65535 or a name: " + text);
  return TResName(text);
}

// A language identifier, decimal or 0x hexadecimal (1033, 0x409).
std::uint16_t parseLanguage(const std::string &text) {
  // More than two characters are asked for, so a bare "0x" counts as decimal and is refused below
  // for its x; "0x409" leaves the digits "409".
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  const char *allowed = hex ? "0123456789abcdefABCDEF" : "0123456789";
  // The check on characters comes before stoul, which would itself accept a sign or leading
  // spaces. Five digits reach at most 99999 or 0xFFFFF, so stoul cannot overflow; the limit counts
  // leading zeros, so 001033 is refused.
  if (digits.empty() || digits.size() > 5 || digits.find_first_not_of(allowed) != std::string::npos)
    throw UsageError("--language must be a number (1033) or hexadecimal (0x409): " + text);
  const unsigned long value = std::stoul(digits, nullptr, hex ? 16 : 10);
  // Five digits can still be more than 16 bits hold: without this test 70000 would be cut to 4464
  // by the cast.
  if (value > 0xFFFF)
    throw UsageError("--language must be at most 65535 (0xFFFF): " + text);
  return static_cast<std::uint16_t>(value);
}

// The comma goes in front of an id once there is text before it: 3 and 4 give "3, 4", and an empty
// list gives empty text.
std::string idList(const std::vector<std::uint16_t> &ids) {
  std::string out;
  for (std::uint16_t id : ids)
    out += (out.empty() ? "" : ", ") + std::to_string(id);
  return out;
}

// Eight digits with leading zeros, so 0x1A000 prints as 0x0001A000; with the prefix and the
// closing zero that takes 11 of the 16 bytes.
std::string hex32(std::uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "0x%08X", v);
  return b;
}

// Tells a plan that has not been carried out, from the plan's own records. Lines that would have
// nothing to say are left out, and names pass through PlainText before they are printed.
void report(std::ostream &out, const TModuleIconWriter &module, const TModuleIconChange &c,
            const std::string &target) {
  const TPERewriteSummary &s = c.File.Summary();
  out << "set-icon " << PlainText(module.FileName()) << " (dry run: nothing written)\n";
  out << "  group icon " << PlainText(c.Group.ToString()) << ", language " << c.Language << ": "
      << (c.GroupAdded ? "added" : "replaced") << " with " << c.NewIcons.size() << " image"
      << (c.NewIcons.size() == 1 ? "" : "s") << " (RT_ICON " << idList(c.NewIcons) << ")\n";
  if (!c.RemovedIcons.empty())
    out << "  RT_ICON removed: " << idList(c.RemovedIcons)
        << " (the old group's, used by nothing else)\n";
  if (!c.SharedIcons.empty())
    out << "  RT_ICON kept: " << idList(c.SharedIcons) << " (other groups use them too)\n";
  out << "  resource tree: " << s.OldTreeSize << " -> " << s.NewTreeSize << " bytes at RVA "
      << hex32(s.SectionRva) << ", ";
  switch (s.Placement) {
  case TResourcePlacement::InPlace:
    out << "in place in section " << PlainText(s.SectionName);
    break;
  case TResourcePlacement::FollowersMoved:
    out << "in section " << PlainText(s.SectionName) << ", grown; moved up after it:";
    for (const std::string &name : s.MovedSections)
      out << ' ' << PlainText(name);
    break;
  case TResourcePlacement::NewSection:
    out << "in a new last section " << PlainText(s.SectionName);
    // A module that had no resource tree leaves nothing behind, so the remark is made for a
    // nonzero old size.
    if (s.OldTreeSize != 0)
      out << " (the old resources stay where they were, unused)";
    break;
  }
  out << "\n";
  if (s.OverlaySize != 0)
    out << "  overlay: " << s.OverlaySize << " bytes after the sections, kept in place\n";
  if (s.SignatureStripped)
    out << "  signature: removed\n";
  // The new checksum is read on the strength of the old one being there, so a plan that sets the
  // old must set the new as well.
  if (s.OldCheckSum)
    out << "  checksum: " << hex32(*s.OldCheckSum) << " -> " << hex32(*s.NewCheckSum) << "\n";
  out << "  output: " << PlainText(target) << ", " << s.InputSize << " -> " << s.OutputSize
      << " bytes\n";
}

void run(const Options &o) {
  // Without OUT the target would be MODULE itself, and standard input is no file to replace. A dry
  // run has to name its output too, as this test comes first.
  if (o.Module == "-" && o.Out.empty())
    throw UsageError("a module read from standard input needs -o OUT");
  TModuleIconOptions options;
  if (!o.Id.empty())
    options.Group = parseGroup(o.Id);
  if (!o.Language.empty())
    options.Language = parseLanguage(o.Language);
  options.StripSignature = o.StripSignature;
  // Parsed before a file is opened, so a mistyped index fails at once.
  const int fromIndex = o.FromIndex.empty() ? 0 : ParseIndex(o.FromIndex, "--from-index");

  TWorkspace ws;
  Inputs in;
  // Serves the lookups below, which take the inputs as a list; the loading itself goes through
  // LoadInput.
  in.Files = {o.Icon};
  // A load that returns no count is treated like one that returns zero: a warning, and the module
  // is not even opened.
  if (LoadInput(ws, o.Icon, false).value_or(0) == 0) {
    Console::Get().Warn(o.Icon, "no icons found");
    return;
  }
  const int chosen = o.FromId.empty() ? fromIndex : IconIndexById(ws, in, o.FromId);
  // A reference into the workspace, so ws must stay alive until the plan is made.
  const TAdvancedIcon &icon = IconAt(ws, in, chosen);
  if (icon.Images().Count() == 0)
    throw FileError(o.Icon, "icon " + std::to_string(chosen) + " has no images");

  // Both arms give the same pointer type: a module from standard input is handed over as bytes
  // under the name "-", any other by its path.
  const auto module = ForFile(o.Module, [&] {
    return o.Module == "-" ? std::make_unique<TModuleIconWriter>(ReadInput("-"), "-")
                           : std::make_unique<TModuleIconWriter>(o.Module);
  });
  // Asked before planning and before the dry run returns, so a dry run on a signed module is
  // refused in the same way.
  if (module->Signed() && !o.StripSignature)
    throw FileError(o.Module, "is signed (Authenticode), and a new icon breaks the signature; "
                              "--strip-signature writes it unsigned");
  // Group and Language stay unset when their options were not given, which leaves that choice to
  // Plan.
  const TModuleIconChange change = ForFile(o.Module, [&] { return module->Plan(icon, options); });
  const std::string target = o.Out.empty() ? o.Module : o.Out;
  // The plan is complete here, so whatever makes Plan refuse the change shows in a dry run as
  // well.
  if (o.DryRun) {
    report(std::cout, *module, change, target);
    std::cout.flush();
    return;
  }
  // The module is put together in the sink first, so a failure in WriteTo leaves standard output
  // without half a module.
  if (target == "-") {
    TMemorySink sink;
    change.File.WriteTo(sink);
    WriteOutput("-", sink.TakeBytes());
    return;
  }
  ForFile(target, [&] { module->Save(change, target); });
}

VerbRun setup(CLI::App &command) {
  // CLI11 fills these fields after setup has returned; the callback's copy of the pointer keeps
  // them alive until run reads them.
  auto o = std::make_shared<Options>();
  AddInPlaceOption(command);
  command
      .add_option("--id", o->Id,
                  "The group icon to replace (a number or a name); one the module lacks is "
                  "added. Default: the application icon (the first group), or group 1")
      ->type_name("ID");
  command
      .add_option("--language", o->Language,
                  "The group's language (1033 or 0x409); default: the language it has "
                  "(neutral first), for a new group that of the module's first resource")
      ->type_name("LANG");
  command
      .add_option("-o,--output", o->Out,
                  "Write the new module to OUT (- for standard output) instead of replacing "
                  "MODULE")
      ->type_name("OUT");
  // Kept so that --from-index can exclude it: with --from-id given, the index in run stays at its
  // default.
  auto *fromId = command
                     .add_option("--from-id", o->FromId,
                                 "Take the icon of ICON whose resource is ID (ICON a module)")
                     ->type_name("ID");
  command
      .add_option("--from-index", o->FromIndex,
                  "Take icon N of ICON, counting from 0 (default 0: the icon of an .ico file, a "
                  "module's application icon)")
      ->type_name("N")
      ->excludes(fromId);
  command.add_flag("--dry-run", o->DryRun, "Say what would change; write nothing");
  command.add_flag("--strip-signature", o->StripSignature,
                   "Write a signed module unsigned (its signature would no longer match)");
  command.add_option("MODULE", o->Module, "The .exe or .dll (PE32 or PE32+); - is standard input")
      ->required()
      ->type_name("");
  command
      .add_option("ICON", o->Icon,
                  "The icon: an .ico file, or any file Tessellon loads; - is standard input")
      ->required()
      ->type_name("");
  return [o] { return run(*o); };
}

const VerbRegistrar
    reg({"set-icon", "Set the icon of a Windows .exe or .dll",
         "Replaces the group icon ID of MODULE (by default its application icon, the first group "
         "in directory order; group 1 is added to a module without icons) with the icon of "
         "ICON: a new RT_GROUP_ICON and one RT_ICON per image, numbered apart from the module's "
         "other icon images; the images only the old group used are removed. Every other "
         "resource keeps its bytes. The resource section is rebuilt in place when it fits, "
         "else grown (moving the sections after it that nothing addresses) or put in a new "
         "last section; sizes, the resource directory and the checksum (where one was set) "
         "are made right. MODULE is replaced as every save replaces a file: a kill leaves the "
         "old file or the new one, never half of one. Data after the last section (an overlay) "
         "is kept where it is, or the change is refused when it would have to move; a signed "
         "module is refused unless --strip-signature is given; 16-bit modules and .icl "
         "libraries are refused (save-icl writes those).",
         setup});

} // namespace
} // namespace tn::cli
