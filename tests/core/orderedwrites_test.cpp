// Files written into one folder on helper threads: the folder holds what one
// thread writes, every file told once in the order given, a name given
// again still won by the later file, and a failure raised at its turn.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <span>
#include <stdexcept>
#include <thread>

#include "io/exceptions.h"
#include "io/orderedwrites.h"
#include "support/testsupport.h"

using namespace tn;
using namespace tn::test;

namespace {

// Name and bytes of file i of a run; some names come again.
std::string nameOf(std::size_t i) {
  return i % 17 == 5 ? "again.bin" : "f" + std::to_string(i) + ".bin";
}
Bytes bytesOf(std::size_t i) {
  Bytes b(100 + (i * 37) % 5000);
  for (std::size_t k = 0; k < b.size(); ++k)
    b[k] = static_cast<std::uint8_t>(i * 7 + k);
  return b;
}

std::map<std::string, Bytes> folderContents(const std::filesystem::path &dir) {
  std::map<std::string, Bytes> files;
  for (const auto &entry : std::filesystem::directory_iterator(dir))
    files[entry.path().filename().string()] = ReadFile(entry.path().string());
  return files;
}

// Writes count files through helpers; returns the order they were told in.
std::vector<std::size_t> writeRun(const std::string &dir, unsigned helpers, std::size_t count) {
  std::filesystem::create_directories(dir);
  TSaveFolder folder(dir);
  std::vector<std::size_t> told;
  TOrderedWrites writes(folder, helpers);
  for (std::size_t i = 0; i < count; ++i) {
    const Bytes bytes = bytesOf(i);
    if (i % 11 == 3) { // a turn without a file
      writes.Save({}, {}, [&told, i] { told.push_back(i); });
      continue;
    }
    writes.Save(
        nameOf(i),
        [bytes, i](TByteSink &sink) {
          // Uneven, so helpers finish out of order.
          std::this_thread::sleep_for(std::chrono::microseconds((i * 53) % 400));
          sink.Write(bytes);
        },
        [&told, i] { told.push_back(i); });
  }
  writes.Finish();
  folder.Sync();
  return told;
}

} // namespace

TEST(OrderedWrites, HelpersWriteWhatOneThreadWritesToldInOrder) {
  TempDir dir;
  constexpr std::size_t kFiles = 300;
  const auto alone = writeRun(dir.file("alone"), 0, kFiles);
  for (unsigned helpers : {1u, 3u, 4u}) {
    const std::string out = dir.file("h" + std::to_string(helpers));
    const auto told = writeRun(out, helpers, kFiles);
    EXPECT_EQ(told, alone) << helpers;
    EXPECT_EQ(folderContents(out), folderContents(dir.file("alone"))) << helpers;
  }
  // The name given again holds the last file given under it.
  std::size_t last = 0;
  for (std::size_t i = 0; i < kFiles; ++i)
    if (nameOf(i) == "again.bin" && i % 11 != 3)
      last = i;
  EXPECT_EQ(ReadFile(dir.file("h4/again.bin")), bytesOf(last));
  ASSERT_EQ(alone.size(), kFiles);
}

TEST(OrderedWrites, ReplacedFilesGetTheNewBytes) {
  TempDir dir;
  writeRun(dir.file("out"), 3, 60);
  // Every file is there already: now each one replaces one.
  const auto before = folderContents(dir.file("out"));
  writeRun(dir.file("out"), 3, 60);
  EXPECT_EQ(folderContents(dir.file("out")), before);
}

TEST(OrderedWrites, AFailureIsRaisedAtItsTurnAndNothingAfterItIsTold) {
  for (unsigned helpers : {0u, 3u}) {
    TempDir dir;
    TSaveFolder folder(dir.path().string());
    std::vector<std::size_t> told;
    TOrderedWrites writes(folder, helpers);
    auto run = [&] {
      for (std::size_t i = 0; i < 200; ++i)
        writes.Save(
            nameOf(i),
            [i](TByteSink &sink) {
              if (i == 40)
                throw std::runtime_error("file 40");
              sink.Write(
                  std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t *>("x"), 1));
            },
            [&told, i] { told.push_back(i); });
      writes.Finish();
    };
    try {
      run();
      ADD_FAILURE() << "no failure raised, helpers " << helpers;
    } catch (const std::runtime_error &e) {
      EXPECT_STREQ(e.what(), "file 40");
    }
    ASSERT_EQ(told.size(), 40u) << helpers;
    for (std::size_t i = 0; i < told.size(); ++i)
      EXPECT_EQ(told[i], i);
    // Nothing given after the failure was started once it was seen: at
    // most the ones already under way appear.
    std::size_t present = 0;
    for (std::size_t i = 41; i < 200; ++i)
      present += std::filesystem::exists(dir.file(nameOf(i))) ? 1 : 0;
    EXPECT_LT(present, 159u) << helpers;
  }
}

TEST(OrderedWrites, AFolderThatCannotBeWrittenFailsWithTheFilesName) {
  TempDir dir;
  TSaveFolder folder(dir.file("missing"));
  TOrderedWrites writes(folder, 2);
  try {
    for (std::size_t i = 0; i < 10; ++i)
      writes.Save(nameOf(i), [](TByteSink &) {});
    writes.Finish();
    ADD_FAILURE() << "no failure raised";
  } catch (const EFCreateError &e) {
    EXPECT_NE(std::string(e.what()).find("f0.bin"), std::string::npos) << e.what();
  }
}

TEST(OrderedWrites, HelpersAreFewAndNoneForOneFile) {
  EXPECT_EQ(TOrderedWrites::Helpers(0), 0u);
  EXPECT_EQ(TOrderedWrites::Helpers(1), 0u);
  EXPECT_LE(TOrderedWrites::Helpers(1000), 6u);
  EXPECT_LE(TOrderedWrites::Helpers(2), 1u);
}

TEST(OrderedWrites, FilesOfSeveralFoldersEachGoIntoTheirOwn) {
  // One set of helpers for a folder and one inside it, names alike in both:
  // each file lands in the folder it was given for, told in order.
  for (unsigned helpers : {0u, 3u}) {
    TempDir dir;
    TSaveFolder top(dir.path().string());
    TSaveFolder sub(top, "sub");
    std::vector<std::size_t> told;
    {
      TOrderedWrites writes(helpers);
      for (std::size_t i = 0; i < 120; ++i) {
        const Bytes bytes = bytesOf(i);
        writes.Save(
            i % 3 == 0 ? sub : top, nameOf(i / 2), [bytes](TByteSink &sink) { sink.Write(bytes); },
            [&told, i] { told.push_back(i); });
        if (i % 10 == 9)
          writes.Save({}, {}, [&told] { told.push_back(1000); });
      }
      writes.Finish();
    }
    top.Sync();
    sub.Sync();
    ASSERT_EQ(told.size(), 132u) << helpers;
    for (std::size_t i = 0, k = 0; i < 120; ++i, ++k) {
      EXPECT_EQ(told[k], i) << helpers;
      if (i % 10 == 9) {
        EXPECT_EQ(told[++k], 1000u) << helpers;
      }
    }
    // The later file of a name in a folder wins there; the other folder's
    // file of that name is its own.
    for (std::size_t i = 0; i < 120; ++i) {
      std::size_t last = i;
      for (std::size_t j = i + 1; j < 120; ++j)
        if (nameOf(j / 2) == nameOf(i / 2) && (j % 3 == 0) == (i % 3 == 0))
          last = j;
      const std::string path = (i % 3 == 0 ? dir.file("sub/") : dir.file("")) + nameOf(i / 2);
      EXPECT_EQ(ReadFile(path), bytesOf(last)) << path << ", " << helpers;
    }
  }
}
