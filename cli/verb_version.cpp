/*
 * Prints the version details of one file, as "Key: value" lines or as a JSON object. run first
 * opens and closes the file as a check, then has GetFileVerInfo read it by its path, and lays the
 * result out in two tables that both output forms walk.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>

#include <iostream>
#include <memory>
#include <sstream>

#include "cli/cli.h"
#include "cli/json.h"
#include "io/exceptions.h"
#include "io/streams.h"
#include "sysinfo/versioninfo.h"

namespace tn::cli {

namespace {

struct Options {
  std::string File;
  bool Json = false;
};

void run(const Options &o) {
  const std::string &file = o.File;
  // What keeps the file from being read is said as a load would say it: a
  // pipe or a device is refused, never waited on.
  struct stat st {};
  ::close(OpenForReading(file, st));
  TVersionInfo info;
  if (!GetFileVerInfo(file, info))
    throw FileError(file, "no version information");
  // The tables fix the keys for both forms, so a new field is added once. They point into info,
  // which must outlive them and stay unchanged.
  const std::pair<const char *, const std::string *> texts[] = {
      {"FileName", &info.FileName},
      {"FileVersion", &info.FileVersion},
      {"ProductName", &info.ProductName},
      {"CompanyName", &info.CompanyName},
      {"FileDescription", &info.FileDescription},
      {"Comments", &info.Comments},
      {"LegalCopyright", &info.LegalCopyright}};
  // Kept apart from the texts so that JSON gets them as numbers, not strings.
  const std::pair<const char *, int> numbers[] = {{"Major", info.Major},
                                                  {"Minor", info.Minor},
                                                  {"Release", info.Release},
                                                  {"Build", info.Build}};
  // The output is gathered here and sent in one go, so an exception on the way leaves standard
  // output empty.
  std::ostringstream out;
  if (o.Json) {
    Json json = Json::object();
    for (const auto &[k, v] : texts)
      json[k] = JsonText(*v);
    for (const auto &[k, v] : numbers)
      json[k] = v;
    out << DumpJson(json);
  } else {
    for (const auto &[k, v] : texts)
      out << k << ": " << PlainText(*v) << "\n";
    for (const auto &[k, v] : numbers)
      out << k << ": " << v << "\n";
  }
  std::cout << out.str() << std::flush;
}

VerbRun setup(CLI::App &command) {
  // The parser writes into these fields after setup returns; the callback shares ownership, so
  // they are still there for run.
  auto o = std::make_shared<Options>();
  command.add_flag("--json", o->Json, "Print one JSON object");
  command.add_option("FILE", o->File, "A PE or NE module, or this program")
      ->required()
      ->type_name("");
  return [o] { run(*o); };
}

const VerbRegistrar reg({"version", "Version information of a module",
                         "The version information of a file (PE or NE module, or this program): "
                         "FileName, FileVersion, ProductName, CompanyName, FileDescription, "
                         "Comments, LegalCopyright, Major, Minor, Release, Build, one \"Key: "
                         "value\" line each. A file without version information is an error.",
                         setup});

} // namespace
} // namespace tn::cli
