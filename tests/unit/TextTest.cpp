// UTF-8 to UTF-16 conversion, valid and invalid input.
#include <gtest/gtest.h>

#include <string>

#include "CaseName.h"
#include "Text.h"

namespace {

constexpr std::size_t None = std::string_view::npos;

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
  std::size_t invalid = 12345;
  EXPECT_EQ(Utf8ToUtf16(c.Bytes, &invalid), c.Text);
  EXPECT_EQ(invalid, c.FirstInvalid);
  EXPECT_EQ(Utf8ToUtf16(c.Bytes), c.Text) << "the result must not depend on asking for the offset";
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, Utf8Conversion,
    ::testing::Values(
        Utf8Case{"Empty", "", u"", None},
        Utf8Case{"Ascii", "Form1", u"Form1", None},
        Utf8Case{"TwoBytes", "Gr\xC3\xBC\xC3\x9F" "e", u"Gr\u00FC\u00DFe", None},
        Utf8Case{"ThreeBytes", "\xE2\x9C\x93", u"\u2713", None},
        Utf8Case{"FourBytesBecomePair", "\xF0\x9F\x94\x94", u"\U0001F514", None},
        Utf8Case{"HighestCodePoint", "\xF4\x8F\xBF\xBF", u"\U0010FFFF", None},
        Utf8Case{"StrayContinuation", "a\x80" "b", u"a\uFFFDb", 1},
        Utf8Case{"TruncatedBeforeAscii", "a\xE2\x82" "b", u"a\uFFFDb", 1},
        Utf8Case{"TruncatedAtEnd", "ab\xF0\x9F\x94", u"ab\uFFFD", 2},
        Utf8Case{"OverlongTwoBytes", "\xC0\xAF", u"\uFFFD\uFFFD", 0},
        Utf8Case{"OverlongThreeBytes", "\xE0\x80\xAF", u"\uFFFD", 0},
        Utf8Case{"EncodedSurrogate", "x\xED\xA0\x80", u"x\uFFFD", 1},
        Utf8Case{"AboveUnicode", "\xF4\x90\x80\x80", u"\uFFFD", 0},
        Utf8Case{"ImpossibleLead", "ok\xFF", u"ok\uFFFD", 2},
        Utf8Case{"OnlyTheFirstFaultIsLocated", "\xC3\xA9\x80\xFF", u"\u00E9\uFFFD\uFFFD", 2}),
    CaseName());

}  // namespace
