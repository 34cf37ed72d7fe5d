/*
 * Composes each error's message while its base is constructed, as the text is fixed from then on.
 * File errors also keep the bare name beside it; resource and list errors keep only the text.
 */
#include "io/exceptions.h"

#include <cstring>

namespace tn {

// An error of 0 ends the message after the name.
EFOpenError::EFOpenError(const std::string &fileName, int error)
    : EStreamError("Cannot open file " + fileName +
                   (error != 0 ? std::string(": ") + std::strerror(error) : std::string())),
      FFileName(fileName) {}

EFOpenError::EFOpenError(const std::string &fileName, const std::string &reason)
    : EStreamError("Cannot open file " + fileName + ": " + reason), FFileName(fileName) {}

// Unlike EFOpenError, 0 is not left out here: strerror's text for it is appended.
EFCreateError::EFCreateError(const std::string &fileName, int error)
    : EFCreateError(fileName, std::string(std::strerror(error))) {}

EFCreateError::EFCreateError(const std::string &fileName, const std::string &reason)
    : EStreamError("Cannot create file " + fileName + ": " + reason), FFileName(fileName) {}

// why lands in mid-sentence, so it must be a clause without a full stop.
EFUnsafeReplaceError::EFUnsafeReplaceError(const std::string &fileName, const std::string &why)
    : EFCreateError(fileName, "it cannot be replaced safely, as " + why +
                                  "; written in place, it could be left damaged") {}

// Derives from Exception directly, so a handler for EStreamError does not catch it.
ELoadError::ELoadError(const std::string &fileName, const std::string &reason)
    : Exception(fileName + ": " + reason), FFileName(fileName), FReason(reason) {}

EResNotFound::EResNotFound(const std::string &resName)
    : Exception("Resource " + resName + " not found") {}

EResPastEnd::EResPastEnd(const std::string &resName)
    : Exception("Cut short: resource " + resName + " lies past the end of the file") {}

EListError::EListError(long long index)
    : Exception("List index out of bounds (" + std::to_string(index) + ")") {}

} // namespace tn
