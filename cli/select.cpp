#include <algorithm>
#include <numeric>
#include <tuple>

#include "cli/cli.h"
#include "io/exceptions.h"
#include "io/text.h"

namespace tn::cli {

std::optional<std::uint16_t> ResourceNumber(const std::string &text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const unsigned long value = std::stoul(text);
  if (value > 0xFFFF)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

int ParseIndex(const std::string &text, const char *what) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError(std::string(what) + " must be a number: " + text);
  return std::stoi(text);
}

const TAdvancedIcon &IconAt(const TWorkspace &ws, int index) {
  const TIconList &set = ws.WorkSet().Icons();
  if (index >= set.Count())
    throw Exception("Icon " + std::to_string(index) + " does not exist; the set holds " +
                    std::to_string(set.Count()) + " icons");
  return *set.Objects(index);
}

const TIconImage &ImageAt(const TAdvancedIcon &icon, const std::string &what, int imageIndex) {
  const TIconImageList &images = icon.Images();
  if (imageIndex >= images.Count())
    throw Exception("Image " + std::to_string(imageIndex) + " does not exist; " + what + " holds " +
                    std::to_string(images.Count()) + " images");
  return *images.Get(static_cast<std::uint16_t>(imageIndex));
}

bool MatchesId(const TAdvancedIcon &icon, const std::string &id) {
  const auto &resource = icon.Source().Resource;
  if (!resource)
    return false;
  if (const auto number = ResourceNumber(id))
    return resource->IsNumber() && resource->Id() == *number;
  return !resource->IsNumber() && SameTextAscii(resource->Text(), id);
}

int IconIndexById(const TWorkspace &ws, const std::string &id) {
  const TIconList &set = ws.WorkSet().Icons();
  for (int i = 0; i < set.Count(); ++i)
    if (MatchesId(*set.Objects(i), id))
      return i;
  throw RunError("no icon of the set has the resource ID " + id);
}

std::string ResourceText(const TIconSource &source) {
  return source.Resource ? source.Resource->ToString() : std::string();
}

std::string PlainResource(const TIconSource &source) {
  if (!source.Resource)
    return "-";
  if (source.Resource->IsNumber())
    return std::to_string(source.Resource->Id());
  return "\"" + PlainText(source.Resource->Text()) + "\"";
}

std::string PlainLanguage(const TIconSource &source) {
  return source.Language ? std::to_string(*source.Language) : "-";
}

int LongSide(const TIconImage &image) { return std::max(image.ShownWidth(), image.ShownHeight()); }

std::vector<std::uint16_t> ImagesForSide(const TIconImageList &images, int side, bool laterFirst) {
  auto rank = [&](std::uint16_t k) {
    const TIconImage &image = *images.Get(k);
    const bool reaches = LongSide(image) >= side;
    const std::int64_t area = std::int64_t{image.ShownWidth()} * image.ShownHeight();
    return std::make_tuple(!reaches, reaches ? LongSide(image) : -area, -image.ShownBitCount());
  };
  std::vector<std::uint16_t> order(images.Count());
  std::iota(order.begin(), order.end(), std::uint16_t{0});
  if (laterFirst)
    std::reverse(order.begin(), order.end());
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint16_t a, std::uint16_t b) { return rank(a) < rank(b); });
  return order;
}

} // namespace tn::cli
