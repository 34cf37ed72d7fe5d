#pragma once
// The names of a save's temporaries: made fresh beside their target, and
// registered while they exist so that SIGINT, SIGTERM and SIGHUP remove
// them before the process ends. The handler reads only lock-free slots.
//
// What no handler removes (a KILL between the two calls that put a
// replacement in place, or while a named temporary is written where the
// file system has no unnamed files) is told by its name, which only these
// saves make, and by its lock: a temporary's maker holds it locked from
// before it has a name until its file is closed, so a temporary no one
// holds locked is a leftover, and the next save into its folder removes it.
#include <cstddef>
#include <string>
#include <string_view>

namespace tn {

// target.tessellon-XXXXXX, the target's part cut so that the whole stays a
// name of at most nameMax bytes; XXXXXX differs at each call.
std::string TempName(const std::string &target, std::size_t nameMax);
// Whether name has the form TempName gives.
bool IsTempName(std::string_view name);

// Marks the file open as fd as a temporary in use, until it is closed.
// False where the file system keeps no locks.
bool LockTemp(int fd);
// Removes from the folder dirFd every regular file under a temporary's name
// that no process holds locked. What cannot be looked at stays.
void RemoveLeftovers(int dirFd);

// The longest file name the file system of the folder dirFd takes, in bytes.
std::size_t NameMaxOf(int dirFd);

// Registers name in the folder dirFd for removal by a terminating signal:
// its slot, or -1 when every slot is taken (the name then goes without, to
// be removed as a leftover). Registered before the file exists, a name is
// removed at any point.
int RegisterTempName(int dirFd, const std::string &name);
// Frees the slot (nothing for -1) and sets it to -1.
void UnregisterTempName(int &slot);
// One named temporary at a time in the process, whatever its threads do:
// TakeTempTurn waits while another thread holds a temporary's name (the
// thread holding one may take more, as the name that puts a file in place),
// GiveTempTurn ends a turn taken.
void TakeTempTurn();
void GiveTempTurn();

// More names than a process keeps at once: the file being written and the
// name that puts one in place, in a few threads.
inline constexpr int kTempSlots = 16;

} // namespace tn
