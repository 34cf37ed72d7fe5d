/*
 * Turns what the command line says about icons, images and sizes into choices from the loaded set.
 * ParseIndex and ParseSize refuse malformed text with a UsageError, whereas the lookups throw a
 * FileError when the set holds no match. PickImages applies a parsed size to one icon, ranking its
 * images with ImagesForSide. A pick may name a side its image does not have; ScaledImage makes an
 * image of a given side.
 */
#include <algorithm>
#include <limits>
#include <numeric>
#include <tuple>

#include "cli/cli.h"
#include "iconmodel/i2bconvert.h"
#include "imaging/pngcodec.h"
#include "imaging/scaler.h"
#include "io/exceptions.h"
#include "io/text.h"

namespace tn::cli {

// Five digits at most keep stoul within range, and the value check then refuses 65536 to 99999.
// Text that is no such number gives nullopt rather than an error, because it may still be a
// resource's name.
std::optional<std::uint16_t> ResourceNumber(const std::string &text) {
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos)
    return std::nullopt;
  const unsigned long value = std::stoul(text);
  if (value > 0xFFFF)
    return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

// Nine digits at most fit an int, so stoi cannot overflow. A sign is refused with the other
// non-digits, so the result is never negative; IconAt and ImageAt check only the upper bound and
// rely on that.
int ParseIndex(const std::string &text, const char *what) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError(std::string(what) + " must be a number: " + text);
  return std::stoi(text);
}

const TAdvancedIcon &IconAt(const TWorkspace &ws, const Inputs &inputs, int index) {
  const TIconList &set = ws.WorkSet().Icons();
  if (index >= set.Count())
    throw FileError(FilesName(inputs.Files),
                    "Icon " + std::to_string(index) + " does not exist; the set holds " +
                        Counted(static_cast<std::size_t>(set.Count()), "icon") + ".");
  return *set.Objects(index);
}

const TIconImage &ImageAt(const TAdvancedIcon &icon, const std::string &what, int imageIndex) {
  const TIconImageList &images = icon.Images();
  // The check has to come before the cast to 16 bits, where index 65536 would wrap round to image
  // 0.
  if (imageIndex >= images.Count())
    throw FileError(icon.Source().File, "Image " + std::to_string(imageIndex) +
                                            " does not exist; " + what + " holds " +
                                            Counted(images.Count(), "image") + ".");
  return *images.Get(static_cast<std::uint16_t>(imageIndex));
}

bool MatchesId(const TAdvancedIcon &icon, const std::string &id) {
  const auto &resource = icon.Source().Resource;
  if (!resource)
    return false;
  // Text that reads as a number matches numbered resources only. "70000" is too large for one and
  // is therefore compared as a name, without regard to ASCII case.
  if (const auto number = ResourceNumber(id))
    return resource->IsNumber() && resource->Id() == *number;
  return !resource->IsNumber() && SameTextAscii(resource->Text(), id);
}

int IconIndexById(const TWorkspace &ws, const Inputs &inputs, const std::string &id) {
  const TIconList &set = ws.WorkSet().Icons();
  // Where several files bring the same resource ID, the first icon in set order wins.
  for (int i = 0; i < set.Count(); ++i)
    if (MatchesId(*set.Objects(i), id))
      return i;
  throw FileError(FilesName(inputs.Files), "no icon of the set has the resource ID " + id);
}

std::string ResourceText(const TIconSource &source) {
  return source.Resource ? source.Resource->ToString() : std::string();
}

std::string PlainResource(const TIconSource &source) {
  if (!source.Resource)
    return "-";
  // The quotes tell a resource named "5" from the resource numbered 5; a lone - stands for no
  // resource.
  if (source.Resource->IsNumber())
    return std::to_string(source.Resource->Id());
  return "\"" + PlainText(source.Resource->Text()) + "\"";
}

std::string PlainLanguage(const TIconSource &source) {
  return source.Language ? std::to_string(*source.Language) : "-";
}

int LongSide(const TIconImage &image) { return std::max(image.ShownWidth(), image.ShownHeight()); }

// Orders the image indices from best to worst for a side. Images that reach the side come first,
// the smallest of them leading; the rest follow by falling area, and greater depth settles equal
// sizes. For side 24, images of 16, 32 and 48 pixels square come out as 32, 48, 16. The sort is
// stable, so full ties keep the icon's order. An icon without images gives an empty list.
std::vector<std::uint16_t> ImagesForSide(const TIconImageList &images, int side) {
  auto rank = [&](std::uint16_t k) {
    const TIconImage &image = *images.Get(k);
    const bool reaches = LongSide(image) >= side;
    const std::int64_t area = std::int64_t{image.ShownWidth()} * image.ShownHeight();
    return std::make_tuple(!reaches, reaches ? LongSide(image) : -area, -image.ShownBitCount());
  };
  std::vector<std::uint16_t> order(images.Count());
  std::iota(order.begin(), order.end(), std::uint16_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::uint16_t a, std::uint16_t b) { return rank(a) < rank(b); });
  return order;
}

SizeChoice ParseSize(const std::string &text) {
  if (text == "largest")
    return {SizeMode::Largest, {}};
  if (text == "all")
    return {SizeMode::All, {}};
  SizeChoice choice{SizeMode::Sides, {}};
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    // Without a further comma the length is larger than what is left, and substr stops at the end
    // of the text. A trailing comma, as in "16,", leaves an empty last item, which is refused.
    const std::string item = text.substr(start, comma - start);
    if (item == "largest" || item == "all")
      throw UsageError("--size " + item + " stands alone, not in a list of sizes: " + text);
    if (item.empty() || item.find_first_not_of("0123456789") != std::string::npos)
      throw UsageError("--size must be largest, all, or sizes in pixels separated by commas "
                       "(16,32,48): " +
                       text);
    // More than nine digits become 0, so the range check below reports them instead of stoi
    // throwing.
    const int side = item.size() > 9 ? 0 : std::stoi(item);
    if (side < 1 || side > kMaxIconSide)
      throw UsageError("--size takes sizes of 1 to " + std::to_string(kMaxIconSide) +
                       " pixels, not " + item);
    // A repeated size is kept once, in its first place: "32,16,32" gives 32, 16.
    if (std::find(choice.Sides.begin(), choice.Sides.end(), side) == choice.Sides.end())
      choice.Sides.push_back(side);
    if (comma == std::string::npos)
      return choice;
    start = comma + 1;
  }
}

std::vector<ImagePick> PickImages(const TAdvancedIcon &icon, const SizeChoice &size) {
  const TIconImageList &images = icon.Images();
  std::vector<ImagePick> picks;
  // Everything below takes element 0 of a ranking or walks the images, so an icon without images
  // has to leave here.
  if (images.Count() == 0)
    return picks;
  auto forSide = [&](int side) {
    const std::uint16_t k = ImagesForSide(images, side)[0];
    const int shown = LongSide(*images.Get(k));
    // The middle value is 0 when the image already has the side, otherwise the side to scale to.
    // Side 24 from a 32-pixel image gives 24 there; side 32 gives 0.
    picks.push_back({k, shown != side ? side : 0, side});
  };
  switch (size.Mode) {
  case SizeMode::All:
    for (std::uint16_t k = 0; k < images.Count(); ++k)
      picks.push_back({k, 0, LongSide(*images.Get(k))});
    break;
  case SizeMode::Largest: {
    // The largest is the best image for a side none reaches.
    const std::uint16_t k = ImagesForSide(images, std::numeric_limits<int>::max())[0];
    picks.push_back({k, 0, LongSide(*images.Get(k))});
    break;
  }
  case SizeMode::Sides:
    for (int side : size.Sides)
      forSide(side);
    break;
  // Takes only square images that have a theme side exactly, the deepest for each side and the
  // first among equals. Nothing is scaled unless no side matched at all.
  case SizeMode::Theme: {
    for (int side : kThemeSides) {
      std::optional<std::uint16_t> best;
      for (std::uint16_t k = 0; k < images.Count(); ++k) {
        const TIconImage &image = *images.Get(k);
        if (image.ShownWidth() == side && image.ShownHeight() == side &&
            (!best || image.ShownBitCount() > images.Get(*best)->ShownBitCount()))
          best = k;
      }
      if (best)
        picks.push_back({*best, 0, side});
    }
    if (picks.empty()) {
      const int largest =
          LongSide(*images.Get(ImagesForSide(images, std::numeric_limits<int>::max())[0]));
      // Takes the last theme side in the table that the largest image reaches. An icon smaller
      // than all of them keeps the first entry, and forSide then asks for scaling.
      int side = kThemeSides[0];
      for (int s : kThemeSides)
        if (s <= largest)
          side = s;
      forSide(side);
    }
    break;
  }
  }
  return picks;
}

std::unique_ptr<TIconImage> ScaledImage(const TIconImage &image, int side) {
  auto scaled = MakeImageFromPng(EncodePng(ScaleToSide(ImageToRgba(image), side)));
  if (!scaled)
    throw EInvalidGraphic("Icon image is not valid");
  return scaled;
}

} // namespace tn::cli
