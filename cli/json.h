#pragma once
// JSON output of the verbs, through nlohmann-json: keys in the order written.
#include <nlohmann/json.hpp>

#include <string>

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

} // namespace tn::cli
