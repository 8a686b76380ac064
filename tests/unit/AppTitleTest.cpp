// The application title derived from the executable's path.
#include <gtest/gtest.h>

#include <string>

#include "AppTitle.h"
#include "CaseName.h"

namespace {

// ASCII lower-casing; an unpaired surrogate comes back as U+FFFD, as from any case mapping that
// works on well-formed text, so a title split inside a pair shows in the result.
std::u16string AsciiLower(std::u16string_view text)
{
  std::u16string lower;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const bool high = c >= 0xD800 && c <= 0xDBFF;
    const bool low = c >= 0xDC00 && c <= 0xDFFF;
    // The length test comes first so that a high surrogate at the very end never reads past the
    // view. A complete pair is copied unchanged, and the extra increment steps over its low half,
    // which would otherwise be taken for an unpaired one on the next turn.
    if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      lower += c;
      lower += text[++i];
    } else if (high || low) {
      lower += u'\xFFFD';
    } else {
      lower += (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c;
    }
  }
  return lower;
}

// One table row. GoogleTest builds the test's name from Name through CaseName, so each Name must
// be unique in the table and use only characters valid in an identifier.
struct TitleCase {
  const char* Name;
  std::u16string Path;
  std::u16string Title;
};

// The name before the dot is 1 + 299 = 300 characters, so a result cut at 256 would differ from
// the expected title, an L followed by 299 lower-case letters.
std::u16string LongName()
{
  return u"C:\\Program Files\\Some Rather Long Folder\\" + std::u16string(1, u'L') +
         std::u16string(299, u'O') + u".exe";
}

class TitleFromPath : public ::testing::TestWithParam<TitleCase> {};

TEST_P(TitleFromPath, KeepsFirstCharacterAndLowersTheRest)
{
  EXPECT_EQ(TitleFromModulePath(GetParam().Path, AsciiLower), GetParam().Title);
}

// For the first row, the text after the last backslash is NOTIFIER.Win32.exe, the cut at its first
// dot leaves NOTIFIER, and lowering all but the N gives Notifier. With forward slashes there is no
// backslash to cut at, so the folders stay in the title.
INSTANTIATE_TEST_SUITE_P(
    Paths, TitleFromPath,
    ::testing::Values(
        TitleCase{"CutAtFirstDot", u"C:\\Tools\\NOTIFIER.Win32.exe", u"Notifier"},
        TitleCase{"LowerCaseNameStaysLower", u"C:\\Tools\\notifier.exe", u"notifier"},
        TitleCase{"MixedCase", u"C:\\Tools\\Notifier.exe", u"Notifier"},
        TitleCase{"NoDot", u"C:\\Tools\\NOTIFIER", u"Notifier"},
        TitleCase{"NoFolder", u"NOTIFIER.exe", u"Notifier"},
        TitleCase{"LeadingDotGivesEmpty", u"C:\\Tools\\.Notifier.exe", u""},
        TitleCase{"SeveralDots", u"C:\\Tools\\My.Tray.Tool.exe", u"My"},
        TitleCase{"DotsInFoldersIgnored", u"C:\\v1.2\\x.y\\TRAY.exe", u"Tray"},
        TitleCase{"PathEndingInBackslash", u"C:\\Tools\\", u""}, TitleCase{"EmptyPath", u"", u""},
        TitleCase{"SingleCharacter", u"C:\\X.exe", u"X"},
        TitleCase{"LongerThan256KeptWhole", LongName(), u"L" + std::u16string(299, u'o')},
        TitleCase{"ForwardSlashIsNotASeparator", u"C:/Tools/NOTIFIER.exe", u"C:/tools/notifier"},
        TitleCase{"SurrogatePairFirst", u"C:\\Tools\\\U0001F514BELL.exe", u"\U0001F514bell"},
        TitleCase{"OnlyASurrogatePair", u"C:\\\U0001F514.exe", u"\U0001F514"}),
    CaseName());

TEST(TitleFromPathLowering, LowersOnlyTheRestOfTheName)
{
  // A string rather than a view, so the text is copied during the call and can still be compared
  // after it.
  std::u16string seen;
  const auto title = TitleFromModulePath(u"C:\\Apps.D\\ABC.exe", [&seen](std::u16string_view rest) {
    seen = rest;
    return std::u16string(u"lowered");
  });
  EXPECT_EQ(seen, u"BC");
  EXPECT_EQ(title, u"Alowered");
}

}  // namespace
