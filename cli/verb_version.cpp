#include <filesystem>
#include <iostream>
#include <sstream>

#include "cli/cli.h"
#include "io/exceptions.h"
#include "sysinfo/versioninfo.h"

namespace tn::cli {

namespace {

int run(std::vector<std::string> &args) {
  bool asJson = TakeFlag(args, "--json");
  if (args.size() != 1)
    throw UsageError(args.empty() ? "no file given" : "one file only");
  const std::string &file = args[0];
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec))
    throw EFOpenError(file);
  TVersionInfo info;
  if (!GetFileVerInfo(file, info))
    throw Exception(file + " has no version information");
  std::ostringstream out;
  const std::pair<const char *, const std::string *> texts[] = {
      {"FileName", &info.FileName},
      {"FileVersion", &info.FileVersion},
      {"ProductName", &info.ProductName},
      {"CompanyName", &info.CompanyName},
      {"FileDescription", &info.FileDescription},
      {"Comments", &info.Comments},
      {"LegalCopyright", &info.LegalCopyright}};
  const std::pair<const char *, int> numbers[] = {{"Major", info.Major},
                                                  {"Minor", info.Minor},
                                                  {"Release", info.Release},
                                                  {"Build", info.Build}};
  if (asJson) {
    out << "{";
    for (const auto &[k, v] : texts)
      out << JsonString(k) << ":" << JsonString(*v) << ",";
    for (std::size_t i = 0; i < std::size(numbers); ++i)
      out << (i ? "," : "") << JsonString(numbers[i].first) << ":" << numbers[i].second;
    out << "}\n";
  } else {
    for (const auto &[k, v] : texts)
      out << k << ": " << *v << "\n";
    for (const auto &[k, v] : numbers)
      out << k << ": " << v << "\n";
  }
  std::cout << out.str();
  return 0;
}

const VerbRegistrar reg({"version", "[--json] FILE",
                         "The version information of a file (PE or NE module, or this program): "
                         "FileName, FileVersion, ProductName, CompanyName, FileDescription, "
                         "Comments, LegalCopyright, Major, Minor, Release, Build, one \"Key: "
                         "value\" line each (--json: one JSON object). A file without version "
                         "information is an error.",
                         run});

} // namespace
} // namespace tn::cli
