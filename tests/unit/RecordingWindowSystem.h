// A window system that records what the framework asks of it, and a fixture running TForm1 on it.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "Application.h"
#include "Classes.h"
#include "Definition.h"
#include "Loader.h"
#include "Placement.h"
#include "SourceFiles.h"
#include "Unit1.h"
#include "WindowSystem.h"

inline constexpr std::uint32_t FakeCallbackMessage = 0x8001;  // a WM_APP message, as the real one
inline constexpr std::uint32_t FakeTaskbarCreated = 0xC0DE;   // a registered message

// Everything the fake was asked, plus the answers a test wants it to give.
struct Recording {
  std::u16string ModulePath = u"C:\\Tools\\NOTIFIER.Win32.exe";
  std::string Definition;
  int Dpi = 96;
  std::vector<TRect> WorkAreas = {{0, 0, 1024, 738}};  // one screen, a taskbar along the bottom
  ShowCommand StartupShow = ShowCommand::Show;
  std::intptr_t DefaultResult = 0;  // what the window's default handler answers
  std::uint32_t Now = 1000;         // the tick count; a test moves it on
  std::uint32_t DoubleClickTime = 500;
  // How the shell answers an add: it takes the icon, it refuses (it holds none afterwards: it
  // would not even update one it had), or it takes it but the answer comes too late and the
  // caller hears failure.
  enum class ShellAnswer { Accepts, Refuses, TimesOut };
  ShellAnswer AddAnswer = ShellAnswer::Accepts;
  std::function<void(ExceptionHandler&)> Loop;  // the message loop's script, if any
  // Run while the shell handles an add or a removal of the icon (it has changed its tray and
  // fixed its answer already, the answer is still to come) and while a window is destroyed: the
  // thread may dispatch sent messages then.
  std::function<void()> DuringAdd;
  std::function<void()> DuringRemoval;
  std::function<void()> DuringWindowDestruction;
  // The one request that fails, by its word in the log ("application window", "resource",
  // "window", "icon"): it throws as the real one would.
  std::string FailingRequest;
  // How many removals of the icon the shell refuses before it takes one (a busy shell); the
  // icon stays in the tray meanwhile.
  int RemovalRefusals = 0;
  // The request that fails by its place among the requests that can fail (counted from 1), as
  // FailingRequest does; 0: none. FallibleRequests counts them.
  int FailingRequestNumber = 0;
  int FallibleRequests = 0;

  // A window's or icon's Target is null once it is unhooked.
  struct Window {
    FormWindowParams Params;
    MessageTarget* Target = nullptr;
    std::vector<ShowCommand> Shows;
    bool Visible = false;  // a test sets it to stand for the system showing or hiding the window
    // True while a test delivers a message as another program's call would arrive.
    bool SentByAnotherThread = false;
    // Where the window stands, on the screen; a test moves it as the system or the user would.
    WindowPlace Place = [] {
      WindowPlace place;
      place.Normal = {100, 100, 402, 208};
      place.TitleTop = 4;
      place.TitleBottom = 30;
      return place;
    }();
    struct Move {  // on the screen
      TRect Normal;
      std::optional<TRect> MaximizeIn;
      bool operator==(const Move&) const = default;
    };
    std::vector<Move> Moves;
    std::vector<TMessage> Defaults;
    int Destroyed = 0;
  };
  struct Icon {
    MessageTarget* Target = nullptr;
    std::vector<std::u16string> Adds;
    int Removes = 0;
    int Destroyed = 0;
    bool InTray = false;                // what the shell holds
    std::vector<std::uint32_t> Timers;  // the period of each timer started, in milliseconds
    bool TimerRuns = false;
    bool TimerOutlivedTheIcon = false;
  };
  struct Error {
    std::u16string Caption;
    std::u16string Text;
  };

  std::deque<Window> Windows;  // deque: the fakes keep references into it
  std::deque<Icon> Icons;
  std::vector<Error> Errors;
  std::vector<std::u16string> Resources;
  std::vector<std::string> Log;  // one word per request, in the order made
  int ApplicationWindows = 0;
  int Terminates = 0;
  int Unhandled = 0;  // messages that met an unhooked window: the system's default handled them
};

// Counts a call that can fail; true when it is the one that FailingRequest or
// FailingRequestNumber names.
inline bool Refuses(Recording& record, const std::string& what)
{
  ++record.FallibleRequests;
  return record.FailingRequest == what || record.FailingRequestNumber == record.FallibleRequests;
}

// A refused call that throws, as the real one reports its failure.
inline void Request(Recording& record, const std::string& what)
{
  if (Refuses(record, what))
    throw std::runtime_error(what + " failed");
}

// Delivers a message as a native window's procedure does: to the target while it is hooked.
inline bool Deliver(Recording& record, MessageTarget* target, TMessage& message)
{
  if (target)
    return target->Dispatch(message);
  ++record.Unhandled;
  return false;
}

class RecordedWindow : public FormWindow {
 public:
  RecordedWindow(Recording& record, Recording::Window& window) : record_(record), window_(window) {}
  ~RecordedWindow() override
  {
    if (record_.DuringWindowDestruction)
      record_.DuringWindowDestruction();
    ++window_.Destroyed;
    record_.Log.push_back("window destroyed");
  }
  // As the system shows and hides: the window hears its position change before the call returns.
  void Show(ShowCommand command) override
  {
    Request(record_, "show");
    window_.Shows.push_back(command);
    const bool changes = window_.Visible != (command != ShowCommand::Hide);
    window_.Visible = command != ShowCommand::Hide;
    record_.Log.push_back(command == ShowCommand::Hide ? "hide" : "show");
    if (changes)
      PositionChanged();
  }
  bool Visible() const noexcept override { return window_.Visible; }
  // The frame of a window neither minimized nor maximized is its restored one.
  WindowPlace Place() const noexcept override
  {
    WindowPlace place = window_.Place;
    if (!place.Maximized && !place.Minimized)
      place.Frame = place.Normal;
    return place;
  }
  void Move(const TRect& normal, const TRect* maximizeIn) noexcept override
  {
    window_.Moves.push_back({normal, maximizeIn ? std::optional(*maximizeIn) : std::nullopt});
    window_.Place.Normal = normal;
    if (maximizeIn && window_.Place.Maximized)
      window_.Place.Frame = *maximizeIn;
    record_.Log.push_back("move");
  }
  bool SentByAnotherThread() const noexcept override { return window_.SentByAnotherThread; }
  // As the system's: a restore of a minimized window changes its position before it returns.
  void DefaultHandler(TMessage& message) override
  {
    if (placing_)
      return;
    Request(record_, "default handler");
    window_.Defaults.push_back(message);
    message.Result = record_.DefaultResult;
    record_.Log.push_back("default");
    if (message.Msg == msg::SysCommand && (message.WParam & 0xFFF0) == sc::Restore &&
        window_.Place.Minimized) {
      window_.Place.Minimized = false;
      PositionChanged();
    }
  }
  void Unhook() noexcept override { window_.Target = nullptr; }

 private:
  // Logged as "placed"; what the form hands on of it to the default handling is not recorded.
  void PositionChanged()
  {
    record_.Log.push_back("placed");
    TMessage changed{msg::WindowPosChanged, 0, 0, 0};
    placing_ = true;
    Deliver(record_, window_.Target, changed);
    placing_ = false;
  }

  Recording& record_;
  Recording::Window& window_;
  bool placing_ = false;
};

// The shell's side of the tray: it changes its tray while the caller waits for the answer, as
// the real one does, and holds nothing of the caller's bookkeeping.
class RecordedIcon : public NotifyIcon {
 public:
  RecordedIcon(Recording& record, Recording::Icon& icon) : record_(record), icon_(icon) {}
  ~RecordedIcon() override
  {
    icon_.TimerOutlivedTheIcon = icon_.TimerRuns;
    ++icon_.Destroyed;
    record_.Log.push_back("icon destroyed");
  }
  std::uint32_t CallbackMessage() const noexcept override { return FakeCallbackMessage; }
  std::uint32_t TaskbarCreatedMessage() const noexcept override { return FakeTaskbarCreated; }
  bool Add(std::u16string_view tip) override
  {
    if (Refuses(record_, "add")) {
      icon_.Adds.emplace_back(tip);
      record_.Log.push_back("add refused");
      return false;
    }
    icon_.Adds.emplace_back(tip);
    record_.Log.push_back("add");
    const Recording::ShellAnswer answer = record_.AddAnswer;
    icon_.InTray = answer != Recording::ShellAnswer::Refuses;
    if (record_.DuringAdd)
      record_.DuringAdd();
    return answer == Recording::ShellAnswer::Accepts;
  }
  bool Remove() noexcept override
  {
    ++icon_.Removes;
    record_.Log.push_back("remove");
    if (Refuses(record_, "remove") || record_.RemovalRefusals > 0) {
      --record_.RemovalRefusals;
      return false;
    }
    icon_.InTray = false;
    if (record_.DuringRemoval)
      record_.DuringRemoval();
    return true;
  }
  bool StartTimer(std::uint32_t milliseconds) noexcept override
  {
    if (Refuses(record_, "timer"))
      return false;
    icon_.Timers.push_back(milliseconds);
    icon_.TimerRuns = true;
    return true;
  }
  void StopTimer() noexcept override { icon_.TimerRuns = false; }
  void Unhook() noexcept override { icon_.Target = nullptr; }

 private:
  Recording& record_;
  Recording::Icon& icon_;
};

class RecordingWindowSystem : public WindowSystem {
 public:
  explicit RecordingWindowSystem(Recording& record) : record_(record) {}

  std::u16string ModulePath() override
  {
    Request("module path");
    return record_.ModulePath;
  }
  // ASCII only: the system's full case mapping is tested on Windows.
  std::u16string LowerCase(std::u16string_view text) override
  {
    Request("lower case");
    std::u16string lower(text);
    for (char16_t& c : lower)
      if (c >= u'A' && c <= u'Z')
        c = static_cast<char16_t>(c - u'A' + u'a');
    return lower;
  }
  std::string Resource(std::u16string_view name) override
  {
    Request("resource");
    record_.Resources.emplace_back(name);
    return record_.Definition;
  }
  int ScreenDpi() override
  {
    Request("dpi");
    return record_.Dpi;
  }
  std::vector<TRect> WorkAreas() override
  {
    Request("work areas");
    return record_.WorkAreas;
  }
  ShowCommand StartupShowCommand() override
  {
    Request("startup show");
    return record_.StartupShow;
  }
  std::uint32_t TickCount() override
  {
    Request("tick count");
    return record_.Now;
  }
  std::uint32_t DoubleClickTime() override
  {
    Request("double-click time");
    return record_.DoubleClickTime;
  }

  void CreateApplicationWindow() override
  {
    Request("application window");
    ++record_.ApplicationWindows;
  }
  std::unique_ptr<FormWindow> CreateFormWindow(MessageTarget& form,
                                               const FormWindowParams& params) override
  {
    Request("window");
    auto& window = record_.Windows.emplace_back();
    window.Params = params;
    window.Target = &form;
    record_.Log.push_back("window");
    return std::make_unique<RecordedWindow>(record_, window);
  }
  std::unique_ptr<NotifyIcon> CreateNotifyIcon(MessageTarget& target) override
  {
    Request("icon");
    auto& icon = record_.Icons.emplace_back();
    icon.Target = &target;
    record_.Log.push_back("icon");
    return std::make_unique<RecordedIcon>(record_, icon);
  }

  void RunMessageLoop(ExceptionHandler& handler) override
  {
    Request("loop");
    record_.Log.push_back("loop");
    if (record_.Loop)
      record_.Loop(handler);
  }
  void Terminate() override
  {
    Request("terminate");
    ++record_.Terminates;
    record_.Log.push_back("terminate");
  }
  void ShowError(std::u16string_view caption, std::u16string_view text) override
  {
    record_.Errors.push_back({std::u16string(caption), std::u16string(text)});
    record_.Log.push_back("error box");
  }

 private:
  void Request(const std::string& what) const { ::Request(record_, what); }

  Recording& record_;
};

// TForm1 created by an application on the recording window system, from the real definition
// unless a test supplies another.
class Form1App : public ::testing::Test {
 protected:
  Form1App() { record.Definition = ReadSourceFile(Form1DefinitionFile); }

  void Start(bool mainFormOnTaskBar = true)
  {
    app = std::make_unique<TApplication>(windows);
    app->Initialize();
    app->MainFormOnTaskBar = mainFormOnTaskBar;
    ASSERT_NO_THROW(app->CreateForm(form));
    ASSERT_EQ(record.Windows.size(), 1u);
    ASSERT_EQ(record.Icons.size(), 1u);
  }

  // Delivers a message as the window procedure of the form's window does.
  TMessage ToForm(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0,
                  bool* handled = nullptr)
  {
    TMessage m{message, wParam, lParam, 0};
    const bool dispatched = Deliver(record, record.Windows.at(0).Target, m);
    if (handled)
      *handled = dispatched;
    return m;
  }
  // Delivers a message as the tray icon's hidden window does.
  TMessage ToIcon(std::uint32_t message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0)
  {
    TMessage m{message, wParam, lParam, 0};
    Deliver(record, record.Icons.at(0).Target, m);
    return m;
  }
  // The icon's timer comes due, as only a running one does.
  void Tick()
  {
    ASSERT_TRUE(Icon().TimerRuns) << "no timer runs";
    record.Now += Icon().Timers.back();
    ToIcon(msg::Timer, NotifyIcon::TimerId);
  }

  Recording::Window& Window() { return record.Windows.at(0); }
  Recording::Icon& Icon() { return record.Icons.at(0); }

  Recording record;
  RecordingWindowSystem windows{record};
  std::unique_ptr<TApplication> app;  // freed first, while the window system and record live
  TForm1* form = nullptr;
};
