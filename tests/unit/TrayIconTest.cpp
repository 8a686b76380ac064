// The tray icon of the main window, in groups: clicks and keys; a restarted shell, its answers
// and the calls it re-enters; the end of the session; the retry while the shell refuses the icon;
// a lost icon bringing a hidden window back; a lone form's icon; the tooltip's source.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "CaseName.h"
#include "RecordingWindowSystem.h"

namespace {

using namespace msg;

// What the shell tells the icon, and how long after the previous notification.
struct Heard {
  std::intptr_t Notification;  // the callback message's lParam
  std::uint32_t After = 0;     // milliseconds
};

struct ClickCase {
  const char* Name;
  std::vector<Heard> Notifications;
  int Toggles;
};

// The click rule's cases are its own (TrayRulesTest); these show what reaches it.
class TrayClicks : public Form1App, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(TrayClicks, ToggleTheMainWindow)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  for (const Heard& heard : GetParam().Notifications) {
    record.Now += heard.After;
    ToIcon(FakeCallbackMessage, 1, heard.Notification);
  }

  std::vector<ShowCommand> expected{ShowCommand::Show};
  for (int i = 0; i < GetParam().Toggles; ++i)
    expected.push_back(i % 2 == 0 ? ShowCommand::Hide : ShowCommand::ShowNoActivate);
  EXPECT_EQ(Window().Shows, expected);
  EXPECT_EQ(form->Visible(), GetParam().Toggles % 2 == 0);
}

constexpr std::intptr_t IconId = std::intptr_t{1} << 16;  // newer shells put the icon's id here
constexpr std::intptr_t KeySelect = nin::KeySelect;

INSTANTIATE_TEST_SUITE_P(
    Sequences, TrayClicks,
    ::testing::Values(ClickCase{"Click", {{LButtonDown}, {LButtonUp}}, 1},
                      ClickCase{
                          "IconIdInHighWord", {{IconId | LButtonDown}, {IconId | LButtonUp}}, 1},
                      // The clock and the double-click time are the window system's.
                      ClickCase{"KeySelectTwiceAtOnce", {{KeySelect}, {KeySelect}}, 1},
                      ClickCase{"KeySelectsApart", {{KeySelect}, {KeySelect, 500}}, 2}),
    CaseName());

using TrayKeys = Form1App;

TEST_F(TrayKeys, TheWindowSystemsDoubleClickTimeCounts)
{
  record.DoubleClickTime = 900;
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  ToIcon(FakeCallbackMessage, 1, KeySelect);
  record.Now += 800;
  ToIcon(FakeCallbackMessage, 1, KeySelect);
  EXPECT_EQ(Window().Shows, (std::vector{ShowCommand::Show, ShowCommand::Hide}));
}

using TrayShell = Form1App;

TEST_F(TrayShell, ANewShellGetsTheIconAgain)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  ToIcon(FakeTaskbarCreated);
  EXPECT_EQ(Icon().Adds, (std::vector<std::u16string>{u"Notifier", u"Notifier"}));
  EXPECT_EQ(Icon().Removes, 0);
  EXPECT_TRUE(form->TrayIcon1->InTray());
}

TEST_F(TrayShell, AHiddenIconStaysHidden)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  form->TrayIcon1->SetVisible(false);
  EXPECT_EQ(Icon().Removes, 1);
  EXPECT_FALSE(form->TrayIcon1->InTray());
  ToIcon(FakeTaskbarCreated);
  EXPECT_EQ(Icon().Adds.size(), 1u);

  form->TrayIcon1->SetVisible(true);
  EXPECT_EQ(Icon().Adds.size(), 2u);
  EXPECT_TRUE(form->TrayIcon1->InTray());
}

// Whatever the shell answered, an add may have reached it: the icon is removed at the end, and
// it counts as in the tray only once the shell has said so.
struct AnswerCase {
  const char* Name;
  Recording::ShellAnswer Answer;
  bool InTray;
};

class ShellAnswers : public Form1App, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(ShellAnswers, TheIconIsRemovedWhateverTheShellSaid)
{
  record.AddAnswer = GetParam().Answer;
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(form->TrayIcon1->InTray(), GetParam().InTray);

  app.reset();
  EXPECT_EQ(Icon().Removes, 1);
  EXPECT_FALSE(Icon().InTray) << "a dead icon stays in the tray";
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ShellAnswers,
    ::testing::Values(AnswerCase{"Accepts", Recording::ShellAnswer::Accepts, true},
                      AnswerCase{"Refuses", Recording::ShellAnswer::Refuses, false},
                      AnswerCase{"TimesOut", Recording::ShellAnswer::TimesOut, false}),
    CaseName());

TEST_F(TrayShell, AnIconRefusedAtTheStartArrivesWithANewShell)
{
  record.AddAnswer = Recording::ShellAnswer::Refuses;
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_FALSE(form->TrayIcon1->InTray());
  record.AddAnswer = Recording::ShellAnswer::Accepts;
  ToIcon(FakeTaskbarCreated);
  EXPECT_TRUE(form->TrayIcon1->InTray());
  EXPECT_TRUE(Icon().InTray);
}

TEST_F(TrayShell, AgreesToEndTheSession)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(ToIcon(QueryEndSession).Result, 1);
  EXPECT_EQ(Icon().Removes, 0);
}

TEST_F(TrayShell, TheSessionsEndIsFinal)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  ToIcon(EndSession, 0);
  EXPECT_EQ(Icon().Removes, 0) << "the session goes on";
  ToIcon(EndSession, 1);
  EXPECT_EQ(Icon().Removes, 1);
  EXPECT_EQ(Icon().Destroyed, 0);

  ToIcon(FakeTaskbarCreated);
  form->TrayIcon1->SetVisible(false);
  form->TrayIcon1->SetVisible(true);
  EXPECT_EQ(Icon().Adds.size(), 1u) << "the icon came back after the session's end";
  EXPECT_FALSE(Icon().InTray);
  EXPECT_FALSE(form->TrayIcon1->InTray());
  app.reset();
  EXPECT_EQ(Icon().Removes, 1);
}

// The shell's calls let the thread handle messages sent to it meanwhile: whatever arrives then,
// the component's idea of the tray stays the shell's, and at the end no icon is left behind.
class ShellCallReentry;
using Step = void (*)(ShellCallReentry& test);

struct ReentryCase {
  const char* Name;
  std::function<void()> Recording::*Moment;  // the call that is under way
  Step Start;                                // what makes it
  Step Arrives;                              // what comes in during it
  bool InTray;                               // where the icon stands afterwards
  // How the shell answers the call under way, and any add made during it.
  Recording::ShellAnswer First = Recording::ShellAnswer::Accepts;
  Recording::ShellAnswer During = Recording::ShellAnswer::Accepts;
  // A window hidden to the tray comes back: the shell's latest word was a refusal.
  bool HiddenComesBack = false;
};

// Each sequence with the main window shown, and hidden to the tray, where an answer that is no
// longer the shell's latest must not bring the window back.
class ShellCallReentry : public Form1App,
                         public ::testing::WithParamInterface<std::tuple<ReentryCase, bool>> {
 public:
  void EndTheSession() { ToIcon(EndSession, 1); }
  void NewShell() { ToIcon(FakeTaskbarCreated); }
  void ShowTheIcon(bool visible) { form->TrayIcon1->SetVisible(visible); }
  void ShowTheIconAgain()
  {
    ShowTheIcon(false);
    ShowTheIcon(true);
  }
};

TEST_P(ShellCallReentry, LeavesTheComponentAgreeingWithTheShell)
{
  const ReentryCase& c = std::get<0>(GetParam());
  const bool hidden = std::get<1>(GetParam());
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  if (hidden)
    ToForm(msg::SysCommand, sc::Minimize);
  bool arrived = false;
  record.AddAnswer = c.First;
  record.*c.Moment = [&] {
    if (!arrived) {
      arrived = true;
      record.AddAnswer = c.During;
      c.Arrives(*this);
    }
  };
  c.Start(*this);

  EXPECT_TRUE(arrived);
  EXPECT_EQ(Icon().InTray, c.InTray) << "the shell";
  EXPECT_EQ(form->TrayIcon1->InTray(), c.InTray) << "the component";
  EXPECT_EQ(form->Visible(), !hidden || c.HiddenComesBack);
  record.*c.Moment = nullptr;
  app.reset();
  EXPECT_FALSE(Icon().InTray) << "a dead icon stays in the tray";
}

void EndTheSession(ShellCallReentry& test) { test.EndTheSession(); }
void NewShell(ShellCallReentry& test) { test.NewShell(); }
void HideTheIcon(ShellCallReentry& test) { test.ShowTheIcon(false); }
void ShowTheIcon(ShellCallReentry& test) { test.ShowTheIcon(true); }
void ShowTheIconAgain(ShellCallReentry& test) { test.ShowTheIconAgain(); }

INSTANTIATE_TEST_SUITE_P(
    Sequences, ShellCallReentry,
    ::testing::Combine(
        ::testing::Values(
            ReentryCase{"NewShellDuringTheSessionsEnd", &Recording::DuringRemoval, EndTheSession,
                        NewShell, false},
            ReentryCase{"ShownDuringTheSessionsEnd", &Recording::DuringRemoval, EndTheSession,
                        ShowTheIcon, false},
            ReentryCase{"SessionEndsDuringAnAdd", &Recording::DuringAdd, NewShell, EndTheSession,
                        false},
            ReentryCase{"SessionEndsDuringTheAddOfAHiddenIcon", &Recording::DuringAdd,
                        ShowTheIconAgain, EndTheSession, false},
            ReentryCase{"ShownWhileBeingHidden", &Recording::DuringRemoval, HideTheIcon,
                        ShowTheIcon, true},
            ReentryCase{"HiddenWhileBeingAdded", &Recording::DuringAdd, NewShell, HideTheIcon,
                        false},
            // The answer of the call that began last stands, whichever ends last.
            ReentryCase{"NewShellDuringARefusedAdd", &Recording::DuringAdd, NewShell, NewShell,
                        true, Recording::ShellAnswer::Refuses, Recording::ShellAnswer::Accepts},
            ReentryCase{"ShownDuringARefusedAdd", &Recording::DuringAdd, NewShell, ShowTheIcon,
                        true, Recording::ShellAnswer::Refuses, Recording::ShellAnswer::Accepts},
            ReentryCase{"RefusedDuringAnAcceptedAdd", &Recording::DuringAdd, NewShell, NewShell,
                        false, Recording::ShellAnswer::Accepts, Recording::ShellAnswer::Refuses,
                        true}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<ReentryCase, bool>>& row) {
      return std::string(std::get<0>(row.param).Name) +
             (std::get<1>(row.param) ? "Hidden" : "Shown");
    });

// While the shell refuses the icon it is asked again, quietly, on a timer that lives only while
// the icon is wanted and missing.
using TrayRetry = Form1App;

TEST_F(TrayRetry, ARefusedIconIsAskedForAgainUntilTheShellTakesIt)
{
  record.AddAnswer = Recording::ShellAnswer::Refuses;
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  TrayRetrySchedule schedule;
  std::vector<std::uint32_t> waits{schedule.NextWait()};
  ASSERT_EQ(Icon().Timers, waits);
  for (int i = 0; i < 7; ++i) {
    ASSERT_NO_FATAL_FAILURE(Tick());
    waits.push_back(schedule.NextWait());
  }
  EXPECT_EQ(Icon().Timers, waits) << "one try per tick, each waiting as long as the schedule says";
  EXPECT_EQ(Icon().Adds.size(), 8u);
  EXPECT_FALSE(form->TrayIcon1->InTray());

  record.AddAnswer = Recording::ShellAnswer::Accepts;
  ASSERT_NO_FATAL_FAILURE(Tick());
  EXPECT_TRUE(Icon().InTray);
  EXPECT_TRUE(form->TrayIcon1->InTray());
  EXPECT_FALSE(Icon().TimerRuns) << "a timer runs while the icon is in";
  EXPECT_EQ(Icon().Adds.size(), 9u);
  EXPECT_EQ(Window().Shows, std::vector{ShowCommand::Show}) << "the window changed";
}

TEST_F(TrayRetry, NoTimerWhileAllIsWell)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  ToIcon(FakeTaskbarCreated);
  EXPECT_TRUE(Icon().Timers.empty());
}

// Only the retry's own tick, while it waits, asks the shell: not another program's timer
// message, nor one that was queued before the timer was stopped.
TEST_F(TrayRetry, OnlyItsOwnTimerWhileItWaitsAsksTheShell)
{
  record.AddAnswer = Recording::ShellAnswer::Refuses;
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  form->Hide();
  ToIcon(msg::Timer, NotifyIcon::TimerId + 1);
  EXPECT_EQ(Icon().Adds.size(), 1u) << "another timer's message asked the shell";
  EXPECT_FALSE(form->Visible()) << "another timer's message brought the window back";

  record.AddAnswer = Recording::ShellAnswer::Accepts;
  ASSERT_NO_FATAL_FAILURE(Tick());
  ASSERT_TRUE(form->TrayIcon1->InTray());
  record.AddAnswer = Recording::ShellAnswer::TimesOut;
  ToIcon(msg::Timer, NotifyIcon::TimerId);
  EXPECT_EQ(Icon().Adds.size(), 2u) << "a timer message after the timer stopped asked the shell";
  EXPECT_TRUE(form->TrayIcon1->InTray());
  EXPECT_FALSE(form->Visible());
}

// An icon the shell took but answered too late for is in doubt: it is asked for again, which
// puts it right whichever way the shell has it.
TEST_F(TrayRetry, AnAnswerThatCameTooLateIsCheckedAgain)
{
  record.AddAnswer = Recording::ShellAnswer::TimesOut;
  ASSERT_NO_FATAL_FAILURE(Start());
  record.AddAnswer = Recording::ShellAnswer::Accepts;
  ASSERT_NO_FATAL_FAILURE(Tick());
  EXPECT_TRUE(form->TrayIcon1->InTray());
  EXPECT_FALSE(Icon().TimerRuns);
}

TEST_F(TrayRetry, ANewShellIsAskedAtOnceAndTheWaitsStartAfresh)
{
  record.AddAnswer = Recording::ShellAnswer::Refuses;
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  for (int i = 0; i < 3; ++i)
    ASSERT_NO_FATAL_FAILURE(Tick());
  ASSERT_EQ(Icon().Adds.size(), 4u);

  ToIcon(FakeTaskbarCreated);
  EXPECT_EQ(Icon().Adds.size(), 5u) << "a new shell was not asked at once";
  EXPECT_TRUE(Icon().TimerRuns);
  EXPECT_EQ(Icon().Timers.back(), TrayRetrySchedule().NextWait());
}

// What ends the trying: the icon no longer wanted, the session's end, the program's end.
class TrayRetryStops;

struct StopCase {
  const char* Name;
  void (TrayRetryStops::*Stop)();
};

class TrayRetryStops : public Form1App, public ::testing::WithParamInterface<StopCase> {
 public:
  void Hide() { form->TrayIcon1->SetVisible(false); }
  void EndTheSession() { ToIcon(msg::EndSession, 1); }
  void Free() { app.reset(); }
};

TEST_P(TrayRetryStops, NoTimerIsLeft)
{
  record.AddAnswer = Recording::ShellAnswer::Refuses;
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  ASSERT_NO_FATAL_FAILURE(Tick());
  ASSERT_TRUE(Icon().TimerRuns);
  const std::size_t adds = Icon().Adds.size();

  (this->*GetParam().Stop)();
  EXPECT_FALSE(Icon().TimerRuns);
  EXPECT_EQ(Icon().Adds.size(), adds);
  EXPECT_EQ(Icon().Removes, 1) << "an icon asked for may be in the tray";
  app.reset();
  ASSERT_EQ(Icon().Destroyed, 1);
  EXPECT_FALSE(Icon().TimerOutlivedTheIcon);
  EXPECT_EQ(Icon().Removes, 1);
}

INSTANTIATE_TEST_SUITE_P(Moments, TrayRetryStops,
                         ::testing::Values(StopCase{"IconHidden", &TrayRetryStops::Hide},
                                           StopCase{"SessionEnded", &TrayRetryStops::EndTheSession},
                                           StopCase{"ProgramEnded", &TrayRetryStops::Free}),
                         CaseName());

// A window hidden to the tray has no way back once its icon is lost: it comes back minimized
// on its taskbar button, without taking the focus.
using LostIcon = Form1App;

TEST_F(LostIcon, AHiddenWindowComesBackWhenANewShellRefusesTheIcon)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  ToForm(msg::SysCommand, sc::Minimize);
  ASSERT_FALSE(form->Visible());

  record.AddAnswer = Recording::ShellAnswer::Refuses;
  ToIcon(FakeTaskbarCreated);
  EXPECT_EQ(Window().Shows,
            (std::vector{ShowCommand::Show, ShowCommand::Hide, ShowCommand::MinimizeNoActivate}));

  // The icon back, nothing else changes; a click hides what the user sees.
  record.AddAnswer = Recording::ShellAnswer::Accepts;
  ASSERT_NO_FATAL_FAILURE(Tick());
  EXPECT_TRUE(form->TrayIcon1->InTray());
  EXPECT_EQ(Window().Shows.size(), 3u);
  ToIcon(FakeCallbackMessage, 1, msg::LButtonDown);
  ToIcon(FakeCallbackMessage, 1, msg::LButtonUp);
  EXPECT_EQ(Window().Shows.back(), ShowCommand::Hide);
}

TEST_F(LostIcon, AHiddenWindowComesBackWhenARetryIsRefused)
{
  record.AddAnswer = Recording::ShellAnswer::Refuses;
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  form->Hide();
  ASSERT_NO_FATAL_FAILURE(Tick());
  EXPECT_EQ(Window().Shows,
            (std::vector{ShowCommand::Show, ShowCommand::Hide, ShowCommand::MinimizeNoActivate}));
}

// What a real shell does at each restart and each change of scaling.
TEST_F(LostIcon, AHiddenWindowWhoseIconANewShellTakesStaysHidden)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  ToForm(msg::SysCommand, sc::Minimize);
  ToIcon(FakeTaskbarCreated);
  EXPECT_EQ(Icon().Adds.size(), 2u);
  EXPECT_TRUE(form->TrayIcon1->InTray());
  EXPECT_EQ(Window().Shows, (std::vector{ShowCommand::Show, ShowCommand::Hide}));
}

TEST_F(LostIcon, AShownWindowStaysAsItIs)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  record.AddAnswer = Recording::ShellAnswer::Refuses;
  ToIcon(FakeTaskbarCreated);
  ASSERT_NO_FATAL_FAILURE(Tick());
  EXPECT_EQ(Window().Shows, std::vector{ShowCommand::Show});
}

TEST_F(LostIcon, NothingChangesBeforeTheWindowIsFirstShown)
{
  record.AddAnswer = Recording::ShellAnswer::Refuses;
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_TRUE(Window().Shows.empty());
  app->Run();
  EXPECT_EQ(Window().Shows, std::vector{ShowCommand::Show});
}

// A form with no application of its own: the title is whatever the test attaches it with.
class LoneTrayIcon : public ::testing::Test {
 protected:
  void Attach(TForm1& form, const std::string& iconLines, std::u16string_view title = u"")
  {
    LoadComponent(
        form,
        ReadDefinition("Form1 : TForm1 {\n  TrayIcon1 : TTrayIcon {\n" + iconLines + "\n  }\n}"),
        FrameworkClasses());
    form.Attach({windows, title});
    ASSERT_EQ(record.Icons.size(), 1u);
  }

  Recording record;
  RecordingWindowSystem windows{record};
};

TEST_F(LoneTrayIcon, FreeingTheFormRemovesTheIcon)
{
  {
    TForm1 form(nullptr);
    ASSERT_NO_FATAL_FAILURE(Attach(form, "Visible = true"));
    ASSERT_TRUE(record.Icons[0].InTray);
    EXPECT_EQ(record.Icons[0].Removes, 0);
  }
  EXPECT_EQ(record.Icons[0].Removes, 1);
  EXPECT_FALSE(record.Icons[0].InTray) << "a dead icon stays in the tray";
  EXPECT_EQ(record.Icons[0].Destroyed, 1);
}

TEST_F(LoneTrayIcon, InvisibleIconIsNotAdded)
{
  TForm1 form(nullptr);
  ASSERT_NO_FATAL_FAILURE(Attach(form, "Hint = \"Hi\""));
  EXPECT_TRUE(record.Icons[0].Adds.empty());
  form.TrayIcon1->SetVisible(true);
  EXPECT_EQ(record.Icons[0].Adds, (std::vector<std::u16string>{u"Hi"}));
}

// The tooltip is the icon's hint, or else the application's title, cut to a tooltip's length.
struct TipCase {
  const char* Name;
  std::string Hint;  // the stored definition's line, if any
  std::u16string Title;
  std::u16string Tip;
};

class TrayTipSource : public LoneTrayIcon, public ::testing::WithParamInterface<TipCase> {};

TEST_P(TrayTipSource, IsTheHintOrTheTitle)
{
  TForm1 form(nullptr);
  ASSERT_NO_FATAL_FAILURE(Attach(form, "Visible = true " + GetParam().Hint, GetParam().Title));
  EXPECT_EQ(form.TrayIcon1->Tip(), GetParam().Tip);
  EXPECT_EQ(record.Icons[0].Adds, (std::vector<std::u16string>{GetParam().Tip}));
}

INSTANTIATE_TEST_SUITE_P(
    Sources, TrayTipSource,
    ::testing::Values(
        TipCase{"TheHint", "Hint = \"Bell\"", u"", u"Bell"},
        TipCase{"TheHintOverTheTitle", "Hint = \"Bell\"", u"Notifier", u"Bell"},
        TipCase{"TheTitleWithoutAHint", "", u"Notifier", u"Notifier"},
        TipCase{"TheTitleForAnEmptyHint", "Hint = \"\"", u"Notifier", u"Notifier"},
        TipCase{"NeitherGivesAnEmptyTip", "", u"", u""},
        TipCase{"TheHintCut", "Hint = \"" + std::string(126, 'h') + "\xF0\x9F\x94\x94\"", u"",
                std::u16string(126, u'h')},
        TipCase{"TheTitleCut", "", std::u16string(200, u't'), std::u16string(127, u't')}),
    CaseName());

}  // namespace
