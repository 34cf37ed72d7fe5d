#pragma once
// Writing a file in place: into the file under the name itself, made when
// missing, never replaced by another. A desktop's thumbnail service makes
// the output file and reads it back through the descriptor it holds, so a
// file renamed over that name is one it never sees. Nothing is flushed to
// disk: a lost thumbnail is made again.
//
// A failure leaves nothing to read: a file made here is removed, one that
// was there is left empty, and SIGINT, SIGTERM and SIGHUP do the same
// before the process dies of them. The first kInPlaceHeadLast bytes (a
// format's signature) are written last, so that what a kill -9 leaves is
// no file of the format. Devices and pipes are written through, in order.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace tn {

inline constexpr std::size_t kInPlaceHeadLast = 8;

// "Cannot create file X: <reason>" for every failure.
void WriteFileInPlace(const std::string &fileName, std::span<const std::uint8_t> bytes);

} // namespace tn
