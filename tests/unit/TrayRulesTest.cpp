// The tray icon's click rule and tooltip length rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaseName.h"
#include "Messages.h"
#include "TrayRules.h"

namespace {

using namespace msg;

struct ClickCase {
  const char* Name;
  std::vector<std::uint32_t> Notifications;
  int Clicks;
};

class ClickRule : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ClickRule, CountsClicks)
{
  TrayClickMark mark;
  int clicks = 0;
  for (const std::uint32_t notification : GetParam().Notifications)
    clicks += mark.Notify(notification) ? 1 : 0;
  EXPECT_EQ(clicks, GetParam().Clicks);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, ClickRule,
    ::testing::Values(
        ClickCase{"DownUp", {LButtonDown, LButtonUp}, 1},
        ClickCase{"DoubleClickIsOneClick", {LButtonDown, LButtonUp, LButtonDblClk, LButtonUp}, 1},
        ClickCase{"UpWithoutDown", {LButtonUp}, 0},
        ClickCase{"DownOnly", {LButtonDown}, 0},
        ClickCase{"RepeatedDownsThenUp", {LButtonDown, LButtonDown, LButtonDown, LButtonUp}, 1},
        ClickCase{"SecondUpAfterClick", {LButtonDown, LButtonUp, LButtonUp}, 1},
        ClickCase{"RightButton", {RButtonDown, RButtonUp}, 0},
        ClickCase{"MiddleButton", {MButtonDown, MButtonUp}, 0},
        ClickCase{"RightDownLeftUp", {RButtonDown, LButtonUp}, 0},
        ClickCase{"MovesBetween", {LButtonDown, MouseMove, MouseMove, LButtonUp}, 1},
        ClickCase{"OtherButtonsBetween", {LButtonDown, RButtonDown, RButtonUp, LButtonUp}, 1},
        ClickCase{"TwoClicks", {LButtonDown, LButtonUp, LButtonDown, LButtonUp}, 2},
        ClickCase{"NothingYet", {}, 0}),
    CaseName());

struct TipCase {
  const char* Name;
  std::u16string Text;
  std::u16string Tip;
};

class TrayTipLength : public ::testing::TestWithParam<TipCase> {};

TEST_P(TrayTipLength, CutsWithoutSplittingPairs)
{
  const std::u16string tip = TrayTip(GetParam().Text);
  EXPECT_EQ(tip, GetParam().Tip);
  EXPECT_LE(tip.size(), MaxTrayTipLength);
}

const std::u16string Bell = u"\U0001F514";

INSTANTIATE_TEST_SUITE_P(
    Texts, TrayTipLength,
    ::testing::Values(
        TipCase{"Empty", u"", u""},
        TipCase{"Short", u"Notifier", u"Notifier"},
        TipCase{"Exactly127", std::u16string(127, u'a'), std::u16string(127, u'a')},
        TipCase{"Cut128To127", std::u16string(128, u'a'), std::u16string(127, u'a')},
        TipCase{"CutMuchLonger", std::u16string(1000, u'a'), std::u16string(127, u'a')},
        TipCase{"PairStraddlingTheCutIsDropped", std::u16string(126, u'a') + Bell + u"z", std::u16string(126, u'a')},
        TipCase{"PairEndingAt127IsKept", std::u16string(125, u'a') + Bell + u"z", std::u16string(125, u'a') + Bell},
        TipCase{"PairEndingAt127Unchanged", std::u16string(125, u'a') + Bell, std::u16string(125, u'a') + Bell}),
    CaseName());

}  // namespace
