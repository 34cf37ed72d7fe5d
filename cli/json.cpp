#include "cli/json.h"

#include "io/text.h"

namespace tn::cli {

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

std::string DumpJson(const Json &json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace tn::cli
