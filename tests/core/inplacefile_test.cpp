// Writing a file in place, as a thumbnail service needs it: the file under
// the name keeps its inode and the descriptor a client holds sees the bytes;
// a failure leaves a made file removed and an existing one empty.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <thread>

#include "io/exceptions.h"
#include "io/inplacefile.h"
#include "io/scopeguard.h"
#include "support/testsupport.h"

namespace tn {
namespace {

using namespace tn::test;
using ::testing::StrEq;
using ::testing::ThrowsMessage;
namespace fs = std::filesystem;

Bytes bytesOf(const std::string &s) { return Bytes(s.begin(), s.end()); }

// A PNG-sized run of bytes whose first ones differ from the rest.
Bytes sample(std::size_t n = 5000) {
  Bytes b(n);
  for (std::size_t i = 0; i < n; ++i)
    b[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return b;
}

ino_t inodeOf(const std::string &path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

TEST(WriteFileInPlace, TheDescriptorAClientHoldsSeesTheBytes) {
  TempDir dir;
  const std::string name = dir.file("thumb.png");
  // As a thumbnail service does: it makes the file, keeps it open and
  // reads it back through that descriptor once the thumbnailer is done.
  const int held = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(held, 0);
  const ino_t before = inodeOf(name);
  const Bytes bytes = sample();
  WriteFileInPlace(name, bytes);
  Bytes seen(bytes.size() + 1);
  EXPECT_EQ(::pread(held, seen.data(), seen.size(), 0), static_cast<ssize_t>(bytes.size()));
  seen.resize(bytes.size());
  EXPECT_EQ(seen, bytes);
  ::close(held);
  EXPECT_EQ(inodeOf(name), before);
  EXPECT_EQ(fs::status(name).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST(WriteFileInPlace, WhateverWasThereTheFileHoldsTheBytesAlone) {
  struct Case {
    const char *what;
    std::function<void(const std::string &name)> before;
    Bytes bytes;
  };
  const Case cases[] = {
      {"missing", [](const std::string &) {}, sample()},
      {"empty", [](const std::string &n) { WriteFile(n, {}); }, sample()},
      {"longer", [](const std::string &n) { WriteFile(n, sample(20000)); }, sample(100)},
      {"shorter than a signature", [](const std::string &n) { WriteFile(n, sample()); },
       bytesOf("abc")},
      {"emptied", [](const std::string &n) { WriteFile(n, sample()); }, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string name = dir.file("out.png");
    c.before(name);
    WriteFileInPlace(name, c.bytes);
    EXPECT_EQ(ReadFile(name), c.bytes);
  }
}

TEST(WriteFileInPlace, ALinkIsWrittenThroughEvenToAMissingFile) {
  TempDir dir;
  for (bool targetExists : {true, false}) {
    SCOPED_TRACE(targetExists);
    const std::string target = dir.file(targetExists ? "a.png" : "b.png");
    const std::string link = dir.file(targetExists ? "a-link.png" : "b-link.png");
    if (targetExists)
      WriteFile(target, bytesOf("old"));
    fs::create_symlink(target, link);
    WriteFileInPlace(link, sample());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(target), sample());
  }
}

TEST(WriteFileInPlace, AFailureRemovesAMadeFileAndEmptiesAnExistingOne) {
  TempDir dir;
  const std::string made = dir.file("new.png");
  const std::string existing = dir.file("old.png");
  WriteFile(existing, bytesOf("old"));
  const ino_t inode = inodeOf(existing);
  {
    // Writes past 4 KiB fail with EFBIG, as a full disk fails them.
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    const auto sigxfsz = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, before.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    ScopeGuard restore([&] {
      ::setrlimit(RLIMIT_FSIZE, &before);
      ::signal(SIGXFSZ, sigxfsz);
    });
    for (const std::string &name : {made, existing})
      EXPECT_THAT(
          [&] { WriteFileInPlace(name, sample(10000)); },
          ThrowsMessage<EFCreateError>(StrEq("Cannot create file " + name + ": File too large")));
  }
  EXPECT_FALSE(fs::exists(made));
  EXPECT_EQ(ReadFile(existing), Bytes{});
  EXPECT_EQ(inodeOf(existing), inode);
}

TEST(WriteFileInPlace, DevicesAndPipesAreWrittenThroughInOrder) {
  EXPECT_THAT(
      [] { WriteFileInPlace("/dev/full", sample()); },
      ThrowsMessage<EFCreateError>(StrEq("Cannot create file /dev/full: No space left on device")));
  TempDir dir;
  const std::string folder = dir.path().string();
  EXPECT_THAT(
      [&] { WriteFileInPlace(folder, sample()); },
      ThrowsMessage<EFCreateError>(StrEq("Cannot create file " + folder + ": Is a directory")));

  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  Bytes got;
  std::thread reader([&] { got = ReadFile(fifo); });
  const Bytes bytes = sample(200000); // more than a pipe holds
  WriteFileInPlace(fifo, bytes);
  reader.join();
  EXPECT_EQ(got, bytes);
}

} // namespace
} // namespace tn
