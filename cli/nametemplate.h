#pragma once
// The --name template of export: {file}, {index}, {id}, {width}, {height}
// and {depth} filled in for each file written.
#include <string>

namespace tn::cli {

// What a template is filled with for one file written.
struct NameFields {
  std::string File;
  int Index = 0;
  std::string Id;
  int Width = 0, Height = 0, Depth = 0;
};

// The template with its fields filled in; a UsageError for a { without }
// or a field it does not know. An empty NameFields checks a template
// before anything is read.
std::string FillTemplate(const std::string &templ, const NameFields &fields);

// The source's base name without folder and extension, as {file} gives it:
// "stdin" for standard input; a name that starts with its only full stop
// (".hidden") has no extension.
std::string FileField(const std::string &file);

} // namespace tn::cli
