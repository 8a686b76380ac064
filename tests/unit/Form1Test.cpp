// The main window's own behaviour: minimizing hides it (minimizes it to the taskbar while the
// shell lacks the icon), a click toggles it as the screen shows it, closing it ends the program.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CaseName.h"
#include "RecordingWindowSystem.h"

namespace {

struct SysCommandCase {
  const char* Name;
  std::uintptr_t Command;
  bool Hides;
  std::uintptr_t Passed;  // what the system's default handling receives
};

// Zero where the first parameter has only 32 bits.
constexpr auto HighBits = static_cast<std::uintptr_t>(std::uint64_t{0xA5} << 32);

class Form1SysCommand : public Form1App, public ::testing::WithParamInterface<SysCommandCase> {};

TEST_P(Form1SysCommand, HidesOnlyOnAPlainMinimize)
{
  const auto& c = GetParam();
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  ASSERT_TRUE(form->Visible());
  record.DefaultResult = 7;
  const std::intptr_t cursor = 0x00C80064;

  bool handled = false;
  const TMessage reply = ToForm(msg::SysCommand, c.Command, cursor, &handled);

  EXPECT_TRUE(handled);
  ASSERT_EQ(Window().Defaults.size(), 1u);
  EXPECT_EQ(Window().Defaults[0].Msg, msg::SysCommand);
  EXPECT_EQ(Window().Defaults[0].WParam, c.Passed);
  EXPECT_EQ(Window().Defaults[0].LParam, cursor);
  EXPECT_EQ(reply.Result, 7) << "the default handling's answer goes back to the system";
  EXPECT_EQ(form->Visible(), !c.Hides);
  const std::vector<ShowCommand> shows =
      c.Hides ? std::vector{ShowCommand::Show, ShowCommand::Hide} : std::vector{ShowCommand::Show};
  EXPECT_EQ(Window().Shows, shows);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, Form1SysCommand,
    ::testing::Values(
        SysCommandCase{"Minimize", 0xF020, true, 0xF160},
        SysCommandCase{"MinimizeWithLowBits", 0xF021, false, 0xF021},
        SysCommandCase{"MinimizeWithAllLowBits", 0xF02F, false, 0xF02F},
        SysCommandCase{"Maximize", 0xF030, false, 0xF030},
        SysCommandCase{"Restore", 0xF120, false, 0xF120},
        SysCommandCase{"Close", 0xF060, false, 0xF060},
        // The command type is the first parameter's low 32 bits; on 64-bit Windows
        // the bits above go on as they came.
        SysCommandCase{"MaximizeWithHighBits", HighBits | 0xF030, false, HighBits | 0xF030},
        SysCommandCase{"MinimizeWithHighBits", HighBits | 0xF020, true, HighBits | 0xF160}),
    CaseName());

// Hidden without its icon in the tray, the window could not be reached again: while the shell
// lacks the icon a minimize minimizes as for any window, and hides again once the icon is in.
TEST_F(Form1SysCommand, MinimizesToTheTaskbarWhileTheShellLacksTheIcon)
{
  record.AddAnswer = Recording::ShellAnswer::Refuses;
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  ToForm(msg::SysCommand, 0xF020);
  ASSERT_EQ(Window().Defaults.size(), 1u);
  EXPECT_EQ(Window().Defaults[0].WParam, 0xF020u) << "the minimize reaches the system's handling";
  EXPECT_EQ(Window().Shows, std::vector{ShowCommand::Show});

  record.AddAnswer = Recording::ShellAnswer::Accepts;
  ToIcon(FakeTaskbarCreated);
  ToForm(msg::SysCommand, 0xF020);
  ASSERT_EQ(Window().Defaults.size(), 2u);
  EXPECT_EQ(Window().Defaults[1].WParam, 0xF160u);
  EXPECT_EQ(Window().Shows, (std::vector{ShowCommand::Show, ShowCommand::Hide}));
}

using Form1Click = Form1App;

// The system's own handling can show the window while the program has it hidden (a minimize
// with flags minimizes it onto the taskbar): a click then hides what the user sees.
TEST_F(Form1Click, TogglesTheWindowAsTheScreenShowsIt)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  ToForm(msg::SysCommand, 0xF020);
  ASSERT_FALSE(form->Visible());
  Window().Visible = true;
  ToIcon(FakeCallbackMessage, 0, msg::LButtonDown);
  ToIcon(FakeCallbackMessage, 0, msg::LButtonUp);
  EXPECT_EQ(Window().Shows, (std::vector{ShowCommand::Show, ShowCommand::Hide, ShowCommand::Hide}));
  EXPECT_FALSE(form->Visible());
}

using Form1Close = Form1App;

TEST_F(Form1Close, EndsTheProgramOnlyWhenTheSessionEnds)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  ToForm(msg::EndSession, 0);
  EXPECT_EQ(record.Terminates, 0) << "a cancelled end of session ended the program";
  ToForm(msg::EndSession, 1);
  EXPECT_EQ(record.Terminates, 1);
}

TEST_F(Form1Close, EndsTheProgramWithoutHiding)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  bool handled = false;
  ToForm(msg::Close, 0, 0, &handled);
  EXPECT_TRUE(handled) << "unhandled, the system's default would destroy the window";
  EXPECT_EQ(record.Terminates, 1);
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(Window().Shows, std::vector{ShowCommand::Show});
  EXPECT_TRUE(Window().Defaults.empty());
}

// Its window destroyed from outside (a close that met the system's default handling), the main
// form has nothing left to show: the program ends rather than run on out of reach.
TEST_F(Form1Close, AWindowDestroyedFromOutsideEndsTheProgram)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  ToForm(msg::Destroy);
  EXPECT_EQ(record.Terminates, 1);
}

TEST_F(Form1Close, FromInsideTheMessageLoop)
{
  record.Loop = [this](ExceptionHandler&) {
    // Minimize to the tray, click the icon to bring the window back, then close it.
    ToForm(msg::SysCommand, 0xF020);
    ToIcon(FakeCallbackMessage, 0, msg::LButtonDown);
    ToIcon(FakeCallbackMessage, 0, msg::LButtonUp);
    ToForm(msg::Close);
  };
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  EXPECT_EQ(Window().Shows,
            (std::vector{ShowCommand::Show, ShowCommand::Hide, ShowCommand::ShowNoActivate}));
  EXPECT_TRUE(form->Visible());
  EXPECT_EQ(record.Terminates, 1);
}

}  // namespace
