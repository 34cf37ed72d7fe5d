#include <CLI/CLI.hpp>

#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <string_view>

#include "cli/cli.h"
#include "io/exceptions.h"
#include "io/orderedwork.h"
#include "io/text.h"
#include "sysinfo/versioninfo.h"

namespace tn::cli {

namespace {

std::map<std::string, Verb> &verbs() {
  static std::map<std::string, Verb> table;
  return table;
}

constexpr const char *kDescription =
    "Extracts, inspects and writes icons without the window. Files are loaded in order as "
    "\"Add library or icon...\" loads them: .ico files, 16-bit icon libraries and other NE "
    "modules, 32-bit and 64-bit PE modules (.dll, .exe, .mun, .mui, ...). A file named - is "
    "standard input (as input) or standard output (as output).";

constexpr const char *kFooter =
    "Messages go to stderr as \"tessellon-cli: FILE: message\". Exit status: 0 when all went "
    "well, 1 when a file could not be read or written or yielded no icon, 2 for a wrong "
    "command line. VERB --help describes each verb.";

// CLI11's words for an option given more often than it is taken, said as
// a person would: "--format is given twice; give it once".
std::string parseErrorText(const CLI::Error &e) {
  const std::string text = e.what();
  constexpr std::string_view kTooMany = ": At Most 1 required but received ";
  const auto at = text.find(kTooMany);
  if (!dynamic_cast<const CLI::ArgumentMismatch *>(&e) || at == std::string::npos)
    return text;
  const std::string times = text.substr(at + kTooMany.size());
  return text.substr(0, at) + " is given " + (times == "2" ? "twice" : times + " times") +
         "; give it once";
}

std::string failureMessage(const CLI::App *app, const CLI::Error &e) {
  std::string verb;
  for (const CLI::App *sub : app->get_subcommands())
    verb = " " + sub->get_name();
  return std::string(kProgram) + ": " + parseErrorText(e) + "\nRun '" + kProgram + verb +
         " --help' for more information.\n";
}

std::string versionText() { return std::string(kProgram) + " " + tn::ProgramVersion(); }

} // namespace

VerbRegistrar::VerbRegistrar(const Verb &verb) { verbs()[verb.name] = verb; }

RunError FileError(const std::string &file, const std::string &message) {
  if (message.starts_with(file + ": "))
    return RunError(message);
  return RunError(file + ": " + message);
}

std::string ErrorText(const std::exception &error, const std::string &file) {
  if (dynamic_cast<const RunError *>(&error))
    return error.what();
  auto named = [](const std::string &name, const std::string &reason) {
    return name.empty() ? reason : std::string(FileError(name, reason).what());
  };
  if (dynamic_cast<const std::bad_alloc *>(&error))
    return named(file, "Out of memory.");
  // The platform's errors that name their file say it once, in front:
  // "X: Cannot open file: No such file or directory."
  const std::string message = error.what();
  if (const auto *load = dynamic_cast<const tn::ELoadError *>(&error))
    return named(load->FileName(), tn::WithFullStop(load->Reason()));
  std::string name, kind;
  if (const auto *open = dynamic_cast<const tn::EFOpenError *>(&error))
    name = open->FileName(), kind = "Cannot open file";
  else if (const auto *create = dynamic_cast<const tn::EFCreateError *>(&error))
    name = create->FileName(), kind = "Cannot create file";
  // A file left as it was, because it cannot be replaced safely, may be
  // written over all the same.
  const char *hint = dynamic_cast<const tn::EFUnsafeReplaceError *>(&error)
                         ? " --in-place writes it in place all the same."
                         : "";
  if (!kind.empty() && message.starts_with(kind + " " + name))
    return named(name, tn::WithFullStop(kind + message.substr(kind.size() + 1 + name.size()))) +
           hint;
  return named(file, tn::WithFullStop(message));
}

} // namespace tn::cli

int main(int argc, char **argv) {
  using namespace tn::cli;
  // The program's own help names the verbs but shows none of their
  // arguments, and its version needs neither: answered without setting those
  // up, and without the parser's exceptions, they cost little more than
  // starting the process.
  const std::string_view first = argc < 2 ? std::string_view() : argv[1];
  if (argc == 2 && first == "--version") {
    std::cout << versionText() << std::endl;
    return 0;
  }
  const bool programHelp =
      argc < 2 || first == "help" || (argc == 2 && (first == "--help" || first == "-h"));

  CLI::App app(kDescription, kProgram);
  app.footer(kFooter);
  app.require_subcommand(1);
  app.set_version_flag("--version", versionText, "Print the program's version and exit");
  app.failure_message(failureMessage);
  app.get_formatter()->column_width(30);

  // A verb named first is the only one whose arguments are set up: building
  // every verb's took longer than many a verb's work. Completion describes
  // them all.
  const bool oneVerb = !first.empty() && first[0] != '-' && first != "completion" &&
                       verbs().count(std::string(first));
  std::map<const CLI::App *, VerbRun> runners;
  for (const auto &[name, verb] : verbs()) {
    CLI::App *command = app.add_subcommand(name, verb.summary);
    if (programHelp || (oneVerb && name != first))
      continue;
    command->footer(verb.help);
    runners[command] = verb.setup(*command);
  }

  if (argc < 2) {
    std::cerr << app.help();
    return 2;
  }
  if (programHelp) {
    std::cout << app.help();
    return 0;
  }
  // A first word that is no option and no verb is named as such, not as a
  // missing verb.
  if (!first.empty() && first[0] != '-' && !verbs().count(std::string(first))) {
    std::cerr << kProgram << ": unknown verb '" << PlainText(std::string(first)) << "'\nRun '"
              << kProgram << " --help' for the verbs.\n";
    return 2;
  }
  tn::KeepFreedMemory();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError &e) {
    const int code = app.exit(e);
    return code == 0 ? 0 : 2;
  }

  const CLI::App *chosen = app.get_subcommands().front();
  try {
    runners.at(chosen)();
  } catch (const UsageError &e) {
    Console::Get().EndProgress();
    std::cerr << failureMessage(&app, CLI::Error("Usage", e.what()));
    return 2;
  } catch (const std::exception &e) {
    // Verbs name the file an error concerns; what reaches here unnamed is
    // told as it stands.
    Console::Get().Error(ErrorText(e, {}));
  }
  return Console::Get().Status();
}
