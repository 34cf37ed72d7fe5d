// The one text helper: ASCII folding at the ends of the alphabet and just
// past them, the three blank sets, UTF-8 sequences and the closing full stop.
#include <gtest/gtest.h>

#include <string>

#include "io/scopeguard.h"
#include "io/text.h"

namespace tn {
namespace {

TEST(Text, SameTextAsciiFoldsLettersOnly) {
  struct Case {
    const char *a, *b;
    bool same;
  };
  // The pairs @ and `, and [ and {, differ by 0x20 just as A and a do. A fold that merely flips
  // that bit without checking the letter range would wrongly call them equal.
  const Case cases[] = {
      {"Z", "z", true},        {"za", "ZA", true}, {"a", "A", true},        {"Icon", "ICON", true},
      {"", "", true},          {"@", "`", false},  {"[", "{", false},       {"Z", "[", false},
      {"a", "a ", false},      {"1", "1", true},   {"\xC0", "\xE0", false}, // Latin-1 is not folded
      {"\xE4", "\xC4", false},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(SameTextAscii(std::string_view(c.a), std::string_view(c.b)), c.same)
        << c.a << " / " << c.b;
    // The comparison must give the same answer with its arguments swapped, so neither side may be
    // the only one folded.
    EXPECT_EQ(SameTextAscii(std::string_view(c.b), std::string_view(c.a)), c.same)
        << c.b << " / " << c.a;
  }
  // The UTF-16 overload keeps to the same rule: ASCII letters fold, ä and Ä stay different.
  EXPECT_TRUE(SameTextAscii(std::u16string_view(u"Za"), std::u16string_view(u"zA")));
  EXPECT_FALSE(SameTextAscii(std::u16string_view(u"\u00E4"), std::u16string_view(u"\u00C4")));
}

TEST(Text, CaseFoldingKeepsEverythingButLetters) {
  // Holds both ends of each letter range and their direct neighbours, then bytes above 0x7F, which
  // are negative where char is signed and must still pass unchanged.
  const std::string all = "@AZ[`az{\x7F\x80\xC4\xE4\xFF";
  EXPECT_EQ(AsciiUpperCase(all), "@AZ[`AZ{\x7F\x80\xC4\xE4\xFF");
  EXPECT_EQ(AsciiLowerCase(all), "@az[`az{\x7F\x80\xC4\xE4\xFF");
  EXPECT_EQ(AsciiUpper(u'z'), u'Z');
  EXPECT_EQ(AsciiUpper(u'\u00E4'), u'\u00E4');
}

TEST(Text, EachTrimTakesItsOwnBlanks) {
  struct Case {
    std::string text, spaces, whitespace, controls;
  };
  // The three sets widen from column to column: the space alone, then also tab, CR and LF, then
  // control characters such as 0x01, 0x1F, \v and \f. Trimming stops at the first character
  // outside the set, so in the third row TrimWhitespace removes the leading space and halts at
  // 0x01.
  const Case cases[] = {
      {"  B  ", "B", "B", "B"},
      {"\t B \r\n", "\t B \r\n", "B", "B"},
      {" \x01 x \x1F", "\x01 x \x1F", "\x01 x \x1F", "x"},
      {"\v x \f", "\v x \f", "\v x \f", "x"},
      {"   ", "", "", ""},
      {"", "", "", ""},
      {" a b ", "a b", "a b", "a b"},
      {"\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0", "\xA0x\xA0"}, // bytes above 0x7F stay
  };
  for (const auto &c : cases) {
    EXPECT_EQ(TrimSpaces(c.text), c.spaces) << c.text;
    EXPECT_EQ(TrimWhitespace(c.text), c.whitespace) << c.text;
    EXPECT_EQ(TrimControls(c.text), c.controls) << c.text;
  }
}

// The result is the sequence's length in bytes, or 0 where no multi-byte sequence stands. Plain
// ASCII also gives 0, so a caller cannot take 0 to mean bad input.
TEST(Text, Utf8SequenceTakesWellFormedTextOnly) {
  struct Case {
    std::string text;
    std::size_t length;
    std::uint32_t codePoint;
  };
  // The rows sit on both sides of each limit. E0 9F BF would decode to 0x7FF, which already fits
  // in the two bytes DF BF, so it is refused, while E0 A0 80 gives 0x800, the first value that
  // needs three.
  const Case cases[] = {
      {"A", 0, 0},
      {"\xC2\x80", 2, 0x80},
      {"\xDF\xBF", 2, 0x7FF},
      {"\xC1\xBF", 0, 0}, // overlong
      {"\xE0\xA0\x80", 3, 0x800},
      {"\xE0\x9F\xBF", 0, 0}, // overlong
      {"\xED\x9F\xBF", 3, 0xD7FF},
      {"\xED\xA0\x80", 0, 0}, // a surrogate
      {"\xEF\xBF\xBF", 3, 0xFFFF},
      {"\xF0\x90\x80\x80", 4, 0x10000},
      {"\xF0\x8F\xBF\xBF", 0, 0}, // overlong
      {"\xF4\x8F\xBF\xBF", 4, 0x10FFFF},
      {"\xF4\x90\x80\x80", 0, 0}, // past U+10FFFF
      {"\xF8\x88\x80\x80\x80", 0, 0},
      {"\xE2\x82", 0, 0},     // cut short
      {"\xE2\x28\xA1", 0, 0}, // no continuation byte
      {"\x80", 0, 0},         // a lone continuation byte
      {"\xC3\xA9x", 2, 0xE9},
  };
  for (const auto &c : cases) {
    std::uint32_t cp = 0;
    EXPECT_EQ(Utf8Sequence(c.text, 0, cp), c.length) << testing::PrintToString(c.text);
    // The code point is compared only on success; nothing is promised about it when the length is
    // 0.
    if (c.length != 0) {
      EXPECT_EQ(cp, c.codePoint) << testing::PrintToString(c.text);
    }
    EXPECT_EQ(Utf8Sequence(c.text, 0), c.length) << testing::PrintToString(c.text);
  }
  // A sequence is judged where it stands, up to the end of the text.
  EXPECT_EQ(Utf8Sequence("ab\xC3\xA9", 2), 2u);
  // The lead byte is the last of the text, so its continuation is missing and the sequence does
  // not count.
  EXPECT_EQ(Utf8Sequence("ab\xC3", 2), 0u);
}

// The limit counts bytes, not characters. A sequence that would cross it is dropped whole, so the
// result may be shorter than the limit, even empty: a four-byte character under a limit of 3
// leaves nothing.
TEST(Text, CutUtf8NeverEndsInsideASequence) {
  const struct {
    const char *text;
    std::size_t max;
    const char *want;
  } cases[] = {
      {"abc", 5, "abc"},
      {"abc", 2, "ab"},
      {"a\xC3\xA9", 2, "a"}, // é does not fit whole
      {"a\xC3\xA9", 3, "a\xC3\xA9"},
      {"\xF0\x9F\x98\x80z", 3, ""},
      {"\xF0\x9F\x98\x80z", 4, "\xF0\x9F\x98\x80"},
      {"a\xC3\xC3\xC3", 3, "a\xC3\xC3"}, // stray bytes count one by one
  };
  for (const auto &c : cases)
    EXPECT_EQ(CutUtf8(c.text, c.max), c.want) << testing::PrintToString(c.text) << " " << c.max;
}

TEST(Text, WithFullStopAddsOneWhereMissing) {
  EXPECT_EQ(WithFullStop(std::string("Cannot open file x")), "Cannot open file x.");
  EXPECT_EQ(WithFullStop(std::string("Done.")), "Done.");
  EXPECT_EQ(WithFullStop(std::string("Wait...")), "Wait...");
  // Empty text has no last character to look at and still gets its full stop.
  EXPECT_EQ(WithFullStop(std::string()), ".");
}

TEST(ScopeGuard, RunsOnEveryPathOut) {
  int runs = 0;
  {
    // The guard needs a name: an unnamed temporary would be destroyed at the end of its own
    // statement, and the count would already be 1 at the check below.
    const ScopeGuard count([&] { ++runs; });
    EXPECT_EQ(runs, 0);
  }
  EXPECT_EQ(runs, 1);
  try {
    // Here the guard is destroyed while the exception unwinds the block, which brings the count to
    // 2.
    const ScopeGuard count([&] { ++runs; });
    throw std::runtime_error("out");
  } catch (const std::runtime_error &) {
  }
  EXPECT_EQ(runs, 2);
}

} // namespace
} // namespace tn
