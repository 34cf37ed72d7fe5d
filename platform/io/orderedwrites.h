#pragma once
// Files saved into one folder on helper threads, told in the order given.
// The caller names every file before it is given (so the names are those
// one thread makes); helpers fill, write and link each file while the
// caller goes on; what the caller does once a file is in place (a line on
// standard output, progress) runs on its own thread, file after file in
// the order given, exactly as with one thread. Writing files into one
// folder from a few threads is faster on ext4 than from one: the kernel
// copies the bytes and makes the inodes in parallel, and only linking a
// name takes the folder's lock.
//
// A file that fails stops the run there: files given after it that no
// helper has started are never made, and its error is raised on the
// caller's thread once every file before it is done. A file a helper had
// already started may still appear, complete.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "io/savefile.h"

namespace tn {

class TOrderedWrites final {
public:
  // With no helpers, or in a folder without unnamed files, each file is
  // written on the caller's thread as it is given, as a plain loop would.
  TOrderedWrites(TSaveFolder &folder, unsigned helpers);
  // Files of several folders, each Save naming its own.
  explicit TOrderedWrites(unsigned helpers);
  // Waits for the helpers; files not yet in place when the run failed are
  // dropped.
  ~TOrderedWrites();
  TOrderedWrites(const TOrderedWrites &) = delete;
  TOrderedWrites &operator=(const TOrderedWrites &) = delete;

  // Saves one file of the folder: write fills it, on any thread, and may
  // touch only what stays unchanged until done; done runs on the caller's
  // thread once the file is in place. A name given again waits for the file
  // given before under it, so the later one wins as it would in order.
  // Without write no file is made: done alone takes its turn. Raises the
  // failure of an earlier file.
  void Save(std::string name, std::function<void(TByteSink &)> write,
            std::function<void()> done = {});
  void Save(TSaveFolder &folder, std::string name, std::function<void(TByteSink &)> write,
            std::function<void()> done = {});
  // Waits for every file given; raises the first failure, in order.
  void Finish();

  // The helpers that writing `files` files gets: a few, since the folder's
  // lock is what they end up waiting for; none for a single file.
  static unsigned Helpers(std::size_t files);

private:
  struct Job {
    TSaveFolder *Folder;
    std::string Name;
    std::function<void(TByteSink &)> Write;
    std::function<void()> Done;
    std::unique_ptr<TSaveFile> Waiting; // replaces a file: put in place in order
    std::exception_ptr Error;
    bool Finished = false;
  };

  // folder is null only for a Save without write.
  void give(TSaveFolder *folder, std::string name, std::function<void(TByteSink &)> write,
            std::function<void()> done);
  void help();
  std::unique_ptr<TSaveFile> write(const Job &job);
  // Takes the finished jobs at the front: waits for one when wait is set.
  void reap(std::unique_lock<std::mutex> &held, bool wait);
  void raiseFailure();
  void stop() noexcept;

  TSaveFolder *FFolder; // of Save without a folder
  std::mutex FLock;
  std::condition_variable FWork, FDone;
  std::deque<Job> FJobs;  // given and not yet reaped, in order
  std::size_t FFirst = 0; // index of FJobs.front()
  std::size_t FNext = 0;  // the next job a helper takes
  // (folder, name) -> last index given
  std::map<std::pair<const TSaveFolder *, std::string>, std::size_t> FPending;
  std::exception_ptr FFailure;
  bool FStopping = false;
  std::size_t FAhead = 0; // jobs given and not yet reaped, at most
  bool FCallerWaits = false; // for the first job to finish
  std::vector<std::thread> FPool;
};

} // namespace tn
