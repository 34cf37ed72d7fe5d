// A mapped file gives back the pages of bytes copied out of it: they leave
// the process's memory, and read again they are what the file holds; it
// tells of changes when the kernel's watches are gone.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "io/exceptions.h"
#include "io/mappedfile.h"
#include "support/testsupport.h"

using namespace tn;
using namespace tn::test;

namespace {

// The resident kilobytes of the mapping that starts at address.
long residentKb(const void *address) {
  std::ostringstream start;
  start << std::hex << reinterpret_cast<std::uintptr_t>(address) << "-";
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    if (line.find('-') != std::string::npos && line.find(' ') > line.find('-'))
      inside = line.rfind(start.str(), 0) == 0;
    if (inside && line.rfind("Rss:", 0) == 0)
      return std::stol(line.substr(4));
  }
  return -1;
}

} // namespace

TEST(MappedFile, PagesCopiedOutAreGivenBackAndReadAgainFromTheFile) {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  TempDir dir;
  Bytes content(8 * page + 100);
  for (std::size_t i = 0; i < content.size(); ++i)
    content[i] = static_cast<std::uint8_t>(i * 7 + i / page);
  WriteFile(dir.file("f.bin"), content);
  const TMappedFile file(dir.file("f.bin"));
  const auto bytes = file.Bytes();
  ASSERT_EQ(bytes.size(), content.size());
  std::uint64_t sum = 0;
  for (std::uint8_t b : bytes)
    sum += b;
  const long before = residentKb(bytes.data());
  ASSERT_GE(before, static_cast<long>(9 * page / 1024)) << "is smaps read right?";

  // From inside page 1 to inside page 5: pages 2 to 4 go; so does the tail
  // from page 7 on, the file's last page included.
  file.ForgetPages(bytes.subspan(page + 10, 4 * page));
  file.ForgetPages(bytes.subspan(7 * page - 1));
  EXPECT_EQ(residentKb(bytes.data()), before - static_cast<long>(5 * page / 1024));
  // Bytes that are not the mapping's are left alone.
  file.ForgetPages(std::span<const std::uint8_t>(content));

  std::uint64_t again = 0;
  for (std::uint8_t b : bytes)
    again += b;
  EXPECT_EQ(again, sum);
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), content.begin(), content.end()));
}

// A process that ends right after its last check stops the kernel's
// watches first; files still held are then looked at by their status, so
// a change made after that is caught all the same.
TEST(MappedFile, ChangesAfterTheWatchesStopAreSeenByTheFilesStatus) {
  struct Case {
    const char *name;
    void (*change)(const std::string &path, const Bytes &content);
  };
  const Case cases[] = {
      {"cut short",
       [](const std::string &path, const Bytes &content) {
         ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(content.size() / 2)), 0);
       }},
      {"written over with the same size at another time",
       [](const std::string &path, const Bytes &content) {
         Bytes other(content.size(), 0x5A);
         WriteFile(path, other);
         const timespec times[2] = {{946684800, 0}, {946684800, 0}}; // 2000-01-01
         ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
       }},
  };
  // The cheap check looks at the status of unwatched files only: with the
  // watches gone, that is every file.
  const std::pair<const char *, void (*)()> checks[] = {
      {"the check of each piece written", CheckMappedFilesIntact},
      {"the check before the end is told", CheckMappedFilesUnchanged}};
  for (const Case &c : cases) {
    for (const auto &[checkName, check] : checks) {
      TempDir dir;
      const std::string path = dir.file("f.bin");
      const Bytes content(3 * 4096 + 17, 0xA5);
      WriteFile(path, content);
      const TMappedFile file(path);
      ASSERT_EQ(file.Bytes().size(), content.size()) << c.name;
      StopWatchingMappedFiles();
      EXPECT_NO_THROW(check()) << c.name << ", " << checkName << ": nothing changed yet";
      c.change(path, content);
      try {
        check();
        ADD_FAILURE() << c.name << ", " << checkName << ": the change went unseen";
      } catch (const ELoadError &e) {
        EXPECT_EQ(e.FileName(), path) << c.name << ", " << checkName;
      }
      EXPECT_TRUE(file.Damaged()) << c.name << ", " << checkName;
    }
  }
}
