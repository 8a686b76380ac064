// Form sizes scaled to the screen's resolution, the window a form asks for, and where a window
// comes back after its screen changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "CaseName.h"
#include "Forms.h"
#include "RecordingWindowSystem.h"

namespace {

struct ScaleCase {
  int Value;
  int Dpi;
  int DesignDpi;
  int Scaled;
};

class ScaleSizes : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(ScaleSizes, RoundsHalfAwayFromZero)
{
  const auto& c = GetParam();
  EXPECT_EQ(ScaleToDpi(c.Value, c.Dpi, c.DesignDpi), c.Scaled);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ScaleSizes,
    ::testing::Values(ScaleCase{286, 96, 96, 286}, ScaleCase{75, 96, 96, 75},
                      ScaleCase{-11, 96, 96, -11}, ScaleCase{286, 120, 96, 358},  // 357.5
                      ScaleCase{75, 120, 96, 94},                                 // 93.75
                      ScaleCase{-11, 120, 96, -14},                               // -13.75
                      ScaleCase{13, 120, 96, 16},                                 // 16.25
                      ScaleCase{286, 144, 96, 429}, ScaleCase{75, 144, 96, 113},  // 112.5
                      ScaleCase{-11, 144, 96, -17},                               // -16.5
                      ScaleCase{1, 144, 96, 2}, ScaleCase{-1, 144, 96, -2},
                      ScaleCase{0, 144, 96, 0},
                      ScaleCase{358, 96, 120, 286}));  // 286.4, stored at a higher resolution

// A form with no application behind it: its own window, no taskbar button of its own.
class LoneForm : public ::testing::Test {
 protected:
  void Attach(const char* text)
  {
    LoadComponent(form, ReadDefinition(text), FrameworkClasses());
    form.Attach({windows, u""});
    ASSERT_EQ(record.Windows.size(), 1u);
  }

  Recording record;
  RecordingWindowSystem windows{record};
  TForm1 form{nullptr};
};

TEST_F(LoneForm, ScalesItsSizeFromTheStoredResolution)
{
  record.Dpi = 144;
  ASSERT_NO_FATAL_FAILURE(
      Attach("Form1 : TForm1 {\n"
             "  Caption = \"Lone\"\n"
             "  ClientWidth = 240\n"
             "  ClientHeight = 100\n"
             "  Color = clWindow\n"
             "  PixelsPerInch = 120\n"
             "}"));
  const FormWindowParams& params = record.Windows[0].Params;
  EXPECT_EQ(params.ClassName, u"TForm1");
  EXPECT_EQ(params.Caption, u"Lone");
  EXPECT_EQ(params.ClientWidth, 288);
  EXPECT_EQ(params.ClientHeight, 120);
  EXPECT_EQ(params.BackgroundColor, 5);
  EXPECT_FALSE(params.AppWindow);
}

TEST_F(LoneForm, ClosingHidesIt)
{
  ASSERT_NO_FATAL_FAILURE(Attach("Form1 : TForm1 {}"));
  form.Show();
  TMessage close{msg::Close, 0, 0, 0};
  EXPECT_TRUE(record.Windows[0].Target->Dispatch(close));
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(record.Windows[0].Shows,
            (std::vector<ShowCommand>{ShowCommand::Show, ShowCommand::Hide}));
  EXPECT_EQ(record.Terminates, 0);
}

TEST_F(LoneForm, LeavesUnhandledMessagesToTheSystem)
{
  ASSERT_NO_FATAL_FAILURE(Attach("Form1 : TForm1 {}"));
  TMessage paint{0x000F, 0, 0, 0};
  EXPECT_FALSE(record.Windows[0].Target->Dispatch(paint));
  EXPECT_TRUE(record.Windows[0].Defaults.empty()) << "the window system itself calls the default";
}

// Before a hidden or minimized window comes back it is moved where it can be grabbed, whatever
// brings it back; a window the user sees is never moved.
class ComesBack;

struct ComesBackCase {
  const char* Name;
  TRect Normal;                  // where the window stands when it comes back
  void (ComesBack::*Action)();   // what brings it back, or touches it
  std::vector<std::string> Log;  // what the window system is asked, from the action on
};

const TRect OffScreen{100, 900, 402, 1008};  // below a screen that shrank
const TRect WithinReach{100, 630, 402, 738};

class ComesBack : public Form1App, public ::testing::WithParamInterface<ComesBackCase> {
 public:
  void ClickTheIcon()
  {
    ToIcon(FakeCallbackMessage, 1, msg::LButtonDown);
    ToIcon(FakeCallbackMessage, 1, msg::LButtonUp);
  }
  void HiddenThenClicked()
  {
    form->Hide();
    record.Log.clear();
    ClickTheIcon();
  }
  void HiddenThenIconLost()
  {
    form->Hide();
    record.Log.clear();
    record.AddAnswer = Recording::ShellAnswer::Refuses;
    ToIcon(FakeTaskbarCreated);
  }
  void MinimizedThenRestored() { Restored(true, sc::Restore); }
  // As some tools send it: flags in the low four bits.
  void MinimizedThenRestoredWithFlags() { Restored(true, sc::Restore | 0x2); }
  void RestoredFromMaximized() { Restored(false, sc::Restore); }
  void ShownAgain() { form->Show(); }

 private:
  void Restored(bool minimized, std::uint32_t command)
  {
    Window().Place.Minimized = minimized;
    Window().Place.Maximized = !minimized;
    record.Log.clear();
    ToForm(msg::SysCommand, command);
  }
};

TEST_P(ComesBack, WhereItCanBeGrabbed)
{
  const ComesBackCase& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  Window().Place.Normal = c.Normal;
  record.Log.clear();
  (this->*c.Action)();
  EXPECT_EQ(record.Log, c.Log);
  if (std::find(c.Log.begin(), c.Log.end(), "move") != c.Log.end()) {
    ASSERT_EQ(Window().Moves.size(), 1u);
    EXPECT_EQ(Window().Moves[0].Normal, WithinReach) << "moved in by as little as it takes";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ComesBack,
    ::testing::Values(
        ComesBackCase{
            "ByTheIcon", OffScreen, &ComesBack::HiddenThenClicked, {"move", "show", "placed"}},
        ComesBackCase{
            "ByTheIconWithinReach", WithinReach, &ComesBack::HiddenThenClicked, {"show", "placed"}},
        ComesBackCase{"MinimizedWhenTheIconIsLost",
                      OffScreen,
                      &ComesBack::HiddenThenIconLost,
                      {"add", "move", "show", "placed"}},
        ComesBackCase{"FromTheTaskbar",
                      OffScreen,
                      &ComesBack::MinimizedThenRestored,
                      {"move", "default", "placed"}},
        ComesBackCase{"FromTheTaskbarWithFlags",
                      OffScreen,
                      &ComesBack::MinimizedThenRestoredWithFlags,
                      {"move", "default", "placed"}},
        // Seen by the user: not moved (Windows moves a shown window whose screen changes, Wine
        // moves none).
        ComesBackCase{"HiddenByTheIcon", OffScreen, &ComesBack::ClickTheIcon, {"hide", "placed"}},
        ComesBackCase{"ShownWhileShown", OffScreen, &ComesBack::ShownAgain, {"show"}},
        ComesBackCase{
            "RestoredFromMaximized", OffScreen, &ComesBack::RestoredFromMaximized, {"default"}}),
    CaseName());

// A taskbar along the top or left edge: the window comes back below or right of it.
struct PanelCase {
  const char* Name;
  TRect WorkArea;
  TRect Normal;
  std::optional<TRect> Expected;  // where it is moved on the screen; nothing: it is not moved
};

class ComesBackBesideAPanel : public Form1App, public ::testing::WithParamInterface<PanelCase> {};

TEST_P(ComesBackBesideAPanel, WhereItStandsOnTheScreen)
{
  const PanelCase& c = GetParam();
  record.WorkAreas = {c.WorkArea};
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  Window().Place.Normal = c.Normal;
  form->Hide();
  form->Show();
  if (c.Expected) {
    ASSERT_EQ(Window().Moves.size(), 1u);
    EXPECT_EQ(Window().Moves[0].Normal, *c.Expected);
  } else {
    EXPECT_EQ(Window().Moves.size(), 0u);
  }
}

const TRect PanelAtTop{0, 40, 1024, 768};
const TRect PanelAtLeft{60, 0, 1024, 768};

INSTANTIATE_TEST_SUITE_P(
    Taskbars, ComesBackBesideAPanel,
    ::testing::Values(
        PanelCase{"BelowATopPanel", PanelAtTop, {100, 100, 402, 208}, std::nullopt},
        PanelCase{"JustBelowATopPanel", PanelAtTop, {100, 50, 402, 158}, std::nullopt},
        PanelCase{"LowBelowATopPanel", PanelAtTop, {100, 700, 402, 808}, std::nullopt},
        PanelCase{"OffTheBottomBelowATopPanel",
                  PanelAtTop,
                  {100, 750, 402, 858},
                  TRect{100, 660, 402, 768}},
        PanelCase{"UnderATopPanel", PanelAtTop, {100, 20, 402, 128}, TRect{100, 40, 402, 148}},
        PanelCase{"RightOfALeftPanel", PanelAtLeft, {100, 100, 402, 208}, std::nullopt},
        PanelCase{
            "LeftOfALeftPanel", PanelAtLeft, {-400, 100, -98, 208}, TRect{60, 100, 362, 208}}),
    CaseName());

// A window manager may put a window that has shown where it last had it: the first place it
// takes is checked, and the window moved once if it is out of reach.
class PlacedAsItShows : public Form1App {
 protected:
  void SetUp() override
  {
    ASSERT_NO_FATAL_FAILURE(Start());
    app->Run();
    form->Hide();
    record.Log.clear();
  }
  // The system moves the shown window, and says so.
  void MovedBySystem(const TRect& normal)
  {
    Window().Place.Normal = normal;
    ToForm(msg::WindowPosChanged);
  }
};

const TRect AboveTheTop{100, -20, 402, 88};
const TRect BelowTheTop{100, 3, 402, 111};

// The show's own position change comes before the show returns (the fake's, as the system's):
// it is not the window manager's, which comes later.
TEST_F(PlacedAsItShows, OutOfReachIsMovedOnce)
{
  form->Show();
  MovedBySystem(AboveTheTop);
  EXPECT_EQ(record.Log, (std::vector<std::string>{"show", "placed", "default", "move"}));
  ASSERT_EQ(Window().Moves.size(), 1u);
  EXPECT_EQ(Window().Moves[0].Normal, (TRect{100, 0, 402, 108}));
  // A window manager that keeps its place would only move it back again.
  MovedBySystem(AboveTheTop);
  EXPECT_EQ(Window().Moves.size(), 1u);
}

class NotMovedLater;
struct LaterCase {
  const char* Name;
  void (NotMovedLater::*Then)();  // after the show, before the system moves it out of reach
};

class NotMovedLater : public PlacedAsItShows, public ::testing::WithParamInterface<LaterCase> {
 public:
  void PlacedWithinReach() { MovedBySystem(BelowTheTop); }
  void TakenByTheUser() { ToForm(msg::EnterSizeMove); }
  // Then shown by something else than the form.
  void HiddenAgain()
  {
    form->Hide();
    Window().Visible = true;
  }
};

TEST_P(NotMovedLater, OutOfReach)
{
  form->Show();
  (this->*GetParam().Then)();
  MovedBySystem(AboveTheTop);
  EXPECT_EQ(Window().Moves.size(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Once, NotMovedLater,
    ::testing::Values(LaterCase{"PlacedWithinReach", &NotMovedLater::PlacedWithinReach},
                      LaterCase{"TakenByTheUser", &NotMovedLater::TakenByTheUser},
                      LaterCase{"HiddenAgain", &NotMovedLater::HiddenAgain}),
    CaseName());

TEST_F(PlacedAsItShows, AfterARestoreToo)
{
  form->Show();
  ToForm(msg::EnterSizeMove);
  Window().Place.Minimized = true;
  ToForm(msg::SysCommand, sc::Restore);
  MovedBySystem(AboveTheTop);
  EXPECT_EQ(Window().Moves.size(), 1u);
}

// The first position change after the show is another program's (a window tool, a script): the
// window stays where it was put, and a later one is not checked either.
TEST_F(PlacedAsItShows, MovedByAnotherProgramStays)
{
  form->Show();
  Window().SentByAnotherThread = true;
  MovedBySystem(AboveTheTop);
  Window().SentByAnotherThread = false;
  MovedBySystem(AboveTheTop);
  EXPECT_EQ(Window().Moves.size(), 0u);
}

// Where the user takes the window, it stays, even out of reach: a panel came up at the top
// while the window showed, and the user moves it from under the panel.
TEST_F(PlacedAsItShows, TakenByTheUserOutOfReachStays)
{
  form->Show();
  record.WorkAreas = {{0, 200, 1024, 738}};
  ToForm(msg::EnterSizeMove);
  MovedBySystem(AboveTheTop);
  EXPECT_EQ(Window().Moves.size(), 0u);
}

}  // namespace
