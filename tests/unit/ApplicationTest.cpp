// The application object: building the main window, starting it, reporting errors, freeing it.
#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "CaseName.h"
#include "RecordingWindowSystem.h"

namespace {

// Sizes scaled to the screen are the form's rule (FormsTest); the application decides whether
// the main window has a taskbar button of its own.
struct WindowCase {
  const char* Name;
  bool MainFormOnTaskBar;
};

class MainWindow : public Form1App, public ::testing::WithParamInterface<WindowCase> {};

TEST_P(MainWindow, IsCreatedFromTheStoredDefinition)
{
  const bool onTaskBar = GetParam().MainFormOnTaskBar;
  ASSERT_NO_FATAL_FAILURE(Start(onTaskBar));
  EXPECT_EQ(record.ApplicationWindows, 1);
  EXPECT_EQ(record.Resources, (std::vector<std::u16string>{u"TFORM1"}));
  EXPECT_EQ(app->MainForm(), form);
  EXPECT_EQ(form->Owner(), app.get());

  const FormWindowParams& params = Window().Params;
  EXPECT_EQ(params.ClassName, u"TForm1");
  EXPECT_EQ(params.Caption, u"Form1");
  EXPECT_EQ(params.ClientWidth, 286);
  EXPECT_EQ(params.ClientHeight, 75);
  EXPECT_EQ(params.BackgroundColor, 15);
  EXPECT_EQ(params.AppWindow, onTaskBar);
  EXPECT_EQ(Window().Target, static_cast<MessageTarget*>(form));
}

INSTANTIATE_TEST_SUITE_P(TaskBar, MainWindow,
                         ::testing::Values(WindowCase{"OnTaskBar", true},
                                           WindowCase{"NotOnTaskBar", false}),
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
  EXPECT_EQ(record.Log,
            (std::vector<std::string>{"window", "icon", "add", "show", "placed", "loop"}));
}

TEST_F(ApplicationRun, WithoutAFormRunsNothing)
{
  app = std::make_unique<TApplication>(windows);
  app->Run();
  EXPECT_TRUE(record.Log.empty());
}

// Which start-up state gives which command is the Win32 layer's rule, tested on the real
// program (program.showstate); here, the command it reads is the main window's first show.
TEST_F(ApplicationRun, ShowsTheMainWindowAsTheProcessWasStarted)
{
  record.StartupShow = ShowCommand::Maximize;
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  EXPECT_EQ(Window().Shows, std::vector{ShowCommand::Maximize});
  EXPECT_EQ(record.Log.back(), "loop");
}

// What an error box says: the exception's own text, or one fixed text for an exception
// without one; the caption is always the title.
struct ErrorCase {
  const char* Name;
  std::exception_ptr Exception;
  std::u16string Text;
};

class ApplicationErrors : public Form1App, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ApplicationErrors, AreShownCaptionedWithTheTitle)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  app->HandleException(GetParam().Exception);
  ASSERT_EQ(record.Errors.size(), 1u);
  EXPECT_EQ(record.Errors[0].Caption, u"Notifier");
  EXPECT_EQ(record.Errors[0].Text, GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(
    Exceptions, ApplicationErrors,
    ::testing::Values(
        ErrorCase{"Message", std::make_exception_ptr(std::runtime_error("boom")), u"boom"},
        ErrorCase{"Utf8Message",
                  std::make_exception_ptr(std::runtime_error("gr\xC3\xBC\xC3\x9F"
                                                             "e")),
                  u"gr\u00FC\u00DFe"},
        ErrorCase{"NoMessage", std::make_exception_ptr(42), u"Unknown exception"},
        // A user reads words, not a C++ type's name.
        ErrorCase{"OutOfMemory", std::make_exception_ptr(std::bad_alloc()), u"Not enough memory."},
        ErrorCase{"ArrayLength", std::make_exception_ptr(std::bad_array_new_length()),
                  u"Not enough memory."}),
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
