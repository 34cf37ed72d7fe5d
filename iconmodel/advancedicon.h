#pragma once
// An icon: an ordered list of images, with .ico reading and writing and the
// reading of one group-icon resource.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "iconmodel/iconimage.h"
#include "io/savefile.h"

namespace tn {

class TMappedFile;

class TIconImageList final {
public:
  static constexpr std::uint32_t kMaxImages = 65535;

  TIconImageList() = default;
  ~TIconImageList() { Clear(); }
  TIconImageList(const TIconImageList &) = delete;
  TIconImageList &operator=(const TIconImageList &) = delete;

  std::uint16_t Count() const { return static_cast<std::uint16_t>(FItems.size()); }
  std::uint16_t Capacity() const { return FCapacity; }
  // Nil for an index at or beyond Count (-1 arrives as 65535).
  TIconImage *Get(std::uint16_t index) const;
  // Takes ownership; raises an error on an icon already holding 65535 images.
  void Add(std::unique_ptr<TIconImage> image);
  void Delete(std::uint16_t index, bool freeImage = true);
  // Removes the image without freeing it and hands it back.
  std::unique_ptr<TIconImage> Extract(std::uint16_t index);
  void Clear();
  void SetCapacity(std::uint16_t newCapacity);

private:
  friend class TAdvancedIcon; // takes images over in place
  std::vector<std::unique_ptr<TIconImage>> FItems;
  std::uint16_t FCapacity = 0;
};

// Where an icon came from: the file as it was named and, for an icon of a
// module, its group resource with the language read (none for 16-bit
// modules, whose resources have no languages). Icons of .ico files have no
// resource.
struct TIconSource {
  std::string File;
  std::optional<TResName> Resource;
  std::optional<std::uint16_t> Language;
};

class TAdvancedIcon {
public:
  TAdvancedIcon() = default;
  virtual ~TAdvancedIcon() = default;
  TAdvancedIcon(const TAdvancedIcon &) = delete;
  TAdvancedIcon &operator=(const TAdvancedIcon &) = delete;

  TIconImageList &Images() { return FImages; }
  const TIconImageList &Images() const { return FImages; }

  const TIconSource &Source() const { return FSource; }
  void SetSource(TIconSource source) { FSource = std::move(source); }

  // Replaces the images by copies of source's (sharing their bytes), and
  // takes its source.
  virtual void Assign(const TAdvancedIcon &source);
  // Replaces the images by source's own, as Assign would copy them (plain
  // images, sizes from their headers) without making new ones, and takes
  // its source; source is left without images.
  void TakeImages(TAdvancedIcon &source);
  // Reads and checks a TIconDir; false for a non-zero reserved word or a
  // type other than 1.
  bool ReadHeader(TStream &stream, std::uint16_t &count);
  bool LoadFromFile(const std::string &fileName);
  // The same over a file already mapped; the images keep views of it.
  bool LoadFromFile(const std::shared_ptr<const TMappedFile> &file);
  // Adds the images of one RT_GROUP_ICON resource after those already held,
  // charging each image's bytes to budget when one is given.
  bool LoadFromResource(const TResourceModule &instance, const TResName &resName,
                        TByteBudget *budget = nullptr);
  // Reads an .ico image from a stream (replacing the images); the stream
  // needs the whole file, since entries point anywhere in it. The images
  // may name no more bytes than the byte budget of the stream's size allows.
  bool LoadFromStream(TStream &stream);
  // The .ico file into a sink, its directory and then the images' own bytes
  // (one gathered write where the sink allows); nothing for an icon without
  // images. Every writing of an icon goes through here.
  void SaveToStream(TByteSink &sink) const;
  // Writes the icon as an .ico file; an icon without images writes nothing.
  void SaveToFile(const std::string &fileName) const;
  // The same, as one file of a folder that many icons go into (in place
  // when the folder says so: see TSaveFolder::Commit).
  void SaveToFile(TSaveFolder &folder, const std::string &name) const;

private:
  // The header and the entries, each image's offset counted from the bytes
  // it holds.
  std::vector<std::uint8_t> Directory() const;

  TIconImageList FImages;
  TIconSource FSource;
};

} // namespace tn
