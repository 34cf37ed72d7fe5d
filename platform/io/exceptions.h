#pragma once
// The error classes of the platform layer. Every failure travels as an
// exception whose message is the text the error box shows.
#include <stdexcept>
#include <string>

namespace tn {

class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string &message) : std::runtime_error(message) {}
};

// Stream errors: file open/create failures and short reads.
class EStreamError : public Exception {
public:
  using Exception::Exception;
};
// "Cannot open file X", with the system's reason when there is one.
class EFOpenError final : public EStreamError {
public:
  explicit EFOpenError(const std::string &fileName, int error = 0);
  EFOpenError(const std::string &fileName, const std::string &reason);
  const std::string &FileName() const { return FFileName; }

private:
  std::string FFileName;
};
// "Cannot create file X: <the system's reason>", for every failure to make,
// write or put in place a file that is saved.
class EFCreateError : public EStreamError {
public:
  EFCreateError(const std::string &fileName, int error);
  const std::string &FileName() const { return FFileName; }

protected:
  EFCreateError(const std::string &fileName, const std::string &reason);

private:
  std::string FFileName;
};
// A file that cannot be replaced safely, which is written in place only on
// request: "Cannot create file X: it cannot be replaced safely, as <why>;
// written in place, it could be left damaged".
class EFUnsafeReplaceError final : public EFCreateError {
public:
  EFUnsafeReplaceError(const std::string &fileName, const std::string &why);
};
class EReadError final : public EStreamError {
public:
  EReadError() : EStreamError("Stream read error") {}
};
class EWriteError final : public EStreamError {
public:
  EWriteError() : EStreamError("Stream write error") {}
};

// Any error while a file is loaded, with the file named first:
// "X: Stream read error", "X: Resource 5 not found".
class ELoadError final : public Exception {
public:
  ELoadError(const std::string &fileName, const std::string &reason);
  const std::string &FileName() const { return FFileName; }
  const std::string &Reason() const { return FReason; }

private:
  std::string FFileName;
  std::string FReason;
};

class EResNotFound final : public Exception {
public:
  explicit EResNotFound(const std::string &resName);
};

// A resource the module lists whose bytes lie in the part of the file that
// is missing, the file being shorter than its own headers say: "Cut short:
// resource IDI_SHELL_OPTIONS lies past the end of the file".
class EResPastEnd final : public Exception {
public:
  explicit EResPastEnd(const std::string &resName);
};

class EListError final : public Exception {
public:
  explicit EListError(long long index);
};

class EOutOfMemory final : public Exception {
public:
  EOutOfMemory() : Exception("Out of memory") {}
};

} // namespace tn
