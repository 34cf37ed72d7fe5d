#include "io/orderedwrites.h"

#include <system_error>
#include <utility>

#include "io/orderedwork.h"

namespace tn {

namespace {

// Writing Wine's icons here, six were a tenth faster than four and eight
// no faster than six: the folder's lock is held for every link.
constexpr unsigned kMaxWriteHelpers = 6;

} // namespace

unsigned TOrderedWrites::Helpers(std::size_t files) {
  return BatchHelpers(files, kMaxWriteHelpers);
}

TOrderedWrites::TOrderedWrites(TSaveFolder &folder, unsigned helpers) : TOrderedWrites(helpers) {
  FFolder = &folder;
}

TOrderedWrites::TOrderedWrites(unsigned helpers) : FFolder(nullptr) {
  // Enough given ahead that no helper waits for the caller, few enough that
  // the bytes waiting stay small.
  FAhead = 16 * std::size_t{helpers};
  for (unsigned k = 0; k < helpers; ++k) {
    try {
      FPool.emplace_back([this] { help(); });
    } catch (const std::system_error &) {
      break; // the ones started do the work
    }
  }
}

TOrderedWrites::~TOrderedWrites() { stop(); }

void TOrderedWrites::stop() noexcept {
  {
    const std::lock_guard<std::mutex> held(FLock);
    FStopping = true;
  }
  FWork.notify_all();
  for (std::thread &t : FPool)
    if (t.joinable())
      t.join();
}

std::unique_ptr<TSaveFile> TOrderedWrites::write(const Job &job) {
  if (!job.Write)
    return nullptr;
  auto file = std::make_unique<TSaveFile>(*job.Folder, job.Name);
  job.Write(*file);
  // A new file is linked here; one that replaces a file waits for its turn
  // to be flushed and put in place with the folder's batch.
  if (file->Place(true))
    return nullptr;
  return file;
}

void TOrderedWrites::help() {
  std::unique_lock<std::mutex> held(FLock);
  for (;;) {
    FWork.wait(held, [this] { return FStopping || FNext < FFirst + FJobs.size(); });
    if (FStopping)
      return;
    Job &job = FJobs[FNext++ - FFirst];
    held.unlock();
    // Only this helper touches the job until Finished is set; the deque
    // keeps it in place while others are added or taken.
    std::unique_ptr<TSaveFile> waiting;
    std::exception_ptr error;
    try {
      waiting = write(job);
    } catch (...) {
      error = std::current_exception();
    }
    held.lock();
    job.Waiting = std::move(waiting);
    job.Error = std::move(error);
    job.Finished = true;
    // Only the first job unfinished keeps the caller waiting.
    if (FCallerWaits && FJobs.front().Finished)
      FDone.notify_one();
  }
}

void TOrderedWrites::reap(std::unique_lock<std::mutex> &held, bool wait) {
  for (;;) {
    bool took = false;
    while (!FJobs.empty() && FJobs.front().Finished) {
      Job job = std::move(FJobs.front());
      FJobs.pop_front();
      const std::size_t index = FFirst++;
      if (const auto it = FPending.find({job.Folder, job.Name});
          it != FPending.end() && it->second == index)
        FPending.erase(it);
      took = true;
      if (FFailure)
        continue; // nothing after a failure is told
      held.unlock();
      std::exception_ptr error = job.Error;
      if (!error) {
        try {
          if (job.Waiting)
            job.Folder->Commit(std::move(job.Waiting));
          if (job.Done)
            job.Done();
        } catch (...) {
          error = std::current_exception();
        }
      }
      held.lock();
      if (error) {
        FFailure = error;
        FStopping = true;
        FWork.notify_all();
      }
    }
    if (took || !wait || FJobs.empty() || FFailure)
      return;
    FCallerWaits = true;
    FDone.wait(held);
    FCallerWaits = false;
  }
}

void TOrderedWrites::raiseFailure() {
  if (FFailure)
    std::rethrow_exception(FFailure);
}

void TOrderedWrites::Save(std::string name, std::function<void(TByteSink &)> write,
                          std::function<void()> done) {
  give(FFolder, std::move(name), std::move(write), std::move(done));
}

void TOrderedWrites::Save(TSaveFolder &folder, std::string name,
                          std::function<void(TByteSink &)> write, std::function<void()> done) {
  give(&folder, std::move(name), std::move(write), std::move(done));
}

void TOrderedWrites::give(TSaveFolder *folder, std::string name,
                          std::function<void(TByteSink &)> write, std::function<void()> done) {
  // Named temporaries are made one at a time: helpers would only wait for
  // each other, and put files in place out of order. What was given before
  // goes in place and is told first.
  if (FPool.empty() || (folder && write && folder->NamedTemporaries())) {
    if (!FPool.empty())
      Finish();
    raiseFailure();
    if (!write) {
      if (done)
        done();
      return;
    }
    auto file = std::make_unique<TSaveFile>(*folder, name);
    write(*file);
    folder->Commit(std::move(file));
    if (done)
      done();
    return;
  }
  std::unique_lock<std::mutex> held(FLock);
  reap(held, false);
  // The file given before under this name goes in place first.
  const bool named = static_cast<bool>(write);
  // Once the caller is ahead it waits until half the files given are done,
  // rather than being woken for each.
  if (FJobs.size() >= FAhead)
    while (!FFailure && FJobs.size() > FAhead / 2)
      reap(held, true);
  while (!FFailure && named && FPending.count({folder, name}) != 0)
    reap(held, true);
  raiseFailure();
  if (named)
    FPending[{folder, name}] = FFirst + FJobs.size();
  FJobs.push_back(
      {folder, std::move(name), std::move(write), std::move(done), nullptr, nullptr, false});
  held.unlock();
  FWork.notify_one();
}

void TOrderedWrites::Finish() {
  if (!FPool.empty()) {
    std::unique_lock<std::mutex> held(FLock);
    while (!FFailure && !FJobs.empty())
      reap(held, true);
  }
  raiseFailure();
}

} // namespace tn
