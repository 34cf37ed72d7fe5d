/*
 * Makes compact JSON text, either from a finished tree or piece by piece through JsonWriter. The
 * writer keeps no nesting, just one flag for whether a comma is due, so its caller must pair the
 * brackets and put a Key before each value in an object.
 */
#include "cli/json.h"

#include <charconv>

#include "cli/cli.h"
#include "io/text.h"

namespace tn::cli {

namespace {

std::string compact(const Json &json) {
  // With replace, ill-formed UTF-8 becomes U+FFFD; the default handler would throw.
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace

Json JsonText(const std::string &text) { return Json(ValidUtf8(text)); }

Json ResourceJson(const TIconSource &source) {
  if (!source.Resource)
    return nullptr;
  Json out = Json::object();
  if (source.Resource->IsNumber())
    out["id"] = source.Resource->Id();
  else
    out["name"] = JsonText(source.Resource->Text());
  out["language"] = source.Language ? Json(*source.Language) : Json(nullptr);
  return out;
}

std::string DumpJson(const Json &json) { return compact(json) + "\n"; }

void JsonWriter::separate() {
  if (!first_)
    out_ += ',';
  first_ = false;
}

void JsonWriter::Open(char bracket) {
  separate();
  out_ += bracket;
  first_ = true;
}

void JsonWriter::Close(char bracket) {
  out_ += bracket;
  // Set here also for an empty "[]", whose flag is still true, so that the next item gets its
  // comma.
  first_ = false;
}

void JsonWriter::Key(std::string_view key) {
  separate();
  out_ += '"';
  out_ += key;
  out_ += "\":";
  // The value follows the colon directly: Key("a"), Number(1), Key("b") gives "a":1,"b": with one
  // comma.
  first_ = true;
}

void JsonWriter::Number(std::int64_t value) {
  separate();
  // The longest value, -9223372036854775808, takes 20 characters.
  char digits[24];
  out_.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

void JsonWriter::Text(const std::string &text) {
  separate();
  out_ += '"';
  AppendEscaped(out_, ValidUtf8(text), true);
  out_ += '"';
}

void JsonWriter::Null() {
  separate();
  out_ += "null";
}

void JsonWriter::Value(const Json &value) {
  separate();
  out_ += compact(value);
}

} // namespace tn::cli
