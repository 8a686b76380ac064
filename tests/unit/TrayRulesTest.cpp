// The tray icon's rules: what counts as a click, how long a tooltip may be, and the retry's
// waits while the shell refuses the icon.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaseName.h"
#include "Messages.h"
#include "TrayRules.h"

namespace {

using namespace msg;
using nin::KeySelect;
using nin::Select;

// Passed to every Notify call. The key-select times are built around it: 1000 to 1499 is one
// millisecond inside it, 1000 to 1500 exactly on it, so a change here means changing those times
// too.
constexpr std::uint32_t DoubleClickTime = 500;

// One notification, heard at a time in milliseconds.
struct Heard {
  // Left implicit so that a bare notification in a case's list converts to a Heard at time 0;
  // cases that use only bare notifications therefore run entirely at time 0.
  Heard(std::uint32_t notification, std::uint32_t time = 0) : Notification(notification), Time(time)
  {
  }
  std::uint32_t Notification;
  std::uint32_t Time;
};

struct ClickCase {
  const char* Name;
  // Fed to one rule in this order.
  std::vector<Heard> Notifications;
  int Clicks;
};

class ClickRule : public ::testing::TestWithParam<ClickCase> {};

TEST_P(ClickRule, CountsClicks)
{
  // A new rule for each case, so a press or a time remembered from one sequence cannot reach the
  // next.
  TrayClickRule rule;
  int clicks = 0;
  for (const Heard& heard : GetParam().Notifications)
    clicks += rule.Notify(heard.Notification, heard.Time, DoubleClickTime) ? 1 : 0;
  // Only the total is compared; which notification made the click is not checked.
  EXPECT_EQ(clicks, GetParam().Clicks);
}

// Key selections are told apart by the time since the previous one, even if that one was not
// counted: 1000, 1400, 1800 is one click, since each gap is 400, though the last comes 800 after
// the first. The gap must be an unsigned 32-bit difference to survive the tick count's wrap:
// 0xFFFFFF00 to 0x10 is 272 ms, one click, and to 0x200 is 768 ms, two. A selection at time 0 must
// still count, so 0 cannot stand for "none yet".
INSTANTIATE_TEST_SUITE_P(
    Sequences, ClickRule,
    ::testing::Values(
        ClickCase{"DownUp", {LButtonDown, LButtonUp}, 1},
        ClickCase{"DoubleClickIsOneClick", {LButtonDown, LButtonUp, LButtonDblClk, LButtonUp}, 1},
        ClickCase{"UpWithoutDown", {LButtonUp}, 0}, ClickCase{"DownOnly", {LButtonDown}, 0},
        ClickCase{"RepeatedDownsThenUp", {LButtonDown, LButtonDown, LButtonDown, LButtonUp}, 1},
        ClickCase{"SecondUpAfterClick", {LButtonDown, LButtonUp, LButtonUp}, 1},
        ClickCase{"RightButton", {RButtonDown, RButtonUp}, 0},
        ClickCase{"MiddleButton", {MButtonDown, MButtonUp}, 0},
        ClickCase{"RightDownLeftUp", {RButtonDown, LButtonUp}, 0},
        ClickCase{"MovesBetween", {LButtonDown, MouseMove, MouseMove, LButtonUp}, 1},
        ClickCase{"OtherButtonsBetween", {LButtonDown, RButtonDown, RButtonUp, LButtonUp}, 1},
        ClickCase{"TwoClicks", {LButtonDown, LButtonUp, LButtonDown, LButtonUp}, 2},
        // What a versioned icon hears besides: the selection after a click's button-up, and the
        // context menu after a right click.
        ClickCase{"SelectAfterAClickIsThatClick", {LButtonDown, LButtonUp, Select}, 1},
        ClickCase{"SelectAlone", {Select}, 0},
        ClickCase{"ContextMenu", {RButtonDown, RButtonUp, ContextMenu}, 0},
        // Activation from the keyboard: Space comes once, Enter twice for one press.
        ClickCase{"KeySelect", {{KeySelect, 1000}}, 1},
        ClickCase{"KeySelectAtTimeZero", {{KeySelect, 0}}, 1},
        ClickCase{"EnterComesTwice", {{KeySelect, 1000}, {KeySelect, 1000}}, 1},
        ClickCase{"KeySelectsWithinTheDoubleClickTime", {{KeySelect, 1000}, {KeySelect, 1499}}, 1},
        ClickCase{"KeySelectsTheDoubleClickTimeApart", {{KeySelect, 1000}, {KeySelect, 1500}}, 2},
        ClickCase{"EachMeasuredFromThePrevious",
                  {{KeySelect, 1000}, {KeySelect, 1400}, {KeySelect, 1800}},
                  1},
        ClickCase{
            "KeySelectsAcrossTheTickCountsWrap", {{KeySelect, 0xFFFFFF00u}, {KeySelect, 0x10}}, 1},
        ClickCase{
            "KeySelectsApartAcrossTheWrap", {{KeySelect, 0xFFFFFF00u}, {KeySelect, 0x200}}, 2},
        ClickCase{"KeySelectLeavesAPressAlone", {LButtonDown, {KeySelect, 1000}, LButtonUp}, 2}),
    CaseName());

struct TipCase {
  const char* Name;
  std::u16string Text;
  std::u16string Tip;
};

class TrayTipLength : public ::testing::TestWithParam<TipCase> {};

// Where a cut may fall is the text's rule (TextTest); this is the tooltip's length.
TEST_P(TrayTipLength, CutsAt127) { EXPECT_EQ(TrayTip(GetParam().Text), GetParam().Tip); }

// Outside the Basic Multilingual Plane, so it takes two UTF-16 units, a surrogate pair.
const std::u16string Bell = u"\U0001F514";

// Lengths are in UTF-16 units. In the last case the pair fills units 127 and 128, so a plain cut
// at 127 would leave half of it; the whole pair goes and 126 units remain.
INSTANTIATE_TEST_SUITE_P(
    Texts, TrayTipLength,
    ::testing::Values(TipCase{"Short", u"Notifier", u"Notifier"},
                      TipCase{"Exactly127", std::u16string(127, u'a'), std::u16string(127, u'a')},
                      TipCase{"Cut128To127", std::u16string(128, u'a'), std::u16string(127, u'a')},
                      TipCase{"CutMuchLonger", std::u16string(1000, u'a'),
                              std::u16string(127, u'a')},
                      TipCase{"PairStraddlingTheCutIsDropped",
                              std::u16string(126, u'a') + Bell + u"z", std::u16string(126, u'a')}),
    CaseName());

TEST(TrayRetrySchedule, WaitsLongerAfterEachTryUpToASteadyPace)
{
  TrayRetrySchedule schedule;
  std::vector<std::uint32_t> waits;
  // Eight calls reach past the cap: the wait doubles up to 16000, the next doubling would give
  // 32000 but is held at 30000, and the last two show that it stays there.
  for (int i = 0; i < 8; ++i)
    waits.push_back(schedule.NextWait());
  EXPECT_EQ(waits,
            (std::vector<std::uint32_t>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
}

TEST(TrayRetrySchedule, StartsAfreshAfterAReset)
{
  TrayRetrySchedule schedule;
  // Uses up 1000, 2000 and 4000, so without the reset the next wait would be 8000.
  for (int i = 0; i < 3; ++i)
    schedule.NextWait();
  schedule.Reset();
  EXPECT_EQ(schedule.NextWait(), 1000u);
  EXPECT_EQ(schedule.NextWait(), 2000u);
}

}  // namespace
