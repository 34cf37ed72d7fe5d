#include "io/savefolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <utility>

#include "io/exceptions.h"
#include "io/mappedfile.h"
#include "io/savefile.h"
#include "io/tempnames.h"

namespace tn {

TSaveFolder::TSaveFolder(const std::string &path) : FPath(path) {
  if (FPath.empty() || FPath.back() != '/')
    FPath += '/';
  opened(::open(FPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

TSaveFolder::TSaveFolder(const TSaveFolder &parent, const std::string &name)
    : FPath(parent.FPath + name + '/'), FError(parent.FError), FNameMax(parent.FNameMax) {
  if (parent.FFd < 0)
    return;
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
    FError = EINVAL;
    return;
  }
  if (::mkdirat(parent.FFd, name.c_str(), 0777) != 0 && errno != EEXIST) {
    FError = errno;
    return;
  }
  opened(::openat(parent.FFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

void TSaveFolder::opened(int fd) {
  FFd = fd;
  if (FFd < 0) {
    FError = errno;
    return;
  }
  FNameMax = NameMaxOf(FFd);
  RemoveLeftovers(FFd);
}

TSaveFolder::~TSaveFolder() {
  FWaiting.clear();
  if (FFd >= 0)
    ::close(FFd);
}

bool TSaveFolder::NamedTemporaries() const {
  if (FNamed < 0)
    FNamed = FFd >= 0 && !TSaveFile::TakesUnnamedFiles(FFd);
  return FNamed == 1;
}

void TSaveFolder::Commit(std::unique_ptr<TSaveFile> file) {
  if (file->Place(true))
    return;
  FWaiting.push_back(std::move(file));
  if (FWaiting.size() >= kBatch)
    completeWaiting();
}

void TSaveFolder::completeWaiting() {
  // Their writing started when each was placed; by now most of it is done.
  auto waiting = std::move(FWaiting);
  FWaiting.clear();
  std::exception_ptr first;
  for (auto &file : waiting) {
    try {
      file->Finish();
    } catch (const EFCreateError &) {
      if (!first)
        first = std::current_exception();
    }
  }
  if (first)
    std::rethrow_exception(first);
}

void TSaveFolder::Sync() {
  // The last file of the folder is the end of its run: every file held is
  // looked at before the waiting ones take their names.
  CheckMappedFilesUnchanged();
  completeWaiting();
  if (FFd >= 0 && ::fsync(FFd) != 0)
    throw EFCreateError(FPath, errno);
}

} // namespace tn
