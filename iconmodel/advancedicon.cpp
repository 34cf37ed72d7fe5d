/*
 * Reads .ico files, from a stream or a mapped file, and group-icon resources into an ordered list
 * of images, and writes that list back as an .ico file. Both readers pass through ReadHeader,
 * which leaves the stream at the first entry, and then build one image per entry in turn, so list
 * order is directory order. Writing goes the other way: the directory is computed from the bytes
 * the images hold, and the images follow in the same order, which is what makes the computed
 * offsets true.
 */
#include "iconmodel/advancedicon.h"

#include "iconmodel/hiresicon.h"

#include <algorithm>
#include <array>
#include <utility>

#include "io/bytereader.h"
#include "io/exceptions.h"
#include "io/mappedfile.h"

namespace tn {

// --- TIconImageList --------------------------------------------------------

TIconImage *TIconImageList::Get(std::uint16_t index) const {
  return index < FItems.size() ? FItems[index].get() : nullptr;
}

void TIconImageList::Add(std::unique_ptr<TIconImage> image) {
  // Count() is 16 bits wide, so a 65536th image would make it wrap to 0.
  if (FItems.size() >= kMaxImages)
    throw Exception("An icon cannot hold more than 65535 images");
  // The capacity grows by the one slot needed; the storage below it grows
  // geometrically, so adding many images one by one stays linear.
  if (FItems.size() + 1 > FCapacity)
    FCapacity = static_cast<std::uint16_t>(FItems.size() + 1);
  FItems.push_back(std::move(image));
}

void TIconImageList::Delete(std::uint16_t index, bool freeImage) {
  if (index >= FItems.size())
    return;
  // The released pointer is not returned, so a caller passing false must already have it from Get;
  // Extract hands it back instead.
  if (!freeImage)
    (void)FItems[index].release(); // the caller keeps it
  FItems.erase(FItems.begin() + index);
}

std::unique_ptr<TIconImage> TIconImageList::Extract(std::uint16_t index) {
  if (index >= FItems.size())
    return nullptr;
  // The move leaves a null slot, so the erase below destroys no image and only shifts the later
  // ones down by one.
  auto image = std::move(FItems[index]);
  FItems.erase(FItems.begin() + index);
  return image;
}

void TIconImageList::Clear() {
  // Images are released in slot order.
  for (auto &image : FItems)
    image.reset();
  FItems.clear();
  FItems.shrink_to_fit();
  FCapacity = 0;
}

void TIconImageList::SetCapacity(std::uint16_t newCapacity) {
  // Capacity never drops below the count: asking for 2 with 5 images held gives 5.
  if (newCapacity < FItems.size())
    newCapacity = static_cast<std::uint16_t>(FItems.size());
  if (newCapacity == 0)
    FItems.shrink_to_fit();
  else
    FItems.reserve(newCapacity);
  FCapacity = newCapacity;
}

// --- TAdvancedIcon ---------------------------------------------------------

void TAdvancedIcon::Assign(const TAdvancedIcon &source) {
  // Without this test the Clear below would destroy the images about to be copied.
  if (&source == this)
    return;
  FSource = source.FSource;
  FImages.Clear();
  FImages.SetCapacity(source.Images().Count());
  for (std::uint16_t i = 0; i < source.Images().Count(); ++i)
    FImages.Add(TIconImage::CreateCopy(*source.Images().Get(i)));
}

void TAdvancedIcon::TakeImages(TAdvancedIcon &source) {
  if (&source == this)
    return;
  FSource = source.FSource;
  FImages.Clear();
  TIconImageList &from = source.Images();
  FImages.SetCapacity(from.Count());
  for (std::uint16_t i = 0; i < from.Count(); ++i) {
    // Emptying the slot in place keeps the indexes of the rest valid during the walk; the null
    // slots go with from.Clear() at the end.
    std::unique_ptr<TIconImage> image(std::exchange(from.FItems[i], nullptr));
    // What a copy would get: sizes from the header, BytesInRes bytes held.
    if (image->Data.size() < image->BytesInRes)
      image = TIconImage::CreateCopy(*image);
    else if (image->HasData())
      image->ReadSize();
    FImages.Add(std::move(image));
  }
  from.Clear();
}

bool TAdvancedIcon::ReadHeader(TStream &stream, std::uint16_t &count) {
  std::array<std::uint8_t, TIconDir::kSize> raw{};
  stream.ReadBuffer(raw.data(), raw.size());
  auto dir = TIconDir::Decode(raw);
  if (dir.Reserved != 0 || dir.ResType != kIcoType)
    return false;
  count = dir.Count;
  // Reserve no more slots than entries the remaining bytes can hold, so a
  // header claiming 65535 images in a few bytes costs nothing.
  const std::uint64_t fit = stream.Remaining() / TGroupIconDirEntry::kSize;
  // Group entries take 14 bytes and .ico entries 16, so dividing by the smaller never reserves too
  // few for either: 140 bytes left give at most 10 slots. The caller still gets the full claimed
  // count.
  FImages.SetCapacity(static_cast<std::uint16_t>(std::min<std::uint64_t>(dir.Count, fit)));
  return true;
}

bool TAdvancedIcon::LoadFromStream(TStream &stream) {
  FImages.Clear();
  std::uint16_t count = 0;
  if (!ReadHeader(stream, count))
    return false;
  // One budget serves all entries, so their sum is limited, not each alone: a 1000-byte stream
  // allows 33554432 + 4000 bytes, overhead included. An entry that throws leaves the images before
  // it in the list.
  TByteBudget budget(stream.Size());
  for (std::uint32_t i = 0; i < count; ++i)
    FImages.Add(std::make_unique<TFileIconImage>(stream, &budget));
  return true;
}

bool TAdvancedIcon::LoadFromFile(const std::string &fileName) {
  // Cleared before opening, so an open that throws leaves no images of an earlier file behind.
  FImages.Clear();
  return LoadFromFile(TMappedFile::Open(fileName));
}

bool TAdvancedIcon::LoadFromFile(const std::shared_ptr<const TMappedFile> &file) {
  FImages.Clear();
  FSource = {file->FileName(), std::nullopt, std::nullopt};
  TSpanStream stream(file->Bytes(), file);
  const bool loaded = LoadFromStream(stream);
  // Runs whatever the load returned, so a refused header is reported only after this check too.
  file->CheckIntact();
  return loaded;
}

// Nothing is cleared here, so several groups can be gathered into one icon. The stream supplies
// the entries and instance the image data; FSource is left for the caller to set.
bool TAdvancedIcon::LoadFromResource(const TResourceModule &instance, const TResName &resName,
                                     TByteBudget *budget) {
  TResourceStream stream(instance, resName, TResName(RT_GROUP_ICON));
  std::uint16_t count = 0;
  if (!ReadHeader(stream, count))
    return false;
  for (std::uint32_t i = 0; i < count; ++i)
    FImages.Add(std::make_unique<TResourceIconImage>(stream, instance, budget));
  return true;
}

std::vector<std::uint8_t> TAdvancedIcon::Directory() const {
  const std::uint16_t n = FImages.Count();
  std::vector<std::uint8_t> dir(TIconDir::kSize + std::size_t{TIconDirEntry::kSize} * n);
  auto head = TIconDir{0, 1, n}.Encode();
  std::copy(head.begin(), head.end(), dir.begin());
  // Data follows the directory packed in entry order, whatever the order
  // and gaps of the file read.
  auto offset = static_cast<std::uint32_t>(dir.size());
  // With two images of 1128 and 296 bytes the directory takes 6 + 2 * 16 = 38 bytes, so the
  // offsets are 38 and 1166. WriteData must therefore put out exactly the bytes that Bytes()
  // counts.
  for (std::uint16_t i = 0; i < n; ++i) {
    const TIconImage &image = *FImages.Get(i);
    auto raw = TIconDirEntry{image.EntryInfo(), offset}.Encode();
    std::copy(raw.begin(), raw.end(), dir.begin() + TIconDir::kSize + TIconDirEntry::kSize * i);
    offset += static_cast<std::uint32_t>(image.Bytes().size());
  }
  return dir;
}

void TAdvancedIcon::SaveToStream(TByteSink &sink) const {
  if (FImages.Count() == 0)
    return;
  // Kept in a local that outlives Flush, for sinks that gather the pieces into one write.
  const auto dir = Directory();
  sink.Write(dir);
  for (std::uint16_t i = 0; i < FImages.Count(); ++i)
    FImages.Get(i)->WriteData(sink);
  sink.Flush();
}

void TAdvancedIcon::SaveToFile(const std::string &fileName) const {
  if (FImages.Count() == 0)
    return;
  TSaveFile file(fileName);
  SaveToStream(file);
  // Reached only when every write succeeded; an exception in SaveToStream skips it.
  file.Commit();
}

void TAdvancedIcon::SaveToFile(TSaveFolder &folder, const std::string &name) const {
  if (FImages.Count() == 0)
    return;
  auto file = std::make_unique<TSaveFile>(folder, name);
  SaveToStream(*file);
  folder.Commit(std::move(file));
}

} // namespace tn
