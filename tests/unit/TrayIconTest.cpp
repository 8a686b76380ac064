// The tray icon of the main window: clicks, a restarted shell, the end of the session.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaseName.h"
#include "RecordingWindowSystem.h"

namespace {

struct ClickCase {
  const char* Name;
  std::vector<std::intptr_t> Notifications;  // the callback message's lParam
  int Toggles;
};

class TrayClicks : public Form1App, public ::testing::WithParamInterface<ClickCase> {};

TEST_P(TrayClicks, ToggleTheMainWindow)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  for (const std::intptr_t notification : GetParam().Notifications)
    ToIcon(FakeCallbackMessage, 1, notification);

  std::vector<ShowCommand> expected{ShowCommand::Show};
  for (int i = 0; i < GetParam().Toggles; ++i)
    expected.push_back(i % 2 == 0 ? ShowCommand::Hide : ShowCommand::ShowNoActivate);
  EXPECT_EQ(Window().Shows, expected);
  EXPECT_EQ(form->Visible(), GetParam().Toggles % 2 == 0);
}

using namespace msg;
constexpr std::intptr_t IconId = std::intptr_t{1} << 16;  // newer shells put the icon's id here

INSTANTIATE_TEST_SUITE_P(
    Sequences, TrayClicks,
    ::testing::Values(ClickCase{"Click", {LButtonDown, LButtonUp}, 1},
                      ClickCase{"DoubleClickTogglesOnce", {LButtonDown, LButtonUp, LButtonDblClk, LButtonUp}, 1},
                      ClickCase{"TwoClicks", {LButtonDown, LButtonUp, LButtonDown, LButtonUp}, 2},
                      ClickCase{"ThreeClicks", {LButtonDown, LButtonUp, LButtonDown, LButtonUp, LButtonDown, LButtonUp}, 3},
                      ClickCase{"RightClick", {RButtonDown, RButtonUp}, 0},
                      ClickCase{"MiddleClick", {MButtonDown, MButtonUp}, 0},
                      ClickCase{"UpWithoutDown", {LButtonUp}, 0},
                      ClickCase{"MovesBetween", {MouseMove, LButtonDown, MouseMove, LButtonUp, MouseMove}, 1},
                      ClickCase{"IconIdInHighWord", {IconId | LButtonDown, IconId | LButtonUp}, 1}),
    CaseName());

using TrayShell = Form1App;

TEST_F(TrayShell, ANewShellGetsTheIconAgain)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  ToIcon(FakeTaskbarCreated);
  EXPECT_EQ(Icon().Adds, (std::vector<std::u16string>{u"Notifier", u"Notifier"}));
  EXPECT_EQ(Icon().Removes, 0);
}

TEST_F(TrayShell, AHiddenIconStaysHidden)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  form->TrayIcon1->SetVisible(false);
  EXPECT_EQ(Icon().Removes, 1);
  ToIcon(FakeTaskbarCreated);
  EXPECT_EQ(Icon().Adds.size(), 1u);

  form->TrayIcon1->SetVisible(true);
  EXPECT_EQ(Icon().Adds.size(), 2u);
}

TEST_F(TrayShell, AgreesToEndTheSession)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(ToIcon(QueryEndSession).Result, 1);
  EXPECT_EQ(Icon().Removes, 0);
}

TEST_F(TrayShell, LeavesTheTrayOnlyWhenTheSessionEnds)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  ToIcon(EndSession, 0);
  EXPECT_EQ(Icon().Removes, 0) << "the session goes on";
  ToIcon(EndSession, 1);
  EXPECT_EQ(Icon().Removes, 1);
  EXPECT_EQ(Icon().Destroyed, 0);
}

// A form with no application: the tip is the hint or nothing, and freeing the form frees the icon.
class LoneTrayIcon : public ::testing::Test {
 protected:
  void Attach(TForm1& form, const std::string& iconLines)
  {
    LoadComponent(form, ReadDefinition("Form1 : TForm1 {\n  TrayIcon1 : TTrayIcon {\n" + iconLines + "\n  }\n}"),
                  FrameworkClasses());
    form.Attach({windows, u""});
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
    EXPECT_EQ(record.Icons[0].Destroyed, 0);
  }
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

TEST_F(LoneTrayIcon, HintIsCutToATip)
{
  TForm1 form(nullptr);
  ASSERT_NO_FATAL_FAILURE(Attach(form, "Visible = true Hint = \"" + std::string(126, 'h') + "\xF0\x9F\x94\x94\""));
  EXPECT_EQ(form.TrayIcon1->Tip(), std::u16string(126, u'h'));
  EXPECT_EQ(record.Icons[0].Adds, (std::vector<std::u16string>{std::u16string(126, u'h')}));
}

TEST_F(LoneTrayIcon, NoHintAndNoApplicationGiveAnEmptyTip)
{
  TForm1 form(nullptr);
  ASSERT_NO_FATAL_FAILURE(Attach(form, "Visible = true"));
  EXPECT_EQ(record.Icons[0].Adds, (std::vector<std::u16string>{u""}));
}

TEST(TrayIconHint, WinsOverTheTitle)
{
  Recording record;
  record.Definition = "Form1 : TForm1 {\n  TrayIcon1 : TTrayIcon { Visible = true Hint = \"Bell\" }\n}";
  RecordingWindowSystem windows(record);
  TApplication app(windows);
  TForm1* form = nullptr;
  app.CreateForm(form);
  ASSERT_EQ(record.Icons.size(), 1u);
  EXPECT_EQ(record.Icons[0].Adds, (std::vector<std::u16string>{u"Bell"}));
}

}  // namespace
