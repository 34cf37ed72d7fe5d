#pragma once
// JSON output of the verbs, through nlohmann-json: keys in the order written.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "iconmodel/advancedicon.h"

namespace tn::cli {

using Json = nlohmann::ordered_json;

// A name or path as a JSON string: ill-formed UTF-8 replaced by U+FFFD.
Json JsonText(const std::string &text);
// {"id": N} or {"name": "..."}, with "language" (null for 16-bit modules);
// null for an icon of an .ico file.
Json ResourceJson(const TIconSource &source);
// One line of compact JSON.
std::string DumpJson(const Json &json);

// Compact JSON written as it goes, the text DumpJson gives for the same
// tree: for listings too long to build as a tree first.
class JsonWriter {
public:
  explicit JsonWriter(std::string &out) : out_(out) {}
  void Open(char bracket);        // '{' or '['
  void Close(char bracket);       // '}' or ']'
  void Key(std::string_view key); // a plain ASCII key
  void Number(std::int64_t value);
  void Text(const std::string &text); // as JsonText
  void Null();
  void Value(const Json &value); // a value built as a tree

private:
  void separate();
  std::string &out_;
  bool first_ = true; // the next value or key needs no comma
};

} // namespace tn::cli
