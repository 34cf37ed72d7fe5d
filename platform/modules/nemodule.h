#pragma once
// The resources of a 16-bit (New Executable) module, read straight from the
// file's resource table, for the shell's icon count and version reading.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "modules/resources.h"

namespace tn {

// One entry of the resource table, its data range already in bytes and cut
// to the bytes the file holds.
struct TNEResource {
  TResName Type;
  TResName Name;
  std::size_t DataOffset = 0;
  std::size_t DataSize = 0;
};

// Walks the resource table of an NE file. Raises EReadError when the file is
// no NE module or its type list runs past the end of the file.
std::vector<TNEResource> ReadNEResourceTable(std::span<const std::uint8_t> file);

// nullptr when the file cannot be read or is not a readable NE module.
std::unique_ptr<TResourceModule> LoadNEModule(const std::string &fileName);
// The same over bytes; the module keeps its own copy.
std::unique_ptr<TResourceModule> LoadNEModuleFromBytes(std::vector<std::uint8_t> bytes);
// The same over bytes that must outlive the module.
std::unique_ptr<TResourceModule> LoadNEModuleFromSpan(std::span<const std::uint8_t> bytes);

} // namespace tn
