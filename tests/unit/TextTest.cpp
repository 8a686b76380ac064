// UTF-8 and UTF-16: conversion both ways, valid and invalid input, and cuts at characters.
#include <gtest/gtest.h>

#include <string>

#include "CaseName.h"
#include "Text.h"

namespace {

// The offset expected for wholly valid input. As npos it cannot be mistaken for a real offset, not
// even 0, which OverlongTwoBytes expects for a fault in the very first byte.
constexpr std::size_t None = std::string_view::npos;

// FirstInvalid counts bytes of the input, not units of the result: in OnlyTheFirstFaultIsLocated
// the valid first character takes two bytes but one unit, so the fault is at 2, not 1.
struct Utf8Case {
  const char* Name;
  std::string Bytes;
  std::u16string Text;
  std::size_t FirstInvalid;
};

class Utf8Conversion : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Conversion, ConvertsAndLocatesTheFirstFault)
{
  const auto& c = GetParam();
  // Starts at a value no row expects, so a conversion that leaves the offset unwritten fails on
  // valid input too.
  std::size_t invalid = 12345;
  EXPECT_EQ(Utf8ToUtf16(c.Bytes, &invalid), c.Text);
  EXPECT_EQ(invalid, c.FirstInvalid);
  EXPECT_EQ(Utf8ToUtf16(c.Bytes), c.Text) << "the result must not depend on asking for the offset";
}

// The rows fix how many U+FFFD a fault gives. A lead byte that can begin a sequence takes the
// continuation bytes after it into one replacement, so E0 80 AF gives one. C0 can begin nothing,
// so C0 AF gives two. A byte that continues nothing is kept: E2 82 before b gives one replacement,
// then b. Literals are split before b and e because a hex escape would swallow those letters as
// further digits.
INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Conversion,
    ::testing::Values(Utf8Case{"Empty", "", u"", None}, Utf8Case{"Ascii", "Form1", u"Form1", None},
                      Utf8Case{"TwoBytes",
                               "Gr\xC3\xBC\xC3\x9F"
                               "e",
                               u"Gr\u00FC\u00DFe", None},
                      Utf8Case{"ThreeBytes", "\xE2\x9C\x93", u"\u2713", None},
                      Utf8Case{"FourBytesBecomePair", "\xF0\x9F\x94\x94", u"\U0001F514", None},
                      Utf8Case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", None},
                      Utf8Case{"StrayContinuation",
                               "a\x80"
                               "b",
                               u"a\uFFFDb", 1},
                      Utf8Case{"TruncatedBeforeAscii",
                               "a\xE2\x82"
                               "b",
                               u"a\uFFFDb", 1},
                      Utf8Case{"TruncatedAtEnd", "ab\xF0\x9F\x94", u"ab\uFFFD", 2},
                      Utf8Case{"OverlongTwoBytes", "\xC0\xAF", u"\uFFFD\uFFFD", 0},
                      Utf8Case{"OverlongThreeBytes", "\xE0\x80\xAF", u"\uFFFD", 0},
                      Utf8Case{"EncodedSurrogate", "x\xED\xA0\x80", u"x\uFFFD", 1},
                      Utf8Case{"AboveUnicode", "\xF4\x90\x80\x80", u"\uFFFD", 0},
                      Utf8Case{"ImpossibleLead", "ok\xFF", u"ok\uFFFD", 2},
                      Utf8Case{"OnlyTheFirstFaultIsLocated", "\xC3\xA9\x80\xFF",
                               u"\u00E9\uFFFD\uFFFD", 2}),
    CaseName());

struct Utf16Case {
  const char* Name;
  std::u16string Text;
  std::string Bytes;
};

class Utf16Conversion : public ::testing::TestWithParam<Utf16Case> {};

TEST_P(Utf16Conversion, ConvertsWholeCharacters)
{
  EXPECT_EQ(Utf16ToUtf8(GetParam().Text), GetParam().Bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf16Conversion,
    ::testing::Values(Utf16Case{"Empty", u"", ""}, Utf16Case{"Ascii", u"Form1", "Form1"},
                      // A system message as a German system gives it.
                      Utf16Case{"Accented", u"Zu viele ge\u00F6ffnete Dateien.",
                                "Zu viele ge\xC3\xB6"
                                "ffnete Dateien."},
                      Utf16Case{"ThreeBytes", u"\u2713\uFFFD", "\xE2\x9C\x93\xEF\xBF\xBD"},
                      Utf16Case{"PairBecomesFourBytes", u"a\U0001F514b",
                                "a\xF0\x9F\x94\x94"
                                "b"},
                      Utf16Case{"HighestCodePoint", u"\U0010FFFF", "\xF4\x8F\xBF\xBF"},
                      Utf16Case{"LoneLeadSurrogate", std::u16string{u'a', char16_t{0xD83D}, u'b'},
                                "a\xEF\xBF\xBD"
                                "b"},
                      Utf16Case{"LoneLeadAtEnd", std::u16string{u'a', char16_t{0xD83D}},
                                "a\xEF\xBF\xBD"},
                      Utf16Case{"LoneTrailSurrogate", std::u16string{char16_t{0xDD14}, u'b'},
                                "\xEF\xBF\xBD"
                                "b"}),
    CaseName());

TEST(Utf16Conversion, RoundTripsThroughUtf8)
{
  // Holds characters of one, two, three and four UTF-8 bytes. It must stay well formed, since a
  // lone surrogate would come back as U+FFFD.
  const std::u16string text = u"Notifier \u00E9\u4E2D\U0001F514";
  EXPECT_EQ(Utf8ToUtf16(Utf16ToUtf8(text)), text);
}

// Limit counts UTF-16 units, so a pair uses up two of it.
struct CutCase {
  const char* Name;
  std::u16string Text;
  std::size_t Limit;
  std::u16string Cut;
};

class CutAtCharacters : public ::testing::TestWithParam<CutCase> {};

// The cut may be one unit shorter than the limit: with ab and a pair, limit 3 falls inside the
// pair and leaves ab.
TEST_P(CutAtCharacters, NeverSplitsAPair)
{
  EXPECT_EQ(CutAtCharacter(GetParam().Text, GetParam().Limit), GetParam().Cut);
}

// LoneLeadIsACharacter needs the unit after the limit to be looked at: D83D is followed by b, not
// by a trail, so it stays.
INSTANTIATE_TEST_SUITE_P(
    Cuts, CutAtCharacters,
    ::testing::Values(CutCase{"Empty", u"", 3, u""}, CutCase{"Shorter", u"abc", 5, u"abc"},
                      CutCase{"Exact", u"abc", 3, u"abc"}, CutCase{"Longer", u"abcdef", 3, u"abc"},
                      CutCase{"Zero", u"abc", 0, u""},
                      CutCase{"PairFits", u"ab\U0001F514c", 4, u"ab\U0001F514"},
                      CutCase{"PairEndsTheText", u"ab\U0001F514", 4, u"ab\U0001F514"},
                      CutCase{"PairStraddlesTheLimit", u"ab\U0001F514c", 3, u"ab"},
                      CutCase{"LoneLeadIsACharacter", std::u16string{u'a', char16_t{0xD83D}, u'b'},
                              2, std::u16string{u'a', char16_t{0xD83D}}}),
    CaseName());

}  // namespace
