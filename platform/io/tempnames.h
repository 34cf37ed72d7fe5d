#pragma once
// The names of a save's temporaries: made fresh beside their target, and
// registered while they exist so that SIGINT, SIGTERM and SIGHUP remove
// them before the process ends. The handler reads only lock-free slots.
#include <cstddef>
#include <string>

namespace tn {

// target.tmp-XXXXXX, the target's part cut so that the whole stays a name
// of at most nameMax bytes; XXXXXX differs at each call.
std::string TempName(const std::string &target, std::size_t nameMax);

// The longest file name the file system of the folder dirFd takes, in bytes.
std::size_t NameMaxOf(int dirFd);

// Registers name in the folder dirFd for removal by a terminating signal:
// its slot, or -1 when every slot is taken (the name then goes without).
// Registered before the file exists, a name is removed at any point.
int RegisterTempName(int dirFd, const std::string &name);
// Frees the slot (nothing for -1) and sets it to -1.
void UnregisterTempName(int &slot);

} // namespace tn
