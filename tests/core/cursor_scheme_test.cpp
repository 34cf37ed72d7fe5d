// Windows cursor schemes: the roles an .inf names, through its registry
// values and [Strings], and the roles of standard resources and file names.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "cursors/cursorroles.h"
#include "cursors/cursorscheme.h"

namespace tn {
namespace {

// Flattens the scheme into role name and path, so tests can compare it with a plain literal. The
// map sorts by name, so file order is lost, and a role listed twice would keep only its last path.
std::map<std::string, std::string> roles(const TCursorScheme &scheme) {
  std::map<std::string, std::string> out;
  for (const auto &[role, path] : scheme.Files)
    out[std::string(role->Role)] = path;
  return out;
}

TEST(CursorInf, TheSchemeListNamesRolesInOrderThroughItsStrings) {
  // Position in the comma list picks the role: first Arrow, second Help, fourth Wait. The empty
  // third place still counts but yields no entry. Names in percent signs match [Strings] keys
  // whatever their case, even though that section comes later, while %10% has no key there and
  // stays as written.
  const TCursorScheme s = ParseCursorInf(
      "[Scheme.Reg]\r\n"
      "HKCU,\"Control Panel\\Cursors\\Schemes\",\"%SCHEME_NAME%\",,\"%10%\\%CUR_DIR%\\%pointer%,"
      "%10%\\%CUR_DIR%\\%help%,,%10%\\%CUR_DIR%\\%busy%\" ; the list\r\n"
      "[Strings]\r\n"
      "CUR_DIR = \"Cursors\\Blue\"\r\n"
      "Scheme_Name = \"Blue Steel\"\r\n"
      "POINTER = \"arrow.cur\"\r\n"
      "help = \"Help Select.cur\"\r\n"
      "busy = \"busy.ani\"\r\n");
  EXPECT_EQ(s.Name, "Blue Steel");
  EXPECT_EQ(roles(s),
            (std::map<std::string, std::string>{{"Arrow", "%10%\\Cursors\\Blue\\arrow.cur"},
                                                {"Help", "%10%\\Cursors\\Blue\\Help Select.cur"},
                                                {"Wait", "%10%\\Cursors\\Blue\\busy.ani"}}));
}

TEST(CursorInf, ValuesOfTheirOwnGoOverTheList) {
  // The list alone would give Arrow old.cur and Help help.cur. Arrow's own value replaces the
  // first although the list comes later in the text, and Help, having none, keeps the list's path.
  // Key and role names match in any case, and Scheme Source names no role, so it adds no file.
  const TCursorScheme s =
      ParseCursorInf("[Wreg]\n"
                     "HKCU,\"Control Panel\\Cursors\",Arrow,0x00020000,\"%10%\\c\\new.cur\"\n"
                     "hkcu,\"control panel\\cursors\",IBEAM,0x00020000,%10%\\c\\text.cur\n"
                     "HKCU,\"Control Panel\\Cursors\",Scheme Source,0x00010001,2\n"
                     "HKCU,\"Control Panel\\Cursors\\Schemes\",\"Mine\",,\"old.cur,help.cur\"\n");
  EXPECT_EQ(s.Name, "Mine");
  EXPECT_EQ(roles(s), (std::map<std::string, std::string>{{"Arrow", "%10%\\c\\new.cur"},
                                                          {"Help", "help.cur"},
                                                          {"IBeam", "%10%\\c\\text.cur"}}));
}

TEST(CursorInf, Utf16TextWithItsMark) {
  const std::string text = "[x]\r\nHKCU,\"Control Panel\\Cursors\",Hand,,\"link.cur\"\r\n";
  // The little-endian byte order mark.
  std::string raw = "\xFF\xFE";
  for (char c : text) {
    raw += c;
    // The text is ASCII, so each character is its own low byte followed by a zero high byte: H
    // becomes 48 00.
    raw += '\0';
  }
  EXPECT_EQ(roles(ParseCursorInf(raw)), (std::map<std::string, std::string>{{"Hand", "link.cur"}}));
}

TEST(CursorInf, LinesItDoesNotUnderstandAreSkipped) {
  // Each line falls short differently: too few fields, another root key, an unknown role, and a
  // string that refers to itself, which must not keep the parser from returning.
  const TCursorScheme s = ParseCursorInf("[Version]\nsignature=\"$CHICAGO$\"\nHKCU,short\n"
                                         "HKLM,\"Control Panel\\Cursors\",Arrow,,\"a.cur\"\n"
                                         "HKCU,\"Control Panel\\Cursors\",Nonsense,,\"b.cur\"\n"
                                         "[Strings]\nloop = \"%loop%\"\n");
  EXPECT_TRUE(s.Files.empty());
  EXPECT_TRUE(s.Name.empty());
}

TEST(CursorRoles, StandardResourcesAndFileNames) {
  struct Case {
    std::uint16_t id;
    const char *role, *xname;
  };
  for (const Case &c : {Case{32512, "Arrow", "left_ptr"}, Case{32514, "Wait", "watch"},
                        Case{32650, "AppStarting", "left_ptr_watch"}, Case{32649, "Hand", "hand2"},
                        Case{32513, "IBeam", "xterm"}}) {
    // Stops the test on null, since the next checks dereference the result.
    ASSERT_NE(RoleById(c.id), nullptr) << c.id;
    EXPECT_EQ(RoleById(c.id)->Role, c.role);
    EXPECT_EQ(RoleById(c.id)->XName, c.xname);
  }
  // Lies between ids that do have roles, so a lookup by range would wrongly find one.
  EXPECT_EQ(RoleById(32641), nullptr);
  // Several names may share a role: arrow, left_ptr and pointer all give Arrow.
  const std::map<std::string, std::string> files = {
      {"arrow", "Arrow"},   {"Busy", "Wait"}, {"working", "AppStarting"}, {"left_ptr", "Arrow"},
      {"pointer", "Arrow"}, {"link", "Hand"}, {"dgn1", "SizeNWSE"},       {"unavailable", "No"},
      {"text", "IBeam"},    {"wait", "Wait"}, {"progress", "AppStarting"}};
  for (const auto &[file, role] : files) {
    ASSERT_NE(RoleByFileName(file), nullptr) << file;
    EXPECT_EQ(RoleByFileName(file)->Role, role) << file;
  }
  // An unknown name gives null, not a default role.
  EXPECT_EQ(RoleByFileName("my cursor"), nullptr);
}

} // namespace
} // namespace tn
