// What the CLI makes of inputs that are no files: a pipe without a writer, a
// socket, a device, a folder. Every verb refuses them at once with the
// reason, and none waits for a writer that never comes.
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/testsupport.h"

using namespace tn::test;

namespace {

// A listening socket at path, closed with the object.
class Socket final {
public:
  explicit Socket(const std::string &path) : FFd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    EXPECT_EQ(::bind(FFd, reinterpret_cast<const sockaddr *>(&addr), sizeof addr), 0) << path;
    ::listen(FFd, 1);
  }
  ~Socket() { ::close(FFd); }
  Socket(const Socket &) = delete;
  Socket &operator=(const Socket &) = delete;

private:
  int FFd;
};

} // namespace

TEST(CliInputs, PipesSocketsAndDevicesAreRefusedByEveryVerbWithoutWaiting) {
  TempDir dir;
  const std::string pipe = dir.file("pipe.ico");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::string socket = dir.file("s.ico");
  const Socket listening(socket);
  struct Input {
    std::string path, reason;
  };
  const Input inputs[] = {
      {pipe, "it is a pipe, not a regular file"},
      {socket, "it is a socket, not a regular file"},
      {"/dev/zero", "it is a device, not a regular file"},
      {dir.path().string(), "Is a directory"},
  };
  const std::string out = ShellWord(dir.file("out"));
  // Each verb with IN where its input goes.
  const std::string verbs[] = {
      "list IN",
      "list --json IN",
      "save-icon 0 " + out + ".ico IN",
      "save-icons " + out + " IN",
      "save-icl " + out + ".icl IN",
      "save-image 0 0 " + out + ".png IN",
      "export -o " + out + " IN",
      "create " + out + ".ico IN",
      "version IN",
      "version --json IN",
      "thumbnail IN " + out + ".png",
      "cursors IN",
      "save-cursors " + out + " IN",
      "xcursor -o " + out + " IN",
      "export --cursors -o " + out + " IN",
  };
  for (const auto &input : inputs) {
    for (const std::string &verb : verbs) {
      if (input.reason == "Is a directory" &&
          (verb.rfind("export", 0) == 0 || verb.rfind("xcursor", 0) == 0))
        continue; // these read a folder they are given as a whole
      std::string args = verb;
      args.replace(args.find("IN"), 2, ShellWord(input.path));
      // A verb that waits is stopped: 124 is timeout's status.
      const auto r = RunCommand("timeout 20 " + Cli() + " " + args);
      EXPECT_EQ(r.code, 1) << args << "\n" << r.out;
      EXPECT_NE(r.out.find("tessellon-cli: " + input.path + ": Cannot open file: " + input.reason +
                           ".\n"),
                std::string::npos)
          << args << "\n"
          << r.out;
    }
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("out")));
}

TEST(CliInputs, CreateLooksAtTheSignatureAndTheSizeBeforeReadingThePicture) {
  TempDir dir;
  const Bytes signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // Sparse files: their size costs no disk, reading them whole would cost
  // memory and time.
  const auto sparse = [&](const std::string &name, const Bytes &head, std::uint64_t size) {
    const std::string path = dir.file(name);
    WriteFile(path, head);
    EXPECT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
    return path;
  };
  struct Case {
    std::string path, message;
  };
  const Case cases[] = {
      {sparse("zeros.png", {}, 3ull << 30), "not a PNG image this program can read"},
      {sparse("huge.png", signature, 64ull << 30),
       "larger than 64 MiB, more than any icon image this program can read"},
      {sparse("over.png", signature, (64ull << 20) + 1),
       "larger than 64 MiB, more than any icon image this program can read"},
      // At the limit the whole file is read, and is no picture.
      {sparse("limit.png", signature, 64ull << 20), "not a PNG image this program can read"},
      {sparse("short.png", {0x89, 'P', 'N'}, 3), "not a PNG image this program can read"},
  };
  for (const auto &c : cases) {
    const auto r =
        RunCommand(Cli() + " create " + ShellWord(dir.file("out.ico")) + " " + ShellWord(c.path));
    EXPECT_EQ(r.code, 1) << c.path << "\n" << r.out;
    EXPECT_EQ(r.out, "tessellon-cli: " + c.path + ": " + c.message + "\n");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.file("out.ico")));
  // No run held more than the file at the limit: the others were never read.
  rusage children{};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
  EXPECT_LT(children.ru_maxrss, 512l << 10) << "KiB";
}
