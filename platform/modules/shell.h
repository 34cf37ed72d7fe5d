#pragma once
// Stand-in for the shell's icon count (ExtractIconA with index -1).
#include <cstdint>
#include <span>
#include <string>

#include "modules/filekind.h"

namespace tn {

// The number of icons the shell would find in the file: 1 for an .ico file
// with a valid header, the number of group-icon resources of NE and PE
// modules, 0 for anything else (also for a file that cannot be read).
unsigned ExtractIconCount(const std::string &fileName);
unsigned ExtractIconCountFromBytes(std::span<const std::uint8_t> bytes);
// The same for bytes whose kind is already known.
unsigned ExtractIconCountFromBytes(std::span<const std::uint8_t> bytes, const TFileSniff &sniff);

// Group-icon counts of the two module formats, from each format's own
// resource walk.
unsigned CountNEGroupIcons(std::span<const std::uint8_t> file);
unsigned CountPEGroupIcons(std::span<const std::uint8_t> file);

} // namespace tn
