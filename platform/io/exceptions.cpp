#include "io/exceptions.h"

#include <cstring>

namespace tn {

EFOpenError::EFOpenError(const std::string &fileName, int error)
    : EStreamError("Cannot open file " + fileName +
                   (error != 0 ? std::string(": ") + std::strerror(error) : std::string())) {}

EFCreateError::EFCreateError(const std::string &fileName, int error)
    : EStreamError("Cannot create file " + fileName + ": " + std::strerror(error)) {}

ELoadError::ELoadError(const std::string &fileName, const std::string &reason)
    : Exception(fileName + ": " + reason), FFileName(fileName), FReason(reason) {}

EResNotFound::EResNotFound(const std::string &resName)
    : Exception("Resource " + resName + " not found") {}

EResPastEnd::EResPastEnd(const std::string &resName)
    : Exception("Resource " + resName + " lies past the end of the file"), FResName(resName) {}

ECutShort::ECutShort(const std::string &fileName, const std::string &resName)
    : Exception(fileName + " is cut short: resource " + resName + " lies past its end") {}

EListError::EListError(long long index)
    : Exception("List index out of bounds (" + std::to_string(index) + ")") {}

} // namespace tn
