// Tearing the tree down: a form frees its icon before its own parts go, and a message that
// arrives while anything is being freed (the shell's calls are dispatched during the icon's
// removal) gets the system's default handling instead of reaching a dying object.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CaseName.h"
#include "RecordingWindowSystem.h"

namespace {

class Teardown : public Form1App {
 protected:
  // A tray click, a new shell's broadcast to both windows, and a close request.
  void DeliverEverything()
  {
    for (const std::intptr_t mouse :
         {std::intptr_t{msg::LButtonDown}, std::intptr_t{msg::LButtonUp}}) {
      TMessage click{FakeCallbackMessage, 1, mouse, 0};
      Deliver(record, Icon().Target, click);
    }
    for (MessageTarget* target : {Icon().Target, Window().Target}) {
      TMessage created{FakeTaskbarCreated, 0, 0, 0};
      Deliver(record, target, created);
    }
    TMessage close{msg::Close, 0, 0, 0};
    Deliver(record, Window().Target, close);
    ++deliveries;
  }

  int deliveries = 0;
};

TEST_F(Teardown, AFormFreesItsIconBeforeItsWindow)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  record.Log.clear();
  app.reset();
  EXPECT_EQ(record.Log, (std::vector<std::string>{"remove", "icon destroyed", "window destroyed"}));
}

struct ReentryCase {
  const char* Name;
  std::function<void()> Recording::*Moment;
};

class Reentry : public Teardown, public ::testing::WithParamInterface<ReentryCase> {};

TEST_P(Reentry, MessagesArrivingThenGetTheDefault)
{
  ASSERT_NO_FATAL_FAILURE(Start());
  app->Run();
  record.*GetParam().Moment = [this] { DeliverEverything(); };
  const std::vector<ShowCommand> shows = Window().Shows;
  const std::size_t adds = Icon().Adds.size();

  app.reset();

  EXPECT_EQ(deliveries, 1);
  EXPECT_EQ(record.Unhandled, 5) << "every message met an unhooked window";
  EXPECT_EQ(Window().Shows, shows) << "no click reached the form";
  EXPECT_EQ(Icon().Adds.size(), adds) << "no new shell reached the icon";
  EXPECT_EQ(record.Terminates, 0) << "no close reached the form";
  EXPECT_EQ(Icon().Removes, 1);
  EXPECT_EQ(Icon().Destroyed, 1);
  EXPECT_EQ(Window().Destroyed, 1);
}

INSTANTIATE_TEST_SUITE_P(Moments, Reentry,
                         ::testing::Values(ReentryCase{"DuringTheIconsRemoval",
                                                       &Recording::DuringRemoval},
                                           ReentryCase{"DuringTheWindowsDestruction",
                                                       &Recording::DuringWindowDestruction}),
                         CaseName());

// A form freed on its own, with no application, tears down the same way.
TEST_F(Teardown, ALoneFormIsDeafWhileItsIconLeaves)
{
  record.DuringRemoval = [this] { DeliverEverything(); };
  {
    TForm1 lone(nullptr);
    LoadComponent(lone, ReadDefinition(record.Definition), FrameworkClasses());
    lone.Attach({windows, u"Lone"});
    lone.Show();
  }
  EXPECT_EQ(deliveries, 1);
  EXPECT_EQ(record.Unhandled, 5);
  EXPECT_EQ(Window().Shows, std::vector{ShowCommand::Show});
  EXPECT_EQ(Icon().Adds, std::vector<std::u16string>{u"Lone"});
}

}  // namespace
