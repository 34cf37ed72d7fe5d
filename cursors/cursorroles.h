#pragma once
// The roles of a Windows cursor scheme, each with the standard cursor of
// Windows modules (its IDC_ number), the X cursor name its Xcursor file
// takes, the common aliases linked to it, and the file names Windows
// schemes give it.
#include <cstdint>
#include <span>
#include <string_view>

namespace tn {

struct TCursorRole {
  std::string_view Role;      // the registry value name under Control Panel\Cursors
  std::uint16_t Id;           // the module resource (IDC_...)
  std::string_view XName;     // the Xcursor file
  std::string_view Aliases;   // links to it, blank-separated
  std::string_view FileNames; // base names schemes give its file, blank-separated
};

// In the order of a scheme's list under Control Panel\Cursors\Schemes.
std::span<const TCursorRole> CursorRoles();
// The role of that registry name (any case), or null.
const TCursorRole *RoleByName(std::string_view role);
// The role a standard cursor resource of a module plays, or null.
const TCursorRole *RoleById(std::uint16_t id);
// The role of a cursor file named base (no folder, no extension, any case):
// a role's name, its X name or alias, or a name schemes give it; or null.
const TCursorRole *RoleByFileName(std::string_view base);

} // namespace tn
