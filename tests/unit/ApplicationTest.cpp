// The application object: building the main window, starting it, reporting errors, freeing it.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "CaseName.h"
#include "RecordingWindowSystem.h"

namespace {

struct WindowCase {
  const char* Name;
  int Dpi;
  bool MainFormOnTaskBar;
  int Width;
  int Height;
};

class MainWindow : public Form1App, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(MainWindow, IsCreatedFromTheStoredDefinition)
{
  const auto& c = GetParam();
  record.Dpi = c.Dpi;
  ASSERT_NO_FATAL_FAILURE(Start(c.MainFormOnTaskBar));
  EXPECT_EQ(record.ApplicationWindows, 1);
  EXPECT_EQ(record.Resources, (std::vector<std::u16string>{u"TFORM1"}));
  EXPECT_EQ(app->MainForm(), form);
  EXPECT_EQ(form->Owner(), app.get());

  const FormWindowParams& params = Window().Params;
  EXPECT_EQ(params.ClassName, u"TForm1");
  EXPECT_EQ(params.Caption, u"Form1");
  EXPECT_EQ(params.ClientWidth, c.Width);
  EXPECT_EQ(params.ClientHeight, c.Height);
  EXPECT_EQ(params.BackgroundColor, 15);
  EXPECT_EQ(params.AppWindow, c.MainFormOnTaskBar);
  EXPECT_EQ(Window().Target, static_cast<MessageTarget*>(form));
}

INSTANTIATE_TEST_SUITE_P(Screens, MainWindow,
                         ::testing::Values(WindowCase{"At96OnTaskBar", 96, true, 286, 75},
                                           WindowCase{"At120OnTaskBar", 120, true, 358, 94},
                                           WindowCase{"At144OnTaskBar", 144, true, 429, 113},
                                           WindowCase{"At96NotOnTaskBar", 96, false, 286, 75}),
                         CaseName());

using ApplicationRun = Form1App;

TEST_F(ApplicationRun, AddsTheTrayIconBeforeShowingTheWindow)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(Icon().Adds, (std::vector<std::u16string>{u"Notifier"}));
  EXPECT_FALSE(form->Visible());
  app->Run();
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(Icon().Adds.size(), 1u);
  EXPECT_EQ(record.Log, (std::vector<std::string>{"window", "icon", "add", "show", "loop"}));
}

TEST_F(ApplicationRun, WithoutAFormRunsNothing)
{
  app = std::make_unique<TApplication>(windows);
  app->Run();
  EXPECT_TRUE(record.Log.empty());
}

class StartupShow : public Form1App, public ::testing::WithParamInterface<ShowCommand> {};

TEST_P(StartupShow, DecidesHowTheMainWindowFirstAppears)
{
  record.StartupShow = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  EXPECT_EQ(Window().Shows, (std::vector<ShowCommand>{GetParam()}));
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(record.Log.back(), "loop");
}

INSTANTIATE_TEST_SUITE_P(Commands, StartupShow,
                         ::testing::Values(ShowCommand::Show, ShowCommand::Maximize, ShowCommand::MinimizeNoActivate));

using ApplicationErrors = Form1App;

TEST_F(ApplicationErrors, ShowsAnExceptionCaptionedWithTheTitle)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  app->HandleException(std::make_exception_ptr(std::runtime_error("boom")));
  ASSERT_EQ(record.Errors.size(), 1u);
  EXPECT_EQ(record.Errors[0].Caption, u"Notifier");
  EXPECT_EQ(record.Errors[0].Text, u"boom");

  app->HandleException(std::make_exception_ptr(std::runtime_error("gr\xC3\xBC\xC3\x9F" "e")));
  ASSERT_EQ(record.Errors.size(), 2u);
  EXPECT_EQ(record.Errors[1].Text, u"gr\u00FC\u00DFe");

  app->HandleException(std::make_exception_ptr(42));
  ASSERT_EQ(record.Errors.size(), 3u);
  EXPECT_EQ(record.Errors[2].Caption, u"Notifier");
  EXPECT_EQ(record.Errors[2].Text, u"Unknown exception") << "one fixed text for an exception without a message";
}

struct TitleCase {
  const char* Name;
  std::u16string ModulePath;
  std::u16string Tip;
};

class TrayTipFromTitle : public Form1App, public ::testing::WithParamInterface<TitleCase> {};

TEST_P(TrayTipFromTitle, IsAddedOnceWithTheTitleCut)
{
  record.ModulePath = GetParam().ModulePath;
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_EQ(Icon().Adds, (std::vector<std::u16string>{GetParam().Tip}));
}

INSTANTIATE_TEST_SUITE_P(
    Titles, TrayTipFromTitle,
    ::testing::Values(
        TitleCase{"FromModuleName", u"C:\\Tools\\NOTIFIER.Win32.exe", u"Notifier"},
        TitleCase{"EmptyTitle", u"C:\\Tools\\.exe", u""},
        TitleCase{"LongTitleCut", u"C:\\T\\A" + std::u16string(199, u'B') + u".exe", u"A" + std::u16string(126, u'b')},
        TitleCase{"PairAtTheCutDropped", u"C:\\T\\A" + std::u16string(125, u'B') + u"\U0001F514C.exe",
                  u"A" + std::u16string(125, u'b')}),
    CaseName());

using ApplicationForms = Form1App;

TEST_F(ApplicationForms, ASecondFormIsNotTheMainForm)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  TForm1* second = nullptr;
  app->CreateForm(second);
  ASSERT_EQ(record.Windows.size(), 2u);
  EXPECT_EQ(app->MainForm(), form);
  EXPECT_FALSE(record.Windows[1].Params.AppWindow);

  second->Show();
  TMessage close{msg::Close, 0, 0, 0};
  EXPECT_TRUE(record.Windows[1].Target->Dispatch(close));
  EXPECT_FALSE(second->Visible());
  EXPECT_EQ(record.Terminates, 0);
}

}  // namespace
