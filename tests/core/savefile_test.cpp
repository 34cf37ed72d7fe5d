// Saving files: what appears, when, under which name, and what is left
// when a save fails or is killed.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "io/exceptions.h"
#include "io/orderedwrites.h"
#include "io/savefile.h"
#include "io/tempnames.h"
#include "support/testsupport.h"

namespace tn {
namespace {

using namespace tn::test;
namespace fs = std::filesystem;

// Comparing the full set of names, and not just looking for one file, is how the tests notice a
// temporary left behind.
std::set<std::string> entries(const fs::path &dir) {
  std::set<std::string> names;
  for (const auto &e : fs::directory_iterator(dir))
    names.insert(e.path().filename().string());
  return names;
}

Bytes bytesOf(const std::string &s) { return Bytes(s.begin(), s.end()); }

struct stat statOf(const std::string &path) {
  // The link itself is examined, not what it points to, so a test can tell whether a link was
  // replaced by a regular file. If the call fails, the zeroed structure is returned and the test
  // is marked as failed.
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

mode_t currentUmask() {
  // The mask can only be read by setting another, so it is put back at once. It belongs to the
  // whole process, and a file created by another thread in between would get the wrong mode.
  const mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

// A save takes three steps: open, write, commit. If one of them throws, the object is destroyed
// without a finished commit, which is the abandoned save that several tests look at.
void save(const std::string &path, const std::string &text) {
  TSaveFile f(path);
  f.Write(std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()));
  f.Commit();
}

// The same steps with the target given as a name within a folder object. The tests run both ways
// because the folder form treats links differently.
void saveIn(const TSaveFolder &folder, const std::string &name, const std::string &text) {
  TSaveFile f(folder, name);
  f.Write(std::span(reinterpret_cast<const std::uint8_t *>(text.data()), text.size()));
  f.Commit();
}

// What a save raised, or "" when it went through.
std::string errorOf(const std::function<void()> &step) {
  // Only a create error is turned into text. Anything else passes on and fails the test, or ends
  // the child with status 98.
  try {
    step();
  } catch (const EFCreateError &e) {
    return e.what();
  }
  return "";
}

// Runs body in a child process; its exit status and what it wrote to out.
struct ChildResult {
  int status = -1;
  std::string out;
  bool Exited(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }
  bool Killed(int sig) const { return WIFSIGNALED(status) && WTERMSIG(status) == sig; }
};
// Signals, resource limits and user changes would affect the whole test process, so they are tried
// in a fork. The body reports through a pipe, since a failed expectation in the child would not
// reach the parent.
ChildResult inChild(const std::function<int(int out)> &body) {
  int fds[2];
  EXPECT_EQ(::pipe(fds), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    int code = 99;
    try {
      code = body(fds[1]);
    } catch (const std::exception &e) {
      [[maybe_unused]] auto n = ::write(fds[1], e.what(), std::strlen(e.what()));
      // The text of the exception goes through the pipe, so the parent can print it next to the
      // unexpected status. Leaving through _exit then skips destructors of static objects and
      // buffers copied from the parent.
      code = 98;
    }
    ::_exit(code);
  }
  ::close(fds[1]);
  ChildResult r;
  char buf[512];
  ssize_t n;
  // The pipe is read to its end before waiting. The other way round, a child with more output than
  // the pipe holds would block for good. The end is only seen because the parent has closed its
  // own writing side.
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
    r.out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  ::waitpid(pid, &r.status, 0);
  return r;
}

// Both ways a temporary is made: unnamed, and named as on file systems
// without unnamed files.
class SaveFile : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override { SetUnnamedFilesAllowed(GetParam()); }
  // The switch is process-wide, so it is put back for the tests that follow.
  void TearDown() override { SetUnnamedFilesAllowed(true); }
};
INSTANTIATE_TEST_SUITE_P(Temporaries, SaveFile, ::testing::Values(true, false),
                         [](const auto &param) { return param.param ? "Unnamed" : "Named"; });

TEST_P(SaveFile, ANewFileAppearsWholeOnlyAtCommit) {
  TempDir dir;
  const std::string path = dir.file("new.ico");
  {
    TSaveFile f(path);
    const Bytes abc = bytesOf("abc");
    f.Write(abc);
    f.Flush();
    EXPECT_FALSE(fs::exists(path));
    // With named temporaries a second name is expected in the folder at this point, so only the
    // unnamed kind can be required to show nothing.
    if (GetParam()) {
      EXPECT_TRUE(entries(dir.path()).empty()); // nothing, not even a temporary
    }
  }
  EXPECT_TRUE(entries(dir.path()).empty()) << "an abandoned save left something behind";
  save(path, "abc");
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"new.ico"});
  EXPECT_EQ(ReadFile(path), bytesOf("abc"));
  // A new file gets the usual mode, for example 0644 under a mask of 022, and not the narrower one
  // that temporaries often have.
  EXPECT_EQ(statOf(path).st_mode & 07777, 0666 & ~currentUmask());
}

TEST_P(SaveFile, AReplacedFileStaysAsItWasUntilCommitAndKeepsItsMode) {
  TempDir dir;
  const std::string path = dir.file("old.ico");
  WriteFile(path, bytesOf("old"));
  ::chmod(path.c_str(), 0640);
  // The inode number identifies the file itself. A different number after the save means that
  // another file took over the name, and an equal one that the old file was overwritten.
  const ino_t before = statOf(path).st_ino;
  {
    TSaveFile f(path);
    const Bytes text = bytesOf("new bytes");
    f.Write(text);
    f.Flush();
    // Even flushed data stays out of sight under the target's name. Leaving the scope without a
    // commit then has to drop it.
    EXPECT_EQ(ReadFile(path), bytesOf("old"));
  }
  EXPECT_EQ(ReadFile(path), bytesOf("old"));
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"old.ico"});
  save(path, "new bytes");
  EXPECT_EQ(ReadFile(path), bytesOf("new bytes"));
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"old.ico"});
  EXPECT_EQ(statOf(path).st_mode & 07777, 0640u);
  EXPECT_NE(statOf(path).st_ino, before) << "replaced in place, not through a temporary";
}

// A name of 255 bytes leaves no room for anything added to it, so the temporary beside it needs a
// shortened name. Each name is saved twice per way, first as a new file and then as a replacement,
// because the two can take different paths.
TEST_P(SaveFile, EveryLegalNameSavesAlsoNearTheLimit) {
  TempDir dir;
  fs::create_directory(dir.path() / "f");
  const TSaveFolder folder(dir.file("f"));
  std::string utf8; // two-byte letters up to 254 bytes, then one more byte
  // This gives 127 letters of two bytes, and the x makes it 255. Cutting such a name at an
  // arbitrary byte could split a letter.
  while (utf8.size() < 254)
    utf8 += "\xC3\xA9";
  utf8 += "x";
  for (const std::string &name : {std::string("a"), std::string(244, 'n'), std::string(245, 'n'),
                                  std::string(250, 'n'), std::string(255, 'n'), utf8}) {
    SCOPED_TRACE(name.size());
    const std::string path = dir.file(name);
    EXPECT_EQ(errorOf([&] { save(path, "first"); }), "");
    EXPECT_EQ(errorOf([&] { save(path, "second"); }), ""); // through a named temporary
    EXPECT_EQ(ReadFile(path), bytesOf("second"));
    EXPECT_EQ(errorOf([&] { saveIn(folder, name, "first"); }), "");
    EXPECT_EQ(errorOf([&] { saveIn(folder, name, "second"); }), "");
    EXPECT_EQ(ReadFile(dir.path() / "f" / name), bytesOf("second"));
    fs::remove(path);
    fs::remove(dir.path() / "f" / name);
  }
  EXPECT_TRUE(entries(dir.path()) == std::set<std::string>{"f"});
  EXPECT_TRUE(entries(dir.path() / "f").empty());
  // One byte past the limit is the file system's refusal, with its reason.
  EXPECT_EQ(errorOf([&] { save(dir.file(std::string(256, 'n')), "x"); }),
            "Cannot create file " + dir.file(std::string(256, 'n')) + ": File name too long");
}

TEST_P(SaveFile, AFolderReplacesWhatSitsUnderItsNamesAndNeverWritesThroughIt) {
  TempDir dir;
  fs::create_directory(dir.path() / "out");
  WriteFile(dir.file("outside.ico"), bytesOf("outside"));
  fs::create_symlink(dir.path() / "outside.ico", dir.path() / "out" / "link.ico");
  fs::create_symlink(dir.path() / "missing.ico", dir.path() / "out" / "dangling.ico");
  // Opening a pipe for writing waits for a reader, and there is none here. A save that wrote into
  // it would hang, so it has to be replaced by name.
  ASSERT_EQ(::mkfifo(dir.file("out/pipe.ico").c_str(), 0600), 0);
  fs::create_directory(dir.path() / "out" / "folder.ico");
  const TSaveFolder folder(dir.file("out"));
  for (const char *name : {"link.ico", "dangling.ico", "pipe.ico"}) {
    // The name serves as the content too, which shows that each file received its own bytes.
    saveIn(folder, name, name);
    const std::string path = dir.file("out/") + name;
    EXPECT_TRUE(S_ISREG(statOf(path).st_mode)) << name;
    EXPECT_EQ(ReadFile(path), bytesOf(name));
  }
  // If the links had been followed, this file would hold new text and missing.ico would have been
  // created.
  EXPECT_EQ(ReadFile(dir.file("outside.ico")), bytesOf("outside"));
  EXPECT_FALSE(fs::exists(dir.path() / "missing.ico"));
  // A folder is the one thing among these that a file cannot replace. The save fails and the
  // folder stays.
  EXPECT_EQ(errorOf([&] { saveIn(folder, "folder.ico", "x"); }),
            "Cannot create file " + dir.file("out") + "/folder.ico: Is a directory");
  EXPECT_EQ(entries(dir.path() / "out"),
            (std::set<std::string>{"link.ico", "dangling.ico", "pipe.ico", "folder.ico"}));
}

TEST_P(SaveFile, ANameTakenWhileTheFileIsWrittenIsReplacedAsAnExistingOne) {
  TempDir dir;
  fs::create_directory(dir.path() / "out");
  const TSaveFolder folder(dir.file("out"));
  for (bool inFolder : {false, true}) {
    const std::string path = dir.file("out/late.ico");
    // The second round must start with the name free again, as the first has left a file there.
    fs::remove(path);
    auto f = inFolder ? std::make_unique<TSaveFile>(folder, "late.ico")
                      : std::make_unique<TSaveFile>(path);
    // The file appears after the save was opened and before its commit, so a check made only at
    // the start would miss it. Its mode of 0604 must be carried over, which shows that the target
    // is looked at again at the end.
    WriteFile(path, bytesOf("someone else's"));
    ::chmod(path.c_str(), 0604);
    const Bytes ours = bytesOf("ours");
    f->Write(ours);
    f->Commit();
    EXPECT_EQ(ReadFile(path), bytesOf("ours")) << inFolder;
    EXPECT_EQ(statOf(path).st_mode & 07777, 0604u) << inFolder;
    EXPECT_EQ(entries(dir.path() / "out"), std::set<std::string>{"late.ico"});
  }
}

TEST_P(SaveFile, AFailedWriteLeavesTheTargetAsItWasAndNothingBeside) {
  TempDir dir;
  const std::string oldFile = dir.file("old.ico");
  WriteFile(oldFile, bytesOf("old"));
  // This is twice the limit set in the child, so the write cannot succeed in full whether it goes
  // out in pieces or at once.
  const std::string big(8192, 'b');
  // Writes past 4 KiB fail with EFBIG: a full disk without filling one.
  auto r = inChild([&](int out) {
    ::signal(SIGXFSZ, SIG_IGN);
    // Setting the hard limit too cannot be undone by an ordinary user, one more reason for a
    // child. SIGXFSZ has to be ignored first, as it would otherwise end the child before the write
    // could return an error. The limit holds for files, so the report can still go through the
    // pipe.
    const rlimit limit{4096, 4096};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::string errors = errorOf([&] { save(dir.file("new.ico"), big); }) + "\n";
    errors += errorOf([&] { save(oldFile, big); }) + "\n";
    [[maybe_unused]] auto n = ::write(out, errors.data(), errors.size());
    return 0;
  });
  EXPECT_TRUE(r.Exited(0)) << r.out;
  EXPECT_EQ(r.out, "Cannot create file " + dir.file("new.ico") +
                       ": File too large\nCannot create file " + oldFile + ": File too large\n");
  // The failed replacement must leave the old content whole, not cut short.
  EXPECT_EQ(ReadFile(oldFile), bytesOf("old"));
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"old.ico"});
}

TEST_P(SaveFile, ATerminatingSignalRemovesTheTemporary) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    TempDir dir;
    fs::create_directory(dir.path() / "out");
    WriteFile(dir.file("out/a.ico"), bytesOf("old"));
    for (bool inFolder : {false, true}) {
      auto r = inChild([&](int) {
        const TSaveFolder folder(dir.file("out"));
        auto f = inFolder ? std::make_unique<TSaveFile>(folder, "a.ico")
                          : std::make_unique<TSaveFile>(dir.file("out/a.ico"));
        const Bytes text = bytesOf("new");
        f->Write(text);
        // The flush ensures that there is written data in the temporary when the signal arrives.
        f->Flush();
        ::raise(sig);
        return 0;
      });
      // The child has to die from the signal itself and not exit with a status, so that a shell or
      // parent can see what ended it. Cleaning up must therefore not swallow the signal.
      EXPECT_TRUE(r.Killed(sig)) << r.status << " " << r.out;
      EXPECT_EQ(entries(dir.path() / "out"), std::set<std::string>{"a.ico"});
      EXPECT_EQ(ReadFile(dir.file("out/a.ico")), bytesOf("old"));
    }
  }
}

TEST(SaveFileSignals, EverySaveFreesItsSlotSoASignalLongAfterStillRemovesTheTemporary) {
  // Named temporaries take a slot each; more saves than slots, one after
  // the other, leave the last one its slot as well.
  TempDir dir;
  auto r = inChild([&](int) {
    SetUnnamedFilesAllowed(false);
    // If a finished save kept its slot, the slots would run out halfway through this loop, and the
    // temporary opened afterwards could no longer be found by the signal handler.
    for (int i = 0; i < 2 * kTempSlots + 1; ++i)
      save(dir.file("a.ico"), "save " + std::to_string(i));
    TSaveFile f(dir.file("a.ico"));
    const Bytes text = bytesOf("interrupted");
    f.Write(text);
    f.Flush();
    ::raise(SIGTERM);
    return 0;
  });
  EXPECT_TRUE(r.Killed(SIGTERM)) << r.status << " " << r.out;
  EXPECT_EQ(entries(dir.path()), std::set<std::string>{"a.ico"});
  // The loop counts from 0 up to and including twice the number of slots, so the last completed
  // save carries that number. The interrupted one must not show.
  EXPECT_EQ(ReadFile(dir.file("a.ico")), bytesOf("save " + std::to_string(2 * kTempSlots)));
}

TEST(SaveFileLeftovers, TheNextSaveIntoAFolderRemovesTemporariesNoSaveHolds) {
  TempDir dir;
  // The second argument is the greatest length the name may have. The 300-letter name in the list
  // below relies on it to be cut to 255 bytes or fewer.
  const std::string left = TempName("a.ico", 255);
  ASSERT_TRUE(IsTempName(left)) << left;
  struct Entry {
    std::string name;
    bool stays;
  };
  std::vector<Entry> made = {
      {left, false},
      {TempName(std::string(300, 'n'), 255), false}, // cut to fit
      {"held" + left, true},                         // locked: a save under way
      {"c.ico.tmp-ABCDEF", true},                    // some other program's
      {"d.ico.tessellon-ABCDE", true},               // not our pattern
      {"e.ico.tessellon-ABC_EF", true},
      {"f.ico.tessellon-ABCDEF.bak", true},
  };
  for (const auto &e : made)
    WriteFile(dir.file(e.name), bytesOf("left over"));
  // Both carry names that match the pattern of a temporary, so what protects them is their kind:
  // only regular files may be removed.
  fs::create_directory(dir.path() / ("g" + left));          // a folder
  fs::create_symlink(dir.file(left), dir.file("h" + left)); // a link
  // The descriptor stays open until the end of the test because closing it gives up the lock.
  // Without the lock this file would count as left over.
  const int held = ::open(dir.file("held" + left).c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_TRUE(LockTemp(held));
  std::set<std::string> stay = {"g" + left, "h" + left, "out.ico"};
  for (const auto &e : made)
    if (e.stays)
      stay.insert(e.name);
  for (bool inFolder : {false, true}) {
    SCOPED_TRACE(inFolder);
    // The first round has removed these files, so they are put back for the second way of saving.
    for (const auto &e : made)
      if (!e.stays)
        WriteFile(dir.file(e.name), bytesOf("left over"));
    if (inFolder) {
      const TSaveFolder folder(dir.path().string());
      saveIn(folder, "out.ico", "new");
    } else {
      save(dir.file("out.ico"), "new");
    }
    // The new file is in the set as well, so this checks both that the save worked and that
    // nothing it should leave alone is gone.
    EXPECT_EQ(entries(dir.path()), stay);
  }
  ::close(held);
}

TEST(SaveFileLeftovers, WithoutUnnamedFilesAFolderKeepsOneTemporaryAtMost) {
  // Replacements wait for their flush in batches; a named temporary would
  // wait with its name, so it is put in place at once.
  TempDir dir;
  SetUnnamedFilesAllowed(false);
  TSaveFolder folder(dir.path().string());
  std::set<std::string> targets;
  for (int i = 0; i < 5; ++i) {
    const std::string name = std::to_string(i) + ".ico";
    // The files exist beforehand, so each save below is a replacement, the kind that could
    // otherwise be held back for a batch.
    WriteFile(dir.file(name), bytesOf("old"));
    targets.insert(name);
  }
  for (const auto &name : targets) {
    auto f = std::make_unique<TSaveFile>(folder, name);
    const Bytes text = bytesOf("new " + name);
    f->Write(text);
    f->Flush();
    // Five targets and one temporary make six names. A temporary still waiting from an earlier
    // round would make it seven.
    EXPECT_EQ(entries(dir.path()).size(), targets.size() + 1) << "its temporary, and no other";
    // The folder takes over the file object here. The check right after it shows that the name was
    // put in place during this call and not at a later flush.
    folder.Commit(std::move(f));
    EXPECT_EQ(entries(dir.path()), targets);
    EXPECT_EQ(ReadFile(dir.file(name)), bytesOf("new " + name));
  }
  SetUnnamedFilesAllowed(true);
}

// The most temporaries seen in dir at once, each time a file to be saved
// is opened: as long as the object lives.
class TemporariesSeen final {
public:
  explicit TemporariesSeen(const fs::path &dir) {
    // The hook holds a pointer to this object, so it must be gone before the object is, which the
    // destructor sees to. For the same reason the class cannot be copied. The path is copied into
    // the hook.
    TSaveFile::SetOpenedHook([this, dir](const std::string &) {
      int now = 0;
      for (const auto &e : fs::directory_iterator(dir))
        now += IsTempName(e.path().filename().string());
      int most = FMost.load();
      // The hook may run on several threads at once. When the exchange fails, most is loaded with
      // the value another thread has just stored, and the loop goes on only while this count is
      // still higher.
      while (now > most && !FMost.compare_exchange_weak(most, now)) {
      }
      // Long enough for any other thread to make its own meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    });
  }
  ~TemporariesSeen() { TSaveFile::SetOpenedHook({}); }
  TemporariesSeen(const TemporariesSeen &) = delete;
  TemporariesSeen &operator=(const TemporariesSeen &) = delete;
  int Most() const { return FMost.load(); }

private:
  std::atomic<int> FMost{0};
};

TEST(SaveFileLeftovers, WithoutUnnamedFilesThreadsHoldOneTemporaryAtATime) {
  // Four threads saving at once, and a folder's helpers: the temporaries
  // they write are named one after the other.
  TempDir dir;
  SetUnnamedFilesAllowed(false);
  {
    const TemporariesSeen seen(dir.path());
    std::vector<std::thread> threads;
    // The number t is captured by value, since the loop changes it while the threads run. It is
    // part of each file name, so no two threads save to the same file.
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([&, t] {
        for (int i = 0; i < 5; ++i)
          save(dir.file(std::to_string(t) + "-" + std::to_string(i) + ".ico"), "new");
      });
    // All threads must have ended before the result is read and the hook is removed.
    for (auto &thread : threads)
      thread.join();
    EXPECT_EQ(seen.Most(), 1);
  }
  fs::create_directory(dir.path() / "f");
  {
    TSaveFolder folder(dir.file("f"));
    EXPECT_TRUE(folder.NamedTemporaries());
    // There is one hook for the whole class, so the first observer's scope has to close before
    // this one is made.
    const TemporariesSeen seen(dir.path() / "f");
    // The helpers may prepare files side by side, yet with named temporaries just one may exist at
    // a time. The 20 callbacks must also arrive in the order of the Save calls, whichever helper
    // finishes first.
    TOrderedWrites writes(folder, 3);
    std::vector<int> told;
    for (int i = 0; i < 20; ++i)
      writes.Save(
          std::to_string(i) + ".ico",
          [](TByteSink &sink) {
            static const Bytes text = bytesOf("new");
            sink.Write(text);
          },
          [&told, i] { told.push_back(i); });
    // Finish comes before the folder is synced and before told is read, so that no write or
    // callback is still outstanding.
    writes.Finish();
    folder.Sync();
    EXPECT_EQ(seen.Most(), 1);
    EXPECT_EQ(told.size(), 20u);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
  }
  EXPECT_EQ(entries(dir.path() / "f").size(), 20u);
  SetUnnamedFilesAllowed(true);
  // A folder object made after the switch is back on no longer reports named temporaries.
  EXPECT_FALSE(TSaveFolder(dir.file("f")).NamedTemporaries());
}

TEST(SaveFileSignals, ASignalTheProcessIgnoresStaysIgnored) {
  TempDir dir;
  // The signal is ignored before the first save, so a handler installed without regard to the
  // earlier setting would replace that choice. The child then has to survive the signal and finish
  // its commit.
  auto r = inChild([&](int) {
    ::signal(SIGTERM, SIG_IGN);
    SetUnnamedFilesAllowed(false);
    TSaveFile f(dir.file("a.ico"));
    const Bytes text = bytesOf("new");
    f.Write(text);
    ::raise(SIGTERM);
    f.Commit();
    return 0;
  });
  EXPECT_TRUE(r.Exited(0)) << r.status << " " << r.out;
  EXPECT_EQ(ReadFile(dir.file("a.ico")), bytesOf("new"));
}

TEST_P(SaveFile, RootKeepsTheOwnerAndGroupOfAReplacedFile) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root";
  TempDir dir;
  fs::create_directory(dir.path() / "out");
  const TSaveFolder folder(dir.file("out"));
  for (bool inFolder : {false, true}) {
    const std::string path = dir.file("out/owned.ico");
    WriteFile(path, bytesOf("old"));
    ASSERT_EQ(::chown(path.c_str(), 1234, 5678), 0);
    // Changing the owner of an executable file can clear its set-user-ID bit, so the mode is set
    // after the owner. A save that restores both has to keep the same order, or 04750 would come
    // back as 0750.
    ASSERT_EQ(::chmod(path.c_str(), 04750), 0);
    if (inFolder)
      saveIn(folder, "owned.ico", "new");
    else
      save(path, "new");
    const auto st = statOf(path);
    EXPECT_EQ(st.st_uid, 1234u) << inFolder;
    EXPECT_EQ(st.st_gid, 5678u) << inFolder;
    EXPECT_EQ(st.st_mode & 07777, 04750u) << inFolder;
    EXPECT_EQ(ReadFile(path), bytesOf("new"));
  }
}

// As a user other than root: a child of the superuser that becomes nobody,
// or this process when it is no superuser.
ChildResult asUser(const std::function<int(int out)> &body) {
  return inChild([&](int out) {
    // The group goes first, because after giving up the superuser's rights the process may no
    // longer change it. Status 97 marks a failed switch and so differs from a failing body.
    if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
      return 97;
    return body(out);
  });
}

// Lets files be written in place for the scope, answering yes and keeping
// what was asked.
class InPlaceAllowed final {
public:
  InPlaceAllowed() {
    // The function keeps a pointer to this object, so it is taken away again in the destructor.
    // The object is not copyable for that reason.
    SetInPlaceWrites([this](const std::string &file, const std::string &reason) {
      FAsked += file + ": " + reason + "\n";
      return true;
    });
  }
  ~InPlaceAllowed() { SetInPlaceWrites({}); }
  InPlaceAllowed(const InPlaceAllowed &) = delete;
  InPlaceAllowed &operator=(const InPlaceAllowed &) = delete;
  const std::string &Asked() const { return FAsked; }

private:
  std::string FAsked;
};

// As another user, saves of single files and files of folder, one after
// the other (the order is the point), in place where allowed: the errors
// each raised, joined by '|', then what the user was asked.
struct UserSave {
  std::string single; // a file named; "" for one in the folder
  std::string name;   // in the folder
  std::string text;
};
ChildResult savesAsUser(bool allowed, const std::string &folderPath,
                        const std::vector<UserSave> &saves) {
  return asUser([&](int out) {
    // It has to outlive the saves, as its answer is asked for during each of them. Being made in
    // the child, it leaves the parent's setting alone.
    std::optional<InPlaceAllowed> inPlace;
    if (allowed)
      inPlace.emplace();
    // The folder is opened after the change of user, so what it can do is judged by that user's
    // rights.
    const TSaveFolder folder(folderPath);
    std::string errors;
    for (std::size_t i = 0; i < saves.size(); ++i) {
      const UserSave &s = saves[i];
      // A save that went through adds only its separator: two good saves give a single bar, and
      // the text stays aligned with the list of saves.
      errors += (i ? "|" : "") + errorOf([&] {
                  if (s.single.empty())
                    saveIn(folder, s.name, s.text);
                  else
                    save(s.single, s.text);
                });
    }
    if (inPlace)
      errors += "|" + inPlace->Asked();
    [[maybe_unused]] auto n = ::write(out, errors.data(), errors.size());
    return 0;
  });
}

TEST_P(SaveFile, WhereNoTemporaryCanBeMadeAFileIsRefusedOrWrittenInPlaceOnRequest) {
  TempDir dir;
  // The other user must be able to pass through this folder to the one under test, but needs no
  // right to write here.
  fs::permissions(dir.path(), fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
  fs::create_directory(dir.path() / "locked");
  WriteFile(dir.file("locked/mine.ico"), bytesOf("old and longer"));
  fs::create_symlink(dir.path() / "locked" / "mine.ico", dir.path() / "locked" / "link.ico");
  if (::geteuid() == 0) {
    // When run as root the file is handed to the user who will save it. That user may then write
    // to the file but cannot create anything in its folder, which is the situation tested.
    ASSERT_EQ(::chown(dir.file("locked/mine.ico").c_str(), 65534, 65534), 0);
  }
  ::chmod(dir.file("locked").c_str(), 0555);
  const ino_t before = statOf(dir.file("locked/mine.ico")).st_ino;
  const std::string locked = dir.file("locked");
  const std::string why = "no temporary file can be made beside it (Permission denied)";
  const std::string refused =
      ": it cannot be replaced safely, as " + why + "; written in place, it could be left damaged";
  // Refusal is tried first because it must leave the old content, which the second round then
  // starts from.
  for (bool allowed : {false, true}) {
    SCOPED_TRACE(allowed ? "in place on request" : "refused");
    auto r = savesAsUser(allowed, locked,
                         {{locked + "/mine.ico", "", "single"},
                          {"", "mine.ico", "folder"},
                          {"", "link.ico", "through"},
                          {"", "new.ico", "new"}});
    ASSERT_TRUE(r.Exited(0)) << r.status << " " << r.out;
    // A link is not written through in a folder, and a new file needs the
    // folder to be writable.
    const std::string others = "|Cannot create file " + locked +
                               "/link.ico: Permission denied|Cannot create file " + locked +
                               "/new.ico: Permission denied";
    if (allowed) {
      // Asked once for each save that could not replace the file.
      const std::string asked = locked + "/mine.ico: " + why + "\n";
      EXPECT_EQ(r.out, "|" + others + "|" + asked + asked);
      // The second save came last, so its text remains. It has 6 bytes against the 14 of the old
      // text, so a file written in place without being shortened would show the rest of the old
      // one.
      EXPECT_EQ(ReadFile(dir.file("locked/mine.ico")), bytesOf("folder"));
    } else {
      EXPECT_EQ(r.out, "Cannot create file " + locked + "/mine.ico" + refused +
                           "|Cannot create file " + locked + "/mine.ico" + refused + others);
      EXPECT_EQ(ReadFile(dir.file("locked/mine.ico")), bytesOf("old and longer"));
    }
    // The same inode in both rounds: once because nothing happened, once because the file was
    // written where it is.
    EXPECT_EQ(statOf(dir.file("locked/mine.ico")).st_ino, before);
    EXPECT_EQ(entries(dir.path() / "locked"), (std::set<std::string>{"mine.ico", "link.ico"}));
  }
  ::chmod(locked.c_str(), 0755);
}

TEST_P(SaveFile, AFileOfAnotherOwnerIsRefusedOrWrittenInPlaceOnRequestToKeepItsOwner) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs a second user";
  // Here the folder is open to all, so a temporary can be made. What fails is giving it root's
  // ownership, and the file's mode of 0666 is what makes writing in place possible.
  TempDir dir;
  fs::permissions(dir.path(), fs::perms::all & ~fs::perms::others_write & ~fs::perms::group_write);
  fs::create_directory(dir.path() / "shared");
  ::chmod(dir.file("shared").c_str(), 0777);
  const std::string path = dir.file("shared/roots.ico");
  WriteFile(path, bytesOf("the old content"));
  ::chmod(path.c_str(), 0666);
  const ino_t before = statOf(path).st_ino;
  const std::string refused = "Cannot create file " + path +
                              ": it cannot be replaced safely, as a new file cannot keep its "
                              "owner and group (Operation not permitted); written in place, it "
                              "could be left damaged";
  for (bool allowed : {false, true}) {
    SCOPED_TRACE(allowed ? "in place on request" : "refused");
    auto r = savesAsUser(allowed, dir.file("shared"),
                         {{path, "", "single"}, {"", "roots.ico", "folder"}});
    ASSERT_TRUE(r.Exited(0)) << r.status << " " << r.out;
    if (allowed) {
      const std::string asked =
          path + ": a new file cannot keep its owner and group (Operation not permitted)\n";
      // Both saves succeed and leave one bar between two empty errors. The second bar starts the
      // list of questions, one for each save.
      EXPECT_EQ(r.out, "||" + asked + asked);
      EXPECT_EQ(ReadFile(path), bytesOf("folder"));
    } else {
      EXPECT_EQ(r.out, refused + "|" + refused);
      EXPECT_EQ(ReadFile(path), bytesOf("the old content"));
    }
    EXPECT_EQ(statOf(path).st_uid, 0u);
    EXPECT_EQ(statOf(path).st_ino, before);
    EXPECT_EQ(entries(dir.path() / "shared"), std::set<std::string>{"roots.ico"});
  }
}

TEST_P(SaveFile, LongRunsOfZerosInANewFileAreHoles) {
  TempDir dir;
  const std::string path = dir.file("sparse.bin");
  TSaveFile f(path);
  const Bytes head = bytesOf("head"), tail = bytesOf("tail");
  f.Write(head);
  f.WriteZeros(4 << 20);
  f.Write(tail);
  // This stretch is short and lies directly before a long one, so the two ways of producing zeros
  // have to join without a gap.
  f.WriteZeros(100);     // written
  // No data follows to extend the file, so its length must be set explicitly or the last MiB would
  // be missing.
  f.WriteZeros(1 << 20); // a hole at the end still counts
  f.Commit();
  const auto st = statOf(path);
  ASSERT_EQ(st.st_size, 4 + (4 << 20) + 4 + 100 + (1 << 20));
  // Blocks are counted in units of 512 bytes. The file is 5242988 bytes long, but less than 1 MiB
  // may be allocated, so neither long run can have been written out. This needs a file system that
  // supports holes.
  EXPECT_LT(st.st_blocks * 512, 1 << 20);
  Bytes want = bytesOf("head");
  want.resize(want.size() + (4 << 20));
  want.insert(want.end(), {'t', 'a', 'i', 'l'});
  want.resize(want.size() + 100 + (1 << 20));
  EXPECT_EQ(ReadFile(path), want);
}

TEST(SaveFileWrites, ManyPiecesGoOutInOrderWhateverTheirNumber) {
  TempDir dir;
  std::vector<Bytes> pieces;
  Bytes want;
  for (int i = 0; i < 3000; ++i) {
    // Lengths run from 0 to 6, so empty pieces are mixed in and must not disturb the order. The
    // 3000 pieces come to 8994 bytes, and the changing value shows a lost or swapped one.
    pieces.push_back(Bytes(static_cast<std::size_t>(i % 7), static_cast<std::uint8_t>(i)));
    want.insert(want.end(), pieces.back().begin(), pieces.back().end());
  }
  TSaveFile f(dir.file("pieces.bin"));
  TMemorySink memory;
  for (const auto &p : pieces) {
    f.Write(p);
    memory.Write(p);
  }
  f.Commit();
  // The memory sink received the same pieces, so both kinds of sink are held to the same result.
  EXPECT_EQ(ReadFile(dir.file("pieces.bin")), want);
  EXPECT_EQ(memory.TakeBytes(), want);
}

TEST(SaveFileErrors, NameTheFileAndTheSystemsReason) {
  TempDir dir;
  fs::create_directory(dir.path() / "sub");
  WriteFile(dir.file("locked.ico"), bytesOf("locked"));
  ::chmod(dir.file("locked.ico").c_str(), 0444);
  struct Case {
    std::string path, reason;
  };
  // The first target is a device that refuses any data as if the disk were full, so its error
  // comes from writing. The others fail because of the path: a missing folder, a folder in place
  // of a file, with and without a slash, and a file used as a folder.
  std::vector<Case> cases = {
      {"/dev/full", "No space left on device"},
      {"/nonexistent/x.ico", "No such file or directory"},
      {dir.file("sub"), "Is a directory"},
      {dir.file("sub") + "/", "Is a directory"},
      {dir.file("locked.ico") + "/x.ico", "Not a directory"},
  };
  // Permission bits do not stop root, who could replace this file, so the case is only added for
  // other users.
  if (::geteuid() != 0)
    cases.push_back({dir.file("locked.ico"), "Permission denied"});
  for (const auto &c : cases)
    EXPECT_EQ(errorOf([&] { save(c.path, std::string(100, 'x')); }),
              "Cannot create file " + c.path + ": " + c.reason);
  // Making the object for a missing folder raises nothing. The error appears at the first save and
  // names the file, not just the folder.
  const TSaveFolder missing(dir.file("nowhere"));
  EXPECT_EQ(errorOf([&] { saveIn(missing, "a.ico", "x"); }),
            "Cannot create file " + dir.file("nowhere") + "/a.ico: No such file or directory");
  EXPECT_EQ(ReadFile(dir.file("locked.ico")), bytesOf("locked"));
}

} // namespace
} // namespace tn
