// The program's run at its edge: the application object lives only inside it, and whatever
// escapes a start-up step or the loop is shown captioned with the title, ends the run with a
// failure, and leaves no window and no icon behind.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "CaseName.h"
#include "RecordingWindowSystem.h"

namespace {

TApplication* seenDuringRun = nullptr;

// The program's own start-up steps.
void ProgramSteps()
{
  seenDuringRun = Application;
  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  Application->CreateForm(Form1);
  Application->Run();
}

class Run : public ::testing::Test {
 protected:
  Run()
  {
    record.Definition = ReadSourceFile(Form1DefinitionFile);
    seenDuringRun = nullptr;
    Form1 = nullptr;
  }

  int RunProgram() { return RunApplication(windows, &ProgramSteps); }

  // Every window and icon made is gone, and every icon the shell was given was taken back.
  void ExpectNothingLeft()
  {
    for (const auto& window : record.Windows)
      EXPECT_EQ(window.Destroyed, 1);
    for (const auto& icon : record.Icons) {
      EXPECT_EQ(icon.Destroyed, 1);
      EXPECT_EQ(icon.Removes, static_cast<int>(icon.Adds.size()));
    }
  }

  Recording record;
  RecordingWindowSystem windows{record};
};

TEST_F(Run, EndsWithStatusZeroAndNothingLeft)
{
  record.Loop = [](ExceptionHandler&) {
    TMessage close{msg::Close, 0, 0, 0};
    Form1->Dispatch(close);
  };
  EXPECT_EQ(RunProgram(), 0);
  EXPECT_NE(seenDuringRun, nullptr) << "the steps reach the application through Application";
  EXPECT_EQ(Application, nullptr) << "no application object outlives the run";
  EXPECT_EQ(record.Terminates, 1);
  EXPECT_TRUE(record.Errors.empty());
  ASSERT_EQ(record.Icons.size(), 1u);
  ExpectNothingLeft();
}

// The loop hands a handler's exception over and goes on: the next message is handled as any.
TEST_F(Run, AHandlersExceptionIsShownAndTheLoopGoesOn)
{
  record.Loop = [](ExceptionHandler& handler) {
    handler.HandleException(std::make_exception_ptr(std::runtime_error("handler failed")));
    TMessage close{msg::Close, 0, 0, 0};
    Form1->Dispatch(close);
  };
  EXPECT_EQ(RunProgram(), 0);
  ASSERT_EQ(record.Errors.size(), 1u);
  EXPECT_EQ(record.Errors[0].Text, u"handler failed");
  EXPECT_EQ(record.Terminates, 1) << "the message after the exception was not handled";
  ExpectNothingLeft();
}

struct FailureCase {
  const char* Name;
  std::string FailingRequest;  // by its word in the log
  bool BrokenDefinition;
  bool LoopFails;  // the loop itself fails, as when GetMessageW does
  std::u16string Text;
  std::vector<std::string> AfterBox;  // what the log shows after the box: the teardown
};

class RunFailure : public Run, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(RunFailure, IsShownThenEverythingGoes)
{
  const auto& c = GetParam();
  record.FailingRequest = c.FailingRequest;
  if (c.BrokenDefinition)
    record.Definition = "Form1 : TForm1 {\n  Caption = 5\n}";
  if (c.LoopFails)
    record.Loop = [](ExceptionHandler&) {
      throw std::runtime_error("GetMessageW failed with error 6");
    };

  EXPECT_EQ(RunProgram(), 1);

  ASSERT_EQ(record.Errors.size(), 1u);
  EXPECT_EQ(record.Errors[0].Caption, u"Notifier");
  EXPECT_EQ(record.Errors[0].Text, c.Text);
  ExpectNothingLeft();
  // The box is shown while the program is still whole; only then does it go.
  std::vector<std::string> afterBox;
  bool seen = false;
  for (const auto& entry : record.Log) {
    if (seen)
      afterBox.push_back(entry);
    seen = seen || entry == "error box";
  }
  EXPECT_EQ(afterBox, c.AfterBox);
  EXPECT_EQ(Application, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RunFailure,
    ::testing::Values(
        FailureCase{
            "Initialize", "application window", false, false, u"application window failed", {}},
        FailureCase{"MissingDefinition", "resource", false, false, u"resource failed", {}},
        FailureCase{"BrokenDefinition",
                    "",
                    true,
                    false,
                    u"TFORM1:2:13: Caption needs a string, not an integer",
                    {}},
        FailureCase{"FormWindow", "window", false, false, u"window failed", {}},
        FailureCase{"TrayIcon", "icon", false, false, u"icon failed", {"window destroyed"}},
        FailureCase{"MessageLoop",
                    "",
                    false,
                    true,
                    u"GetMessageW failed with error 6",
                    {"remove", "icon destroyed", "window destroyed"}}),
    CaseName());

// What the box says is the application's rule (ApplicationTest); the run ends the same way
// whatever was thrown.
TEST_F(Run, AnExceptionOfAnyTypeEndsTheRun)
{
  EXPECT_EQ(RunApplication(windows, [] { throw 42; }), 1);
  EXPECT_EQ(record.Errors.size(), 1u);
  EXPECT_EQ(Application, nullptr);
}

// Without an application object there is no title: the box has no caption.
TEST_F(Run, AnApplicationThatCannotBeMadeIsStillReported)
{
  struct NoModulePath : RecordingWindowSystem {
    using RecordingWindowSystem::RecordingWindowSystem;
    std::u16string ModulePath() override
    {
      throw std::runtime_error("GetModuleFileNameW failed with error 8");
    }
  } failing{record};
  EXPECT_EQ(RunApplication(failing, &ProgramSteps), 1);
  EXPECT_EQ(seenDuringRun, nullptr) << "no step ran";
  ASSERT_EQ(record.Errors.size(), 1u);
  EXPECT_EQ(record.Errors[0].Caption, u"");
  EXPECT_EQ(record.Errors[0].Text, u"GetModuleFileNameW failed with error 8");
}

// A normal run, made through every window the way the window procedure delivers: a handler's
// exception is kept and handed over after the dispatch.
void NormalRun(Recording& record, ExceptionHandler& handler)
{
  const auto deliver = [&](MessageTarget* target, std::uint32_t message, std::uintptr_t wParam,
                           std::intptr_t lParam) {
    TMessage m{message, wParam, lParam, 0};
    try {
      Deliver(record, target, m);
    } catch (...) {
      handler.HandleException(std::current_exception());
    }
  };
  deliver(record.Windows.at(0).Target, msg::SysCommand, sc::Minimize, 0);
  for (int click = 0; click < 3; ++click) {
    record.Now += 1000;
    deliver(record.Icons.at(0).Target, FakeCallbackMessage, 1, msg::LButtonDown);
    deliver(record.Icons.at(0).Target, FakeCallbackMessage, 1, msg::LButtonUp);
  }
  deliver(record.Windows.at(0).Target, msg::Close, 0, 0);
}

// Each call the window system may refuse, refused in turn over a normal run (start, minimize,
// three clicks, close): the run is reported and ends with a failure, or it goes on, reporting a
// handler's failure or degrading as designed; either way the form is never half made and
// nothing is left.
TEST_F(Run, EveryRefusalEndsInAReportOrADegradation)
{
  const int requests = [this] {
    Recording plain = record;
    plain.Loop = [&plain](ExceptionHandler& handler) { NormalRun(plain, handler); };
    RecordingWindowSystem system(plain);
    EXPECT_EQ(RunApplication(system, &ProgramSteps), 0);
    return plain.FallibleRequests;
  }();
  ASSERT_GT(requests, 10) << "the normal run asks the window system for little";
  for (int n = 1; n <= requests; ++n) {
    Recording run = record;
    run.Loop = [&run](ExceptionHandler& handler) { NormalRun(run, handler); };
    run.FailingRequestNumber = n;
    RecordingWindowSystem system(run);
    Form1 = nullptr;
    const int status = RunApplication(system, &ProgramSteps);
    const std::string name = "refusal " + std::to_string(n);
    SCOPED_TRACE(name);
    for (const auto& error : run.Errors) {
      const bool untitled = run.Windows.empty() && error.Caption.empty();
      EXPECT_TRUE(error.Caption == u"Notifier" || untitled) << "an error box without the title";
      EXPECT_NE(error.Text.find(u" failed"), std::u16string::npos) << "a box that says nothing";
    }
    if (status != 0) {
      EXPECT_EQ(run.Errors.size(), 1u) << "a failed run is reported once";
    } else {
      // It went on: the form was whole throughout, and its close ended the run.
      EXPECT_EQ(run.Windows.size(), 1u);
      EXPECT_EQ(run.Icons.size(), 1u);
      EXPECT_TRUE(run.Terminates == 1 || !run.Errors.empty()) << "it went on without a way out";
    }
    for (const auto& window : run.Windows)
      EXPECT_EQ(window.Destroyed, 1);
    for (const auto& icon : run.Icons) {
      EXPECT_EQ(icon.Destroyed, 1);
      EXPECT_FALSE(icon.InTray) << "the icon is left in the tray";
      EXPECT_FALSE(icon.TimerOutlivedTheIcon);
    }
    EXPECT_EQ(Application, nullptr);
  }
}

// A busy shell may fail the removal: it is tried again, a few times, and no more.
struct RemovalCase {
  const char* Name;
  int Refusals;
  int Tries;
  bool Removed;
};

class IconRemoval : public Run, public ::testing::WithParamInterface<RemovalCase> {};

TEST_P(IconRemoval, IsTriedAgainAFewTimes)
{
  record.Loop = [](ExceptionHandler&) {
    TMessage close{msg::Close, 0, 0, 0};
    Form1->Dispatch(close);
  };
  record.RemovalRefusals = GetParam().Refusals;
  EXPECT_EQ(RunProgram(), 0);
  ASSERT_EQ(record.Icons.size(), 1u);
  EXPECT_EQ(record.Icons[0].Removes, GetParam().Tries);
  EXPECT_EQ(record.Icons[0].InTray, !GetParam().Removed);
}

INSTANTIATE_TEST_SUITE_P(Shells, IconRemoval,
                         ::testing::Values(RemovalCase{"Removed", 0, 1, true},
                                           RemovalCase{"BusyOnce", 1, 2, true},
                                           RemovalCase{"BusyTwice", 2, 3, true},
                                           RemovalCase{"NeverAnswers", 100, 3, false}),
                         CaseName());

}  // namespace
