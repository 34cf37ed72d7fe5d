/*
 * Prints a completion script for bash, zsh or fish, built from the program's own CLI11 command
 * tree. commandTree reduces the tree to plain VerbArgs, with classify deciding what kind of value
 * the shell should offer, and one generator per shell writes those as script text. The runner
 * returned by setup joins the two steps. The tree can describe only verbs whose arguments have
 * been set up, so the others must be registered before the runner is called.
 */
#include <CLI/CLI.hpp>

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>

#include "cli/cli.h"

namespace tn::cli {

namespace {

// What the shell offers for the value of an option or for an argument.
enum class Values { None, Files, Folders, Choices };

struct Arg {
  // Short names stand before long ones; zsh takes the last name as the label of the value.
  std::vector<std::string> Names; // "-o", "--output"; empty for the arguments
  Values Kind = Values::None;     // None for a flag
  std::vector<std::string> Choices;
  std::string Help;
  bool TakesValue = false;
};

struct VerbArgs {
  std::string Name, Summary;
  std::vector<Arg> Options;
  Arg Positional; // Kind None: the verb takes no arguments
};

// A short line of help: the first clause, without what shells would read.
std::string shortHelp(const std::string &text) {
  // find gives npos, the largest size, for a separator that is absent, so min picks the earliest
  // one present, or the whole text if there is none.
  std::string out = text.substr(0, std::min({text.find(". "), text.find("; "), text.find(": ")}));
  // The cut falls on the last space at or before position 69, so with the three dots the text has
  // at most 72 characters.
  if (out.size() > 72)
    out = out.substr(0, out.rfind(' ', 69)) + "...";
  // A line break inside a description would split the line of script it is written into.
  for (char &c : out)
    if (static_cast<unsigned char>(c) < 0x20)
      c = ' ';
  return out;
}

// The kind of value a type name stands for: DIR a folder; words between
// '|' the choices (what is written in capitals, N, stands for a number);
// other capitals (ID, SIZE, TEMPLATE, #RRGGBB) text the shell cannot
// guess; none, files.
void classify(const std::string &typeName, Arg &arg) {
  // CLI11 appends the descriptions of validators behind a colon; only the type name in front of it
  // counts.
  const std::string type = typeName.substr(0, typeName.find(':'));
  if (type.empty()) {
    arg.Kind = Values::Files;
    return;
  }
  if (type == "DIR") {
    arg.Kind = Values::Folders;
    return;
  }
  if (type.find('|') != std::string::npos) {
    std::stringstream words(type);
    // "bash|zsh|fish" gives three choices. In "all|N" the capital N is a placeholder and is passed
    // over, leaving "all".
    for (std::string word; std::getline(words, word, '|');)
      if (!word.empty() &&
          word.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789-") == std::string::npos)
        arg.Choices.push_back(word);
    arg.Kind = arg.Choices.empty() ? Values::None : Values::Choices;
    return;
  }
  arg.Kind = Values::None;
}

std::vector<VerbArgs> commandTree(const CLI::App &app) {
  std::vector<VerbArgs> verbs;
  // The filter matters: without one, CLI11 returns only the subcommands used on this command line,
  // which would be completion alone.
  for (const CLI::App *sub : app.get_subcommands([](const CLI::App *) { return true; })) {
    VerbArgs verb{sub->get_name(), shortHelp(sub->get_description()), {}, {}};
    for (const CLI::Option *option : sub->get_options()) {
      Arg arg;
      arg.Help = shortHelp(option->get_description());
      if (!option->nonpositional()) {
        classify(option->get_type_name(), arg);
        // The first argument decides: a verb's files, or its choices.
        if (verb.Positional.Kind == Values::None && verb.Positional.Help.empty())
          verb.Positional = arg;
        continue;
      }
      for (const std::string &s : option->get_snames())
        arg.Names.push_back("-" + s);
      for (const std::string &l : option->get_lnames())
        arg.Names.push_back("--" + l);
      // A flag expects no value, so its minimum is 0. An option whose value may be left out is
      // treated as a flag too, and the word after it is completed as an ordinary argument.
      arg.TakesValue = option->get_expected_min() > 0;
      if (arg.TakesValue)
        classify(option->get_type_name(), arg);
      verb.Options.push_back(std::move(arg));
    }
    verbs.push_back(std::move(verb));
  }
  std::sort(verbs.begin(), verbs.end(),
            [](const VerbArgs &a, const VerbArgs &b) { return a.Name < b.Name; });
  return verbs;
}

std::string joined(const std::vector<std::string> &words, const char *separator = " ") {
  std::string out;
  for (const std::string &w : words)
    out += (out.empty() ? "" : separator) + w;
  return out;
}

std::vector<std::string> verbNames(const std::vector<VerbArgs> &verbs) {
  std::vector<std::string> names;
  for (const VerbArgs &v : verbs)
    names.push_back(v.Name);
  return names;
}

// --- bash ------------------------------------------------------------------------

std::string bashValues(const Arg &arg) {
  // The result is a command for the body of a case branch or an else, which may not be empty in
  // bash. The no-op ":" fills it and leaves COMPREPLY empty, so nothing is offered.
  switch (arg.Kind) {
  case Values::Files:
    return "_tessellon_cli_files -f";
  case Values::Folders:
    return "_tessellon_cli_files -d";
  case Values::Choices:
    return "_tessellon_cli_words '" + joined(arg.Choices) + "'";
  case Values::None:
    break;
  }
  return ":";
}

std::string bash(const std::vector<VerbArgs> &verbs) {
  const std::vector<std::string> names = verbNames(verbs);
  std::ostringstream out;
  // Bash by default splits "--size=16" into the words "--size", "=" and "16". With the cursor on
  // "16", prev is "=" and is moved back to "--size"; with the cursor on "=", prev is right already
  // and only cur is emptied. The verb is the first word before the cursor that does not start with
  // a dash. COMPREPLY is emptied before the verb is looked at, so a branch that offers nothing
  // leaves no old answers.
  out << "# bash completion for tessellon-cli, made by \"tessellon-cli completion bash\"\n"
         "_tessellon_cli_words() {\n"
         "  mapfile -t COMPREPLY < <(compgen -W \"$1\" -- \"$cur\")\n"
         "}\n"
         "_tessellon_cli_files() {\n"
         "  compopt -o filenames 2>/dev/null\n"
         "  mapfile -t COMPREPLY < <(compgen \"$1\" -- \"$cur\")\n"
         "}\n"
         "_tessellon_cli() {\n"
         "  local cur=\"${COMP_WORDS[COMP_CWORD]}\" prev=\"\" verb=\"\" i\n"
         "  ((COMP_CWORD > 0)) && prev=\"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
         "  # --option=value: the value is completed for the option before '='.\n"
         "  if [[ $cur == = ]]; then\n"
         "    cur=\"\"\n"
         "  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
         "    prev=\"${COMP_WORDS[COMP_CWORD - 2]}\"\n"
         "  fi\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    case \"${COMP_WORDS[i]}\" in\n"
         "    -*) ;;\n"
         "    *)\n"
         "      verb=\"${COMP_WORDS[i]}\"\n"
         "      break\n"
         "      ;;\n"
         "    esac\n"
         "  done\n"
         "  COMPREPLY=()\n"
         "  case \"$verb\" in\n"
         "  \"\")\n"
         "    if [[ $cur == -* ]]; then\n"
         "      _tessellon_cli_words '--help --version'\n"
         "    else\n"
         "      _tessellon_cli_words '"
      << joined(names)
      << "'\n"
         "    fi\n"
         "    ;;\n";
  // Each verb gets a branch with an inner case on the previous word. If that is an option taking a
  // value, the value is completed and the function returns; otherwise a dash brings up the option
  // names and other text the verb's arguments.
  for (const VerbArgs &v : verbs) {
    std::vector<std::string> all;
    out << "  " << v.Name << ")\n    case \"$prev\" in\n";
    for (const Arg &o : v.Options) {
      // Flags belong in the list of names but get no branch of their own, since the word after a
      // flag is not its value.
      all.insert(all.end(), o.Names.begin(), o.Names.end());
      if (o.TakesValue)
        out << "    " << joined(o.Names, "|") << ")\n      " << bashValues(o)
            << "\n      return\n      ;;\n";
    }
    out << "    esac\n    if [[ $cur == -* ]]; then\n      _tessellon_cli_words '" << joined(all)
        << "'\n    else\n      " << bashValues(v.Positional) << "\n    fi\n    ;;\n";
  }
  out << "  esac\n"
         "}\n"
         "complete -F _tessellon_cli tessellon-cli\n";
  return out.str();
}

// --- zsh --------------------------------------------------------------------------

// Text inside a single-quoted zsh word, as a description in [...] or after ':'.
std::string zshText(const std::string &text) {
  // A quote closes the quoted word, adds an escaped quote and opens the word again. Brackets,
  // colons and backslashes have a meaning in the specifications of _arguments, so they are
  // replaced: "[a:b]" becomes "(a b)".
  std::string out;
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else if (c == '[' || c == ']')
      out += c == '[' ? '(' : ')';
    else if (c == '\\' || c == ':')
      out += c == ':' ? ' ' : '/';
    else
      out += c;
  }
  return out;
}

std::string zshAction(const Arg &arg) {
  switch (arg.Kind) {
  case Values::Files:
    return "_files";
  case Values::Folders:
    return "_files -/";
  case Values::Choices:
    return "(" + joined(arg.Choices) + ")";
  case Values::None:
    break;
  }
  // To _arguments a single space as action means that a value is required but no matches can be
  // offered; an empty action would not say that.
  return " ";
}

std::string zsh(const std::vector<VerbArgs> &verbs) {
  std::ostringstream out;
  // The outer _arguments completes the verb or sets the state "argument". The two colons in
  // '*::argument' narrow the words to the verb and what follows it, so the inner _arguments call
  // of that verb sees them as a command line of its own. ret turns to 0 as soon as a step has
  // offered something.
  out << "#compdef tessellon-cli\n"
         "# zsh completion for tessellon-cli, made by \"tessellon-cli completion zsh\"\n"
         "_tessellon-cli() {\n"
         "  local curcontext=\"$curcontext\" state line ret=1\n"
         "  typeset -A opt_args\n"
         "  local -a verbs\n"
         "  verbs=(\n";
  for (const VerbArgs &v : verbs)
    out << "    '" << v.Name << ":" << zshText(v.Summary) << "'\n";
  out << "  )\n"
         "  _arguments -C \\\n"
         "    '(- *)'{-h,--help}'[Print the verbs and exit]' \\\n"
         "    '(- *)--version[Print the program'\\''s version and exit]' \\\n"
         "    '1:verb:->verb' \\\n"
         "    '*::argument:->argument' && ret=0\n"
         "  case $state in\n"
         "  verb)\n"
         "    _describe -t verbs 'tessellon-cli verb' verbs && ret=0\n"
         "    ;;\n"
         "  argument)\n"
         "    curcontext=\"${curcontext%:*:*}:tessellon-cli-$line[1]:\"\n"
         "    case $line[1] in\n";
  for (const VerbArgs &v : verbs) {
    out << "    " << v.Name << ")\n      _arguments -s";
    for (const Arg &o : v.Options) {
      const std::string help = "[" + zshText(o.Help) + "]";
      // The label is the last name without its two dashes, so "--output" with files gives
      // ":output:_files".
      const std::string value =
          o.TakesValue ? ":" + zshText(o.Names.back().substr(2)) + ":" + zshAction(o) : "";
      out << " \\\n        ";
      // Several names share one specification through brace expansion, so the braces must stand
      // outside the quotes: '(-o --output)'{-o,--output}'[help]'. The list in parentheses stops
      // zsh from offering the other spelling once one is given.
      if (o.Names.size() == 1)
        out << "'" << o.Names[0] << help << value << "'";
      else
        out << "'(" << joined(o.Names) << ")'{" << joined(o.Names, ",") << "}'" << help << value
            << "'";
    }
    if (v.Positional.Kind != Values::None)
      out << " \\\n        '*:" << zshText(v.Positional.Help.empty() ? "file" : v.Positional.Help)
          << ":" << zshAction(v.Positional) << "'";
    out << " && ret=0\n      ;;\n";
  }
  out << "    esac\n"
         "    ;;\n"
         "  esac\n"
         "  return ret\n"
         "}\n"
         "_tessellon-cli \"$@\"\n";
  return out.str();
}

// --- fish -------------------------------------------------------------------------

std::string fishText(const std::string &text) {
  // Within single quotes fish treats only the quote and the backslash as special, both escaped by
  // a backslash: don't becomes 'don\'t'.
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\')
      out += '\\';
    out += c;
  }
  return out + "'";
}

std::string fish(const std::vector<VerbArgs> &verbs) {
  const std::vector<std::string> names = verbNames(verbs);
  std::ostringstream out;
  // The plain -f turns file names off for the whole command, so the lines below must turn them on
  // again with -F where files are wanted. The condition __fish_use_subcommand holds only until a
  // verb has been typed.
  out << "# fish completion for tessellon-cli, made by \"tessellon-cli completion fish\"\n"
         "complete -c tessellon-cli -f\n"
         "complete -c tessellon-cli -n __fish_use_subcommand -s h -l help -d 'Print the verbs'\n"
         "complete -c tessellon-cli -n __fish_use_subcommand -l version -d 'Print the version'\n";
  for (const VerbArgs &v : verbs)
    out << "complete -c tessellon-cli -n __fish_use_subcommand -a " << v.Name << " -d "
        << fishText(v.Summary) << "\n";
  for (const VerbArgs &v : verbs) {
    const std::string in =
        "complete -c tessellon-cli -n '__fish_seen_subcommand_from " + v.Name + "'";
    for (const Arg &o : v.Options) {
      out << in;
      // The length tells the two forms apart: "-o" has two characters and gives " -s o",
      // "--output" gives " -l output".
      for (const std::string &n : o.Names)
        out << (n.size() == 2 ? " -s " + n.substr(1) : " -l " + n.substr(2));
      if (o.TakesValue) {
        // -r demands a value and -x does so while also keeping file names out. Folders therefore
        // use -x with a list of their own, and free text uses -x alone.
        switch (o.Kind) {
        case Values::Files:
          out << " -r -F";
          break;
        case Values::Folders:
          out << " -x -a '(__fish_complete_directories (commandline -ct))'";
          break;
        case Values::Choices:
          out << " -x -a " << fishText(joined(o.Choices));
          break;
        case Values::None:
          out << " -x";
          break;
        }
      }
      out << " -d " << fishText(o.Help) << "\n";
    }
    if (v.Positional.Kind == Values::Files)
      out << in << " -F\n";
    else if (v.Positional.Kind == Values::Choices)
      out << in << " -x -a " << fishText(joined(v.Positional.Choices)) << "\n";
  }
  return out.str();
}

struct Options {
  std::string Shell;
};

VerbRun setup(CLI::App &command) {
  // The parser writes into the options after setup has returned, and the runner reads them later
  // still, so the shared pointer held by the runner keeps them alive.
  auto o = std::make_shared<Options>();
  command.add_option("SHELL", o->Shell, "The shell: bash, zsh or fish")
      ->required()
      ->type_name("bash|zsh|fish");
  const CLI::App *app = command.get_parent();
  // The tree is read when the verb runs, not here: verbs are added in order of name, so those
  // after completion do not exist yet during setup.
  return [o, app] {
    const std::vector<VerbArgs> verbs = commandTree(*app);
    if (o->Shell == "bash")
      std::cout << bash(verbs);
    else if (o->Shell == "zsh")
      std::cout << zsh(verbs);
    else if (o->Shell == "fish")
      std::cout << fish(verbs);
    else
      throw UsageError("SHELL must be bash, zsh or fish: " + o->Shell);
    std::cout << std::flush;
  };
}

// Constructing this object enters the verb in the table before main starts; no other code needs to
// name it.
const VerbRegistrar reg({"completion", "Shell completion for bash, zsh or fish",
                         "Prints the completion script of SHELL for the verbs, their options and "
                         "their files, made from the program's own command line. Installed, "
                         "they are share/bash-completion/completions/tessellon-cli, "
                         "share/zsh/vendor-completions/_tessellon-cli (site-functions outside "
                         "/usr) and share/fish/vendor_completions.d/tessellon-cli.fish; by hand, "
                         "for bash: source <(tessellon-cli completion bash)",
                         setup});

} // namespace
} // namespace tn::cli
