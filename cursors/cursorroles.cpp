/*
 * Answers which role a name or a resource number stands for, from a table fixed at compile time.
 * The lookups walk the rows from the top and return a pointer into the table, or null, so the
 * first matching row wins, a result stays valid for the whole run and callers may compare roles by
 * address. The row order is data too: ParseCursorInf gives the path at position k of a scheme's
 * list to row k, so moving a row would hand files to the wrong roles.
 */
#include "cursors/cursorroles.h"

#include <array>

#include "io/text.h"

namespace tn {

namespace {

// One row per role; the aliases are the names toolkits, browsers and older
// X programs ask a theme for.
constexpr std::array<TCursorRole, 17> kRoles = {{
    {"Arrow", 32512, "left_ptr", "default arrow top_left_arrow", "arrow normal pointer"},
    {"Help", 32651, "question_arrow",
     "help whats_this left_ptr_help 5c6cd98b3f3ebcb1f9c7f1c204630408 "
     "d9ce0ab605698f320427677b458ad60b",
     "help helpsel"},
    {"AppStarting", 32650, "left_ptr_watch",
     "progress half-busy 00000000000000020006000e7e9ffc3f 08e8e1c95fe2fc01f976f1e063a24ccd "
     "3ecb610c1bf2410f44200f48c40d3599",
     "appstarting working work"},
    {"Wait", 32514, "watch", "wait", "wait busy"},
    {"Crosshair", 32515, "crosshair", "cross tcross cross_reverse diamond_cross",
     "crosshair cross precision"},
    {"IBeam", 32513, "xterm", "text ibeam", "ibeam text beam"},
    {"NWPen", 32631, "pencil", "handwriting", "nwpen pen handwriting"},
    {"No", 32648, "circle",
     "not-allowed no-drop forbidden crossed_circle 03b6e0fcb3499374a867c041f52298f0",
     "no unavailable unavail"},
    {"SizeNS", 32645, "sb_v_double_arrow",
     "ns-resize row-resize v_double_arrow size_ver double_arrow n-resize s-resize top_side "
     "bottom_side 00008160000006810000408080010102 2870a09082c103050810ffdffffe0204",
     "sizens vert ns"},
    {"SizeWE", 32644, "sb_h_double_arrow",
     "ew-resize col-resize h_double_arrow size_hor e-resize w-resize left_side right_side "
     "028006030e0e7ebffc7f7070c0600140 14fef782d02440884392942c11205230",
     "sizewe horz ew"},
    {"SizeNWSE", 32642, "bd_double_arrow",
     "nwse-resize size_fdiag nw-resize se-resize top_left_corner bottom_right_corner "
     "c7088f0f3e6c8088236ef8e1e3e70000",
     "sizenwse dgn1 nwse"},
    {"SizeNESW", 32643, "fd_double_arrow",
     "nesw-resize size_bdiag ne-resize sw-resize top_right_corner bottom_left_corner "
     "fcf1c3c7cd4491d801f1e1c78f100000",
     "sizenesw dgn2 nesw"},
    {"SizeAll", 32646, "fleur",
     "move all-scroll size_all 4498f0e0c1937ffe01fd06f973665830 "
     "9081237383d90e509aa00f00170e968f",
     "sizeall move"},
    {"UpArrow", 32516, "up_arrow", "center_ptr", "uparrow up alternate"},
    {"Hand", 32649, "hand2",
     "pointer hand1 hand pointing_hand e29285e634086352946a0e7090d73106 "
     "9d800788f1b08800ae810202380a0822",
     "hand link"},
    {"Pin", 32671, "pin", "", "pin"},
    {"Person", 32672, "person", "", "person"},
}};

// Compares whole words, so "size" does not match "size_all"; an empty list matches nothing.
bool inList(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    const auto blank = list.find(' ');
    if (SameTextAscii(list.substr(0, blank), word))
      return true;
    // The last word has no blank after it. Without this exit npos + 1 would wrap to 0, nothing
    // would be removed and the loop would not end.
    if (blank == std::string_view::npos)
      break;
    list.remove_prefix(blank + 1);
  }
  return false;
}

} // namespace

std::span<const TCursorRole> CursorRoles() { return kRoles; }

const TCursorRole *RoleByName(std::string_view role) {
  for (const TCursorRole &r : kRoles)
    if (SameTextAscii(r.Role, role))
      return &r;
  return nullptr;
}

const TCursorRole *RoleById(std::uint16_t id) {
  for (const TCursorRole &r : kRoles)
    if (r.Id == id)
      return &r;
  return nullptr;
}

// Three passes, from the surest meaning to the loosest. "pointer" is no role name, so the second
// pass finds it among the file names of Arrow and returns that row; the alias "pointer" of Hand is
// not reached. "pointing_hand" fails both passes and is found as an alias of Hand.
const TCursorRole *RoleByFileName(std::string_view base) {
  if (const TCursorRole *r = RoleByName(base))
    return r;
  for (const TCursorRole &r : kRoles)
    if (SameTextAscii(r.XName, base) || inList(r.FileNames, base))
      return &r;
  // Aliases last: "pointer" names the arrow in Windows schemes, the hand
  // among X names.
  for (const TCursorRole &r : kRoles)
    if (inList(r.Aliases, base))
      return &r;
  return nullptr;
}

} // namespace tn
