// Floods and faults: long and random traffic, many copies, shell restarts, scaling and start-up
// failures, one case per run against one build of the program on the test run's Wine desktop:
//   stress_test CASE PROGRAM.exe|FOLDER SCREENSHOT.png [NAME=VALUE...]
// Counts and seeds come as NAME=VALUE; NOTIFIER_<NAME> in the environment overrides them.
#include "Instance.h"

#include <psapi.h>
#include <shellapi.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <random>

namespace {

using namespace program;
using probe::Clock;
using probe::Fail;
using probe::Hex;
using probe::operator==;
using probe::Require;
using probe::WaitFor;

// ---- settings -----------------------------------------------------------------------------

class Settings {
 public:
  // Splits each argument at its first '=', so a value may itself contain one. A name given twice
  // keeps the last value.
  Settings(int argc, wchar_t** argv, int first)
  {
    for (int i = first; i < argc; ++i) {
      const std::string pair = probe::Narrow(argv[i]);
      const size_t equals = pair.find('=');
      if (equals == std::string::npos)
        Fail("a setting is NAME=VALUE, not \"" + pair + "\"");
      values_[pair.substr(0, equals)] = pair.substr(equals + 1);
    }
  }
  // Looks in the environment first, then at the command line, then takes the fallback:
  // "soak_toggles" is looked up as NOTIFIER_SOAK_TOGGLES.
  std::string Text(const std::string& name, const std::string& fallback) const
  {
    std::string variable = "NOTIFIER_" + name;
    for (char& c : variable)
      c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    char buffer[512] = {};
    const DWORD length = GetEnvironmentVariableA(variable.c_str(), buffer, sizeof buffer);
    // The length is 0 for a variable that is unset or empty, and at least the buffer's size for a
    // value that does not fit. Both cases go on to the command line's value.
    if (length > 0 && length < sizeof buffer)
      return buffer;
    const auto found = values_.find(name);
    return found != values_.end() ? found->second : fallback;
  }
  // Reads numbers one after another: in "1,20" the first takes one character, the comma is
  // skipped, and the second starts at index 2 and takes two. A comma at the end is accepted, but
  // "1,,2" fails because no number starts at the second comma.
  std::vector<unsigned long> Numbers(const std::string& name, const std::string& fallback) const
  {
    const std::string text = Text(name, fallback);
    std::vector<unsigned long> numbers;
    size_t at = 0;
    while (at < text.size()) {
      size_t used = 0;
      try {
        numbers.push_back(std::stoul(text.substr(at), &used));
      } catch (const std::exception&) {
        Fail(name + " must be a number or a comma-separated list of numbers, not \"" + text + "\"");
      }
      at += used;
      if (at < text.size() && text[at] == ',')
        ++at;
    }
    Require(!numbers.empty(), name + " is empty");
    return numbers;
  }
  // Of a list, only the first number counts.
  unsigned long Number(const std::string& name, unsigned long fallback) const
  {
    return Numbers(name, std::to_string(fallback)).front();
  }

 private:
  std::map<std::string, std::string> values_;
};

// ---- delivery, as the shell and the window manager deliver ---------------------------------

constexpr UINT SendTimeout = 10000;

// A left click on the icon as the shell reports it, in one round trip: the press is queued
// without a wait, as a thread handles the messages sent to it in the order they were sent, and
// the release, sent after it, returns once both are handled.
void Click(const Instance& app)
{
  Require(SendNotifyMessageW(app.Icon().Window, app.AddRequest().CallbackMessage, app.Icon().Id,
                             WM_LBUTTONDOWN) != FALSE,
          "cannot send the tray notification WM_LBUTTONDOWN (error " +
              std::to_string(GetLastError()) + ")");
  app.Notify(WM_LBUTTONUP);
}

// Returns only when the form has handled the command, so its state can be read right after. Flag
// bits in `command` are passed on as they are.
void SysCommand(const Instance& app, WPARAM command)
{
  DWORD_PTR ignored = 0;
  Require(SendMessageTimeoutW(app.Form(), WM_SYSCOMMAND, command, 0, SMTO_NORMAL, SendTimeout,
                              &ignored) != 0,
          "the program did not answer WM_SYSCOMMAND " + Hex(command));
}

UINT TaskbarCreated()
{
  // Registering the same name gives the same number in every program of the session, which is how
  // the broadcast is recognized.
  static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
  return message;
}

// Sent, not posted, so that every window has handled it when this returns.
void BroadcastTaskbarCreated()
{
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(HWND_BROADCAST, TaskbarCreated(), 0, 0, SMTO_NORMAL | SMTO_ABORTIFHUNG,
                      SendTimeout, &ignored);
}

// ---- what is looked at --------------------------------------------------------------------

struct WindowState {
  // The defaults describe a form that has just started, shown at normal size; Model begins with
  // them.
  bool Visible = true;
  bool Iconic = false;
  bool Zoomed = false;
  bool operator==(const WindowState&) const = default;
  std::string Describe() const
  {
    return std::string(Visible ? "visible" : "hidden") + (Iconic ? ", minimized" : "") +
           (Zoomed ? ", maximized" : "");
  }
};

// Three separate reads, which belong together only while the program is idle. The callers get
// there by waiting for an answer to what they sent.
WindowState StateOf(const Instance& app) { return {app.Visible(), app.Iconic(), app.Zoomed()}; }

// Counts the icons of all programs, so the cases compare it with a count of their own taken
// earlier and not with a fixed number.
size_t ShownIcons()
{
  const auto tips = probe::TrayTips();
  return static_cast<size_t>(std::count_if(tips.begin(), tips.end(),
                                           [](const probe::TrayTip& tip) { return tip.Shown(); }));
}

// A request made exactly at `since` counts. Without `since` the spy's whole history is searched.
size_t Requests(const Session& session, DWORD message, HWND window, Clock::time_point since = {})
{
  const auto& all = session.Spy.Requests();
  return static_cast<size_t>(
      std::count_if(all.begin(), all.end(), [&](const probe::TraySpy::Request& request) {
        return request.Message == message && request.Window == window && request.At >= since;
      }));
}

// The commit charge; Wine fills in only the older of the two fields.
SIZE_T PrivateBytes(const Instance& app)
{
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  Require(GetProcessMemoryInfo(app.Process().Handle(),
                               reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                               sizeof counters) != FALSE,
          "GetProcessMemoryInfo failed (error " + std::to_string(GetLastError()) + ")");
  return counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
}

// A set, because the order in which windows are listed can change with their stacking while the
// windows stay the same.
std::set<HWND> WindowsOf(const Instance& app)
{
  const auto windows = probe::TopLevelWindows(app.Pid());
  return {windows.begin(), windows.end()};
}

std::string KiB(SIZE_T bytes) { return std::to_string(bytes / 1024) + " KiB"; }

// ---- soak ---------------------------------------------------------------------------------

// Growth allowed between the figure after the first cycles and the end: heaps settle in steps.
constexpr SIZE_T MemoryMargin = SIZE_T{256} * 1024;
// The round after which the memory baseline is taken. Each count must reach it, or the baseline
// would stay 0 and any real figure would look like growth.
constexpr unsigned long Settle = 100;

// Two phases on one running program: plain tray clicks, then minimize and restore cycles. A wrong
// window state stops the case in the round where it happens, while memory, windows and icons are
// compared only at the end, against figures taken at the start or after round 100 of each phase.
void SoakCase(Session& session, const Settings& settings)
{
  const unsigned long toggles = settings.Number("soak_toggles", 10000);
  const unsigned long cycles = settings.Number("soak_cycles", 1000);
  Require(toggles >= Settle && cycles >= Settle,
          "the soak needs at least " + std::to_string(Settle) + " toggles and cycles");
  Instance app(session);
  const HWND tray = app.Icon().Window;
  const auto windows = WindowsOf(app);
  const size_t icons = ShownIcons();
  const size_t adds = Requests(session, NIM_ADD, tray);
  const SIZE_T started = PrivateBytes(app);

  SIZE_T togglesSettled = 0;
  auto began = Clock::now();
  for (unsigned long i = 1; i <= toggles; ++i) {
    Click(app);
    // The form starts visible, so odd clicks hide it and even clicks show it.
    const bool expected = i % 2 == 0;
    if (app.Visible() != expected)
      Fail("after tray click " + std::to_string(i) + " of " + std::to_string(toggles) +
           " the form is " + StateOf(app).Describe() + ", expected " +
           (expected ? "visible" : "hidden"));
    if (i == Settle)
      togglesSettled = PrivateBytes(app);
  }
  const auto toggleTime = std::chrono::duration_cast<probe::Millis>(Clock::now() - began).count();
  const SIZE_T afterToggles = PrivateBytes(app);
  // An odd number of toggles leaves the form hidden, and the cycles need it shown.
  if (!app.Visible())
    Click(app);

  // Each cycle: minimized to the tray, shown again by a tray click; normal and maximized in
  // turns of a block of cycles, since resizing costs many times what a cycle costs.
  constexpr unsigned long Block = 50;
  // Cycles 1 to 50 give 0 and are normal, 51 to 100 give 1 and are maximized, 101 to 150 are
  // normal again. The memory baseline at cycle 100 has therefore seen one block of each.
  auto maximizedIn = [](unsigned long c) { return (c - 1) / Block % 2 == 1; };
  SIZE_T cyclesSettled = 0;
  began = Clock::now();
  for (unsigned long c = 1; c <= cycles; ++c) {
    const bool maximized = maximizedIn(c);
    // The size changes only where a block begins. The test for the first cycle comes first because
    // maximizedIn(0) would wrap below zero in unsigned arithmetic.
    if (c == 1 || maximized != maximizedIn(c - 1))
      SysCommand(app, maximized ? SC_MAXIMIZE : SC_RESTORE);
    const RECT before = probe::WindowRect(app.Form());
    const WindowState shown{true, false, maximized};
    const auto where = "in cycle " + std::to_string(c) + " of " + std::to_string(cycles) + " (" +
                       (maximized ? "maximized" : "normal") + ")";
    Require(StateOf(app) == shown,
            "before minimizing " + where + " the form is " + StateOf(app).Describe());
    SysCommand(app, SC_MINIMIZE);
    // Iconic must stay false: the form is hidden, not minimized, and a maximized form keeps that
    // state while hidden.
    Require(StateOf(app) == WindowState{false, false, maximized},
            "after SC_MINIMIZE " + where + " the form is " + StateOf(app).Describe() +
                ", expected hidden");
    Click(app);
    Require(StateOf(app) == shown,
            "after the tray click " + where + " the form is " + StateOf(app).Describe());
    const RECT after = probe::WindowRect(app.Form());
    // Compared in every cycle, so that even a drift of one pixel is caught where it starts.
    Require(after == before, "the form moved " + where + ": " + probe::Describe(before) +
                                 " became " + probe::Describe(after));
    if (c == Settle)
      cyclesSettled = PrivateBytes(app);
  }
  const auto cycleTime = std::chrono::duration_cast<probe::Millis>(Clock::now() - began).count();
  const SIZE_T afterCycles = PrivateBytes(app);
  const auto windowsAfter = WindowsOf(app);

  std::printf("soak: %lu tray toggles in %lld ms, %lu minimize/tray cycles in %lld ms\n", toggles,
              static_cast<long long>(toggleTime), cycles, static_cast<long long>(cycleTime));
  std::printf("soak: private bytes at start %s, after %lu toggles %s, after %lu toggles %s\n",
              KiB(started).c_str(), Settle, KiB(togglesSettled).c_str(), toggles,
              KiB(afterToggles).c_str());
  std::printf("soak: private bytes after %lu cycles %s, after %lu cycles %s (margin %s)\n", Settle,
              KiB(cyclesSettled).c_str(), cycles, KiB(afterCycles).c_str(),
              KiB(MemoryMargin).c_str());
  std::printf(
      "soak: top-level windows at start %zu, at the end %zu; tray icons shown %zu, then %zu\n",
      windows.size(), windowsAfter.size(), icons, ShownIcons());

  // From here on mismatches are collected, so that one failed run of many minutes or seconds shows
  // everything that went wrong together.
  Expect expect;
  // With the default 1000 cycles the last one falls into block 19 counted from 0, an odd one, so
  // the form ends maximized.
  const WindowState final{true, false, maximizedIn(cycles)};
  expect(StateOf(app) == final,
         "the form is " + StateOf(app).Describe() + ", expected " + final.Describe());
  expect(app.Process().Running(), "the program ended");
  expect(app.IconPresent(), "the program's icon is not in the tray");
  expect(ShownIcons() == icons, "the tray shows " + std::to_string(ShownIcons()) + " icons, " +
                                    std::to_string(icons) + " before");
  expect(Requests(session, NIM_ADD, tray) == adds, "the program added its icon again");
  // No start time is needed: the window belongs to this program, so any removal in the spy's
  // history is its own.
  expect(Requests(session, NIM_DELETE, tray) == 0, "the program removed its icon");
  expect(windowsAfter == windows,
         "the program's top-level windows changed: " + std::to_string(windows.size()) + " became " +
             std::to_string(windowsAfter.size()));
  // Only growth is limited; a figure below the baseline passes.
  expect(afterToggles <= togglesSettled + MemoryMargin,
         "private bytes grew from " + KiB(togglesSettled) + " to " + KiB(afterToggles) +
             " over the toggles");
  expect(afterCycles <= cyclesSettled + MemoryMargin, "private bytes grew from " +
                                                          KiB(cyclesSettled) + " to " +
                                                          KiB(afterCycles) + " over the cycles");
  expect.Verify("after the soak (" + app.Describe() + ")");
}

// ---- storms -------------------------------------------------------------------------------

// Notifications a shell may send to the icon's callback message.
constexpr UINT TrayEvents[] = {
    WM_MOUSEMOVE,     WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP,
    WM_RBUTTONDBLCLK, WM_MBUTTONDOWN, WM_MBUTTONUP, WM_MBUTTONDBLCLK, WM_CONTEXTMENU,
    WM_USER + 0,  // select
    WM_USER + 1,  // key select
    WM_USER + 2,  // balloon shown, hidden, timed out, clicked
    WM_USER + 3,      WM_USER + 4,    WM_USER + 5,
    WM_USER + 6,  // pop-up opened, closed
    WM_USER + 7,
};

// One piece of storm traffic. Value is the notification's lParam for Tray and the command's wParam
// for Command; TaskbarCreated does not use it.
struct Step {
  enum class Kind { Tray, Command, TaskbarCreated } What;
  UINT_PTR Value = 0;
  std::string Describe() const
  {
    switch (What) {
      case Kind::Tray: return "tray " + Hex(Value);
      case Kind::Command: return "WM_SYSCOMMAND " + Hex(Value);
      case Kind::TaskbarCreated: return "TaskbarCreated";
    }
    return "?";
  }
};

// Every kind of tray notification, system commands around SC_MINIMIZE without the ones that
// start a modal move, size or menu loop, and now and then the shell's "TaskbarCreated".
Step NextStep(std::mt19937& random)
{
  // Takes the remainder of the generator's raw output and no library distribution, whose results
  // may differ between standard libraries, so that a seed gives the same steps everywhere. One
  // draw more or less in any branch changes every step after it.
  auto below = [&](unsigned n) { return static_cast<unsigned>(random() % n); };
  // Of 100 rolls, 25 give a left press or release, 20 any tray event, 5 a junk value, 45 a system
  // command and 5 TaskbarCreated.
  const unsigned roll = below(100);
  // Presses and releases get a share of their own, as only a press with a later release toggles
  // the window.
  if (roll < 25)
    return {Step::Kind::Tray, static_cast<UINT_PTR>(below(2) ? WM_LBUTTONDOWN : WM_LBUTTONUP)};
  if (roll < 45)
    return {Step::Kind::Tray, TrayEvents[below(std::size(TrayEvents))]};
  if (roll < 50) {
    // Values no shell sends: anything, and a known event with junk in the upper bits.
    const UINT_PTR junk = static_cast<UINT_PTR>(random()) << 16;
    return {Step::Kind::Tray, below(2) ? static_cast<UINT_PTR>(random())
                                       : junk | TrayEvents[below(std::size(TrayEvents))]};
  }
  if (roll < 95) {
    const unsigned pick = below(10);
    const UINT_PTR flags = below(16);
    if (pick < 4)
      return {Step::Kind::Command, SC_MINIMIZE};
    // Flags of 0 become 1, so that this branch always differs from the bare SC_MINIMIZE above:
    // 0xF021 and not 0xF020. Model treats the two differently.
    if (pick < 6)
      return {Step::Kind::Command, SC_MINIMIZE | (flags ? flags : 1)};
    if (pick < 8)
      return {Step::Kind::Command, SC_MAXIMIZE | flags};
    return {Step::Kind::Command, SC_RESTORE | flags};
  }
  return {Step::Kind::TaskbarCreated, 0};
}

// The tick counts between which the program heard a step: its own reading of the clock falls
// somewhere in between.
struct Heard {
  DWORD From = 0;
  DWORD To = 0;
};

// What the window should be after each step. The click rule: a left press followed by its
// release shows a hidden window and hides a shown one, and so does a key selection unless it
// follows the previous one within the double-click time; the notification is the low word.
// The minimize rule: SC_MINIMIZE itself hides the window (the icon is in the tray throughout);
// every other command, a minimize with flags included, does what the system does.
class Model {
 public:
  const WindowState& State() const { return state_; }
  // TaskbarCreated matches neither branch: adding the icon again must not change the window.
  void Apply(const Step& step, Heard heard)
  {
    if (step.What == Step::Kind::Tray)
      Tray(static_cast<UINT>(step.Value & 0xFFFF), heard);
    else if (step.What == Step::Kind::Command)
      Command(step.Value);
  }
  // Whether the program may show `seen` now; a key selection heard too near the double-click
  // time to call allows either outcome, and the program's decides.
  bool Accept(const WindowState& seen)
  {
    const bool allowed = seen == state_ || (undecided_ && seen == *undecided_);
    if (allowed)
      state_ = seen;
    undecided_.reset();
    return allowed;
  }

 private:
  // A press is remembered across other events until a release uses it up. Press, move, release
  // toggles once; a second release without a new press does nothing, and two presses before a
  // release still count as one.
  void Tray(UINT event, Heard heard)
  {
    if (event == NIN_KEYSELECT) {
      KeySelect(heard);
    } else if (event == WM_LBUTTONDOWN) {
      pressed_ = true;
    } else if (event == WM_LBUTTONUP && pressed_) {
      pressed_ = false;
      state_.Visible = !state_.Visible;
    }
  }
  // The exact moment at which the program heard a selection is unknown, so the longest and the
  // shortest possible gap are both tested. With a double-click time of 500 and the last selection
  // heard in 1000 to 1010, one heard in 1400 to 1410 is too early (at most 410), one in 1510 to
  // 1520 toggles (at least 500), and one in 1505 to 1520 is undecided (495 to 520).
  void KeySelect(Heard heard)
  {
    WindowState toggled = state_;
    toggled.Visible = !toggled.Visible;
    // Unsigned subtraction gives the right gap even when the tick count wraps around to 0 between
    // the two selections.
    if (!lastKey_ || heard.To - lastKey_->From >= doubleClick_) {
      if (!lastKey_ || heard.From - lastKey_->To >= doubleClick_)
        state_ = toggled;
      else
        undecided_ = toggled;
    }
    // Also set when nothing was toggled: the gap is measured from the previous selection, not from
    // the last one that had an effect.
    lastKey_ = heard;
  }
  void Command(UINT_PTR command)
  {
    // Hides the form and leaves Iconic and Zoomed alone, so that a later tray click brings it back
    // as it was.
    if (command == SC_MINIMIZE) {
      state_.Visible = false;
      return;
    }
    // Any other command shows the window, even one that was hidden in the tray.
    state_.Visible = true;
    switch (command & 0xFFF0) {
      // Reached only with flag bits set, since the bare command has returned above: 0xF021 masked
      // with 0xFFF0 is 0xF020.
      case SC_MINIMIZE:
        // A second minimize must not store the size again: Zoomed is false by then, and the
        // maximized state to return to would be lost.
        if (!state_.Iconic) {
          restoreMaximized_ = state_.Zoomed;
          state_.Iconic = true;
          state_.Zoomed = false;
        }
        break;
      case SC_MAXIMIZE:
        state_.Iconic = false;
        state_.Zoomed = true;
        break;
      case SC_RESTORE:
        // Restoring a minimized window returns it to the size it had before, possibly maximized; a
        // second restore then makes it normal.
        if (state_.Iconic) {
          state_.Iconic = false;
          state_.Zoomed = restoreMaximized_;
        } else {
          state_.Zoomed = false;
        }
        break;
    }
  }

  WindowState state_;
  // The other state that Accept may allow after a key selection of uncertain timing.
  std::optional<WindowState> undecided_;
  // Whether the window was maximized when it was last minimized; read only while Iconic is true.
  bool restoreMaximized_ = false;
  bool pressed_ = false;
  std::optional<Heard> lastKey_;
  // Read once, so the setting must not change while a storm runs.
  DWORD doubleClick_ = GetDoubleClickTime();
};

// Each kind is sent and waited for, so the form's state can be compared with the model as soon as
// this returns.
void Deliver(const Instance& app, const Step& step)
{
  switch (step.What) {
    case Step::Kind::Tray: app.Notify(static_cast<LPARAM>(step.Value)); break;
    case Step::Kind::Command: SysCommand(app, step.Value); break;
    case Step::Kind::TaskbarCreated: BroadcastTaskbarCreated(); break;
  }
}

// Each seed gets a new program and a new Model. Each step is delivered, applied to the model and
// compared before the next is drawn, so a failure names the first step that went wrong, with the
// last eight as its history.
void StormCase(Session& session, const Settings& settings)
{
  const auto seeds = settings.Numbers("storm_seeds", "1,2,3,4,5");
  const unsigned long steps = settings.Number("storm_steps", 600);
  for (const unsigned long seed : seeds) {
    const std::string run = "storm seed " + std::to_string(seed);
    Instance app(session);
    const size_t icons = ShownIcons();
    std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
    Model model;
    std::deque<std::string> recent;
    // The model assumes its default state, so a form that starts differently would make every
    // later comparison meaningless.
    Require(StateOf(app) == model.State(), run + ": the form starts " + StateOf(app).Describe());
    const auto began = Clock::now();
    for (unsigned long i = 1; i <= steps; ++i) {
      const Step step = NextStep(random);
      recent.push_back(step.Describe());
      if (recent.size() > 8)
        recent.pop_front();
      // Sets From only. To is taken once the step has been answered, so the program's own clock
      // reading lies between the two.
      Heard heard{GetTickCount()};
      Deliver(app, step);
      heard.To = GetTickCount();
      model.Apply(step, heard);
      // Read before Accept, which may change the model to match it.
      const WindowState seen = StateOf(app);
      if (!model.Accept(seen)) {
        std::string last;
        for (const auto& text : recent)
          last += "\n    " + text;
        Fail(run + ", step " + std::to_string(i) + ": the form is " + seen.Describe() +
             ", the model says " + model.State().Describe() + "; the last steps:" + last);
      }
    }
    const auto took = std::chrono::duration_cast<probe::Millis>(Clock::now() - began).count();
    Expect expect;
    expect(app.Process().Running(), "the program ended");
    expect(app.IconPresent(), "the program's icon is not in the tray");
    expect(ShownIcons() == icons, "the tray shows " + std::to_string(ShownIcons()) + " icons, " +
                                      std::to_string(icons) + " before");
    expect.Verify(run + ", after " + std::to_string(steps) + " steps (" + app.Describe() + ")");
    std::printf("%s: %lu steps in %lld ms, ends %s\n", run.c_str(), steps,
                static_cast<long long>(took), model.State().Describe().c_str());
  }
}

// ---- closing under load -------------------------------------------------------------------

// Storm traffic that does not wait long for a program that may be on its way out.
void DeliverLoosely(const Instance& app, const Step& step)
{
  // Results are ignored on purpose: the window may vanish between two steps, and a step that gets
  // no answer is no failure here. Each send waits at most 2 seconds, and TaskbarCreated is posted
  // without any wait.
  DWORD_PTR ignored = 0;
  const HWND target = step.What == Step::Kind::Command ? app.Form() : app.Icon().Window;
  const UINT message =
      step.What == Step::Kind::Command ? WM_SYSCOMMAND : app.AddRequest().CallbackMessage;
  const WPARAM wParam = step.What == Step::Kind::Command ? step.Value : app.Icon().Id;
  const LPARAM lParam = step.What == Step::Kind::Command ? 0 : static_cast<LPARAM>(step.Value);
  if (step.What == Step::Kind::TaskbarCreated)
    PostMessageW(HWND_BROADCAST, TaskbarCreated(), 0, 0);
  else
    SendMessageTimeoutW(target, message, wParam, lParam, SMTO_ABORTIFHUNG, 2000, &ignored);
}

// Puts the program under 300 random steps, asks it to end in one of two ways and keeps the traffic
// going until the process is gone. Judged are its exit status, its last request to the tray and
// the number of icons left.
void CloseUnderLoad(Session& session, const Settings& settings, bool endSession)
{
  const unsigned long seed = settings.Number("load_seed", 1);
  const std::string how = endSession ? "WM_ENDSESSION" : "WM_CLOSE";
  Instance app(session);
  // One less for the program's own icon, which must be gone at the end.
  const size_t others = ShownIcons() - 1;
  const HWND tray = app.Icon().Window;
  std::mt19937 random(static_cast<std::mt19937::result_type>(seed));
  session.Spy.EnsureFirst();
  const auto since = Clock::now();
  for (int i = 0; i < 300; ++i)
    DeliverLoosely(app, NextStep(random));
  // Listed once, so that the windows that are asked are the same ones that are told afterwards.
  const auto windows = probe::TopLevelWindows(app.Pid());
  if (endSession) {
    // As the system ends a session: every top-level window is asked, then told.
    for (HWND window : windows) {
      DWORD_PTR answer = 0;
      // Two conditions, since both an answer in time and a consent are needed; `answer` starts at
      // 0, so a window that says nothing does not pass for one that agreed.
      Require(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, SendTimeout,
                                  &answer) != 0 &&
                  answer != 0,
              "window " + Hex(reinterpret_cast<UINT_PTR>(window)) +
                  " refused WM_QUERYENDSESSION under load");
      // A random step follows each message of the shutdown, so that traffic also falls between the
      // question and the end.
      DeliverLoosely(app, NextStep(random));
    }
    for (HWND window : windows) {
      DWORD_PTR ignored = 0;
      SendMessageTimeoutW(window, WM_ENDSESSION, 1, 0, SMTO_ABORTIFHUNG, SendTimeout, &ignored);
      DeliverLoosely(app, NextStep(random));
    }
  } else {
    // Posted, not sent: the test goes straight on to the next storm steps while the program
    // closes.
    PostMessageW(app.Form(), WM_CLOSE, 0, 0);
  }
  unsigned long after = 0;
  const auto deadline = Clock::now() + Deadline;
  // The deadline ends the traffic for a program that never closes; the wait below then reports it.
  while (app.Process().Running() && Clock::now() < deadline) {
    DeliverLoosely(app, NextStep(random));
    ++after;
    probe::PumpMessages();
  }
  const auto status = app.Process().WaitExit(Deadline);
  // Removed last: an add the storm provoked after the removal would leave a dead icon behind.
  // Taken now, as this test's own looks at the tray (Describe) go through the spy too.
  std::optional<probe::TraySpy::Request> lastAsked;
  // No early exit from the loop, so that the latest matching request is the one that stays.
  for (const auto& request : session.Spy.Requests()) {
    if (request.Window == tray && request.At >= since)
      lastAsked = request;
  }
  Require(status.has_value(), "the program still runs " + std::to_string(Deadline.count()) +
                                  " ms after " + how + " under load (" + app.Describe() + ")");
  Expect expect;
  expect(*status == 0, "exit status " + std::to_string(*status) + ", expected 0");
  expect(lastAsked && lastAsked->Message == NIM_DELETE,
         "the icon's last request to the shell was " +
             (lastAsked ? std::to_string(lastAsked->Message) : std::string("none")) +
             ", not NIM_DELETE");
  // Polled, as the tray may still show the icon for a moment after the process has ended.
  expect(probe::WaitUntil([&] { return ShownIcons() == others; }, Deadline),
         "the tray shows " + std::to_string(ShownIcons()) + " icons, expected " +
             std::to_string(others));
  expect.Verify("after " + how + " during a storm (seed " + std::to_string(seed) + ")");
  std::printf(
      "%s under load (seed %lu): ended with status 0, icon removed; %lu more steps were sent while "
      "it closed\n",
      how.c_str(), seed, after);
}

void CloseUnderLoadCase(Session& session, const Settings& settings)
{
  CloseUnderLoad(session, settings, false);
}

void EndSessionUnderLoadCase(Session& session, const Settings& settings)
{
  CloseUnderLoad(session, settings, true);
}

// ---- several instances --------------------------------------------------------------------

void AwaitVisible(const Instance& app, bool visible, const std::string& after)
{
  app.Await([&] { return app.Visible() == visible; },
            std::string("the form to ") + (visible ? "show" : "hide") + " after " + after);
}

// A real click on one program's icon changes its own form and no other.
void ExpectOwnToggle(std::vector<std::unique_ptr<Instance>>& apps, size_t which,
                     const std::string& context)
{
  // Entries of programs that have ended are null. They get a placeholder here and are skipped in
  // the comparison, but apps[which] itself must be running.
  std::vector<bool> before;
  for (const auto& app : apps)
    before.push_back(app ? app->Visible() : false);
  apps[which]->ClickIcon();
  AwaitVisible(*apps[which], !before[which], "a click on its icon " + context);
  // The form may change while the click is still being handled. Waiting for the handler means that
  // the checks and the next click meet a settled program.
  apps[which]->Sync();
  for (size_t i = 0; i < apps.size(); ++i) {
    if (i != which && apps[i])
      Require(apps[i]->Visible() == before[i],
              "a click on the icon of program " + std::to_string(which + 1) + " " + context +
                  " changed the form of program " + std::to_string(i + 1));
  }
}

// Starts five programs, clicks each icon, kills one, clicks the others again and then closes them
// one by one. After each change the programs left must still be running with their icons shown,
// and the tray must hold just as many icons as there are programs left.
void InstancesCase(Session& session, const Settings&)
{
  constexpr size_t Count = 5;
  const size_t others = ShownIcons();
  std::vector<std::unique_ptr<Instance>> apps;
  // One after another, since each constructor finds its icon as the only new one; two starting
  // together could not be told apart.
  for (size_t i = 0; i < Count; ++i)
    apps.push_back(std::make_unique<Instance>(session));
  {
    Expect expect;
    std::set<HWND> tooltips;
    for (const auto& app : apps) {
      tooltips.insert(app->TooltipWindow());
      expect(app->IconPresent(), "an icon is not in the tray (" + app->Describe() + ")");
    }
    // Two programs that were given the same tooltip window would make the set smaller than Count.
    expect(tooltips.size() == Count, std::to_string(tooltips.size()) + " distinct tray icons for " +
                                         std::to_string(Count) + " programs");
    expect(ShownIcons() == others + Count,
           "the tray shows " + std::to_string(ShownIcons() - others) + " new icons");
    expect.Verify(std::to_string(Count) + " programs started");
  }
  for (size_t i = 0; i < Count; ++i)
    ExpectOwnToggle(apps, i, "with five running");

  // A killed program takes only its own icon's life with it.
  constexpr size_t Killed = 2;
  apps[Killed]->Process().Kill();
  // The empty entry marks the program as gone, and the loops below skip it.
  apps[Killed].reset();
  for (size_t i = 0; i < Count; ++i) {
    if (apps[i]) {
      Require(apps[i]->IconPresent(),
              "program " + std::to_string(i + 1) + "'s icon left with the killed one");
      ExpectOwnToggle(apps, i, "after one was killed");
    }
  }

  for (size_t i = 0; i < Count; ++i) {
    if (!apps[i])
      continue;
    // The spy goes in front before the time is noted and the program is closed, so that the
    // removal request is seen and counted.
    session.Spy.EnsureFirst();
    const auto since = Clock::now();
    const HWND tray = apps[i]->Icon().Window;
    PostMessageW(apps[i]->Form(), WM_CLOSE, 0, 0);
    const auto status = apps[i]->Process().WaitExit(Deadline);
    // An empty result, from a program still running at the deadline, is not equal to 0 either and
    // fails here too.
    Require(status == DWORD{0},
            "program " + std::to_string(i + 1) + " did not end with status 0 after WM_CLOSE");
    // Needs the Instance even though its process has ended: the tooltip it remembers tells when
    // the icon has left.
    apps[i]->Await([&] { return !apps[i]->Tip().Shown(); },
                   "program " + std::to_string(i + 1) + "'s icon to leave the tray");
    Expect expect;
    expect(Requests(session, NIM_DELETE, tray, since) == 1,
           "the program did not remove its own icon exactly once");
    // Released before the count, so that `left` holds only the programs that should remain.
    apps[i].reset();
    size_t left = 0;
    for (size_t j = 0; j < Count; ++j) {
      if (!apps[j])
        continue;
      ++left;
      expect(apps[j]->IconPresent(),
             "program " + std::to_string(j + 1) + "'s icon left the tray too");
      expect(apps[j]->Process().Running(), "program " + std::to_string(j + 1) + " ended too");
    }
    expect(ShownIcons() == others + left,
           "the tray shows " + std::to_string(ShownIcons() - others) + " of the programs' icons, " +
               std::to_string(left) + " are running");
    expect.Verify("after closing program " + std::to_string(i + 1));
  }
}

// ---- shell restarts -----------------------------------------------------------------------

void ShellRestartsCase(Session& session, const Settings&)
{
  // Named apart, so that each icon is known by its tooltip when both come back at once.
  const std::wstring names[] = {L"Alpha", L"Bravo"};
  // Declared before `apps`, so that the files are deleted only after the Instances that use them
  // are destroyed.
  RenamedCopy alpha(session.Exe, names[0] + L".exe");
  RenamedCopy bravo(session.Exe, names[1] + L".exe");
  std::vector<std::unique_ptr<Instance>> apps;
  apps.push_back(std::make_unique<Instance>(session, probe::StartOptions{}, alpha.Path()));
  apps.push_back(std::make_unique<Instance>(session, probe::StartOptions{}, bravo.Path()));
  // Only Bravo is clicked, so Alpha's form is shown and Bravo's hidden. Both are clicked once in
  // each round below, which swaps them but keeps them opposite, so every restart meets one shown
  // and one hidden form.
  ExpectOwnToggle(apps, 1, "before the shell restarts");
  const size_t others = ShownIcons() - 2;

  for (int restart = 1; restart <= 3; ++restart) {
    const std::string context = "after shell restart " + std::to_string(restart);
    // A new shell starts with an empty tray.
    session.Spy.EnsureFirst();
    // The test removes the icons itself and waits until they have left, so that icons seen later
    // can only come from a new request.
    for (auto& app : apps) {
      Require(probe::RemoveTrayIcon(app->Icon()), "the tray refused to remove an icon");
      app->Await([&] { return !app->Tip().Shown(); }, "the removed icon to leave the tray");
    }
    // Taken after the removal and before the broadcast. Noted later, the tooltips or the time
    // could already include a quick program's new icon, and AwaitReadded would wait in vain.
    const auto tooltips = CurrentTooltips();
    const auto since = Clock::now();
    Require(PostMessageW(HWND_BROADCAST, TaskbarCreated(), 0, 0) != FALSE,
            "cannot broadcast TaskbarCreated");
    for (size_t i = 0; i < apps.size(); ++i)
      apps[i]->AwaitReadded(since, tooltips, names[i]);
    // Lets each program finish with the broadcast first, so that a second request made by the same
    // handler is in the count below.
    for (auto& app : apps)
      app->Sync();
    Expect expect;
    for (size_t i = 0; i < apps.size(); ++i) {
      const size_t adds = Requests(session, NIM_ADD, apps[i]->Icon().Window, since);
      expect(adds == 1,
             probe::Narrow(names[i]) + " asked to add its icon " + std::to_string(adds) + " times");
      expect(apps[i]->IconPresent(), probe::Narrow(names[i]) + "'s icon is not in the tray");
    }
    expect(ShownIcons() == others + 2, "the tray shows " + std::to_string(ShownIcons() - others) +
                                           " icons of the two programs");
    expect.Verify(context);
    const bool firstShown = apps[0]->Visible();
    // The restart must not show or hide a form, so the two are still opposite.
    Require(firstShown != apps[1]->Visible(),
            context + ": both forms are " + (firstShown ? "shown" : "hidden"));
    ExpectOwnToggle(apps, 0, context);
    ExpectOwnToggle(apps, 1, context);
  }
}

// ---- scaling ------------------------------------------------------------------------------

void ScaledCase(Session& session, const Settings& settings)
{
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  const auto wanted = static_cast<int>(settings.Number("dpi", 96));
  // A desktop at another scale would pass or fail for the wrong reason, so the setting is checked
  // before the program starts.
  Require(dpi == wanted, "the desktop runs at " + std::to_string(dpi) + " dpi, not the " +
                             std::to_string(wanted) + " it was set to");
  // The client sizes are the 96 dpi row scaled and rounded: at 120 dpi 286 * 1.25 = 357.5 gives
  // 358 and 75 * 1.25 = 93.75 gives 94; at 144 dpi 75 * 1.5 = 112.5 gives 113. A new scale needs a
  // row here.
  const struct {
    int Dpi;
    LONG Width;
    LONG Height;
  } sizes[] = {{96, 286, 75}, {120, 358, 94}, {144, 429, 113}};
  const auto size = std::find_if(std::begin(sizes), std::end(sizes),
                                 [&](const auto& row) { return row.Dpi == dpi; });
  Require(size != std::end(sizes),
          "the desktop runs at " + std::to_string(dpi) + " dpi, which this case has no size for");

  Instance app(session);
  const RECT client = probe::ClientRect(app.Form());
  Require(client.right == size->Width && client.bottom == size->Height,
          "at " + std::to_string(dpi) + " dpi the client area is " + std::to_string(client.right) +
              "x" + std::to_string(client.bottom) + ", expected " + std::to_string(size->Width) +
              "x" + std::to_string(size->Height));
  const RECT before = probe::WindowRect(app.Form());
  // Real clicks on the minimize box and the icon, so the positions of both must be right at this
  // scale too.
  app.ClickCaption(HTMINBUTTON);
  AwaitVisible(app, false, "a click on the minimize box");
  app.ClickIcon();
  AwaitVisible(app, true, "a click on the tray icon");
  const RECT after = probe::WindowRect(app.Form());
  Require(after == before && !app.Iconic(),
          "at " + std::to_string(dpi) + " dpi the form came back at " + probe::Describe(after) +
              ", it was at " + probe::Describe(before));
  std::printf("at %d dpi: client area %ldx%ld, hidden and shown again at %s\n", dpi, client.right,
              client.bottom, probe::Describe(after).c_str());
}

// ---- start-up failures --------------------------------------------------------------------

HWND ErrorBox(DWORD pid, const std::wstring& caption)
{
  // "#32770" is the window class of Windows dialogs, message boxes included. The caption sets the
  // program's error apart from any other dialog of the process.
  for (HWND window : probe::TopLevelWindows(pid)) {
    if (probe::ClassName(window) == L"#32770" && probe::WindowText(window) == caption &&
        IsWindowVisible(window))
      return window;
  }
  return nullptr;
}

// Copies of the program built with broken resources, or with one system call made to fail
// (NOTIFIER_FAULT, read by their own entry), each next to the others in FOLDER.
void StartupFailuresCase(Session& session, const Settings&)
{
  // Fault is the value for NOTIFIER_FAULT, empty for a build that fails without it. Says is a
  // piece of text that the error box must contain.
  const struct {
    const wchar_t* File;
    const wchar_t* Fault;
    const wchar_t* Says;
  } rows[] = {
      {L"Notifier-noform.exe", L"", L"FindResourceW"},
      {L"Notifier-broken.exe", L"", L"TFORM1:11:"},
      {L"Notifier-noicon.exe", L"", L"MAINICON"},
      {L"Notifier-faults.exe", L"register:TApplication", L"RegisterClassExW"},
      {L"Notifier-faults.exe", L"register:TTrayIconWindow", L"RegisterClassExW"},
      {L"Notifier-faults.exe", L"register:TForm1", L"RegisterClassExW"},
      {L"Notifier-faults.exe", L"create:TForm1", L"CreateWindowExW"},
      {L"Notifier-faults.exe", L"create:TTrayIconWindow", L"CreateWindowExW"},
  };
  for (const auto& row : rows) {
    const std::wstring file = row.File;
    const std::string name =
        probe::Narrow(file) + (*row.Fault ? std::string(" with ") + probe::Narrow(row.Fault) : "");
    // The box is expected to carry the file name up to its first dot: "Notifier-noform.exe" gives
    // "Notifier-noform".
    const std::wstring caption = file.substr(0, file.find(L'.'));
    const size_t icons = ShownIcons();
    session.Spy.EnsureFirst();
    // Requests from this index on were made after this row began; the checks below look at those
    // alone.
    const size_t requestsBefore = session.Spy.Requests().size();
    // The child receives the environment when it is created, so the variable is set only around
    // the start. A null value removes it, which keeps one row's fault out of the next.
    SetEnvironmentVariableW(L"NOTIFIER_FAULT", *row.Fault ? row.Fault : nullptr);
    probe::Process process(session.Exe + L"\\" + file, {});
    SetEnvironmentVariableW(L"NOTIFIER_FAULT", nullptr);

    HWND box = nullptr;
    probe::WaitUntil(
        [&] { return (box = ErrorBox(process.Pid(), caption)) != nullptr || !process.Running(); },
        Deadline);
    Require(box != nullptr, name + ": no error box captioned \"" + probe::Narrow(caption) +
                                "\" appeared" +
                                (process.Running() ? "" : " before the process ended"));
    // Collected while the box still holds the process open: once its windows are gone, a request
    // can no longer be traced to its process.
    std::vector<probe::TrayIconId> added;
    const auto& requests = session.Spy.Requests();
    for (size_t i = requestsBefore; i < requests.size(); ++i) {
      DWORD sender = 0;
      GetWindowThreadProcessId(requests[i].Window, &sender);
      if (requests[i].Message == NIM_ADD && sender == process.Pid())
        added.push_back({requests[i].Window, requests[i].Id});
    }
    wchar_t text[1024] = {};
    // Must come before the answer below, which closes the box and takes the text with it.
    GetDlgItemTextW(box, 0xFFFF, text, 1024);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    const auto status = process.WaitExit(Deadline);
    Expect expect;
    expect(std::wstring(text).find(row.Says) != std::wstring::npos,
           "the box says \"" + probe::Narrow(text) + "\", expected it to mention " +
               probe::Narrow(row.Says));
    expect(status.has_value(), "the process still runs after the box was answered");
    // A process that never ended counts as 0 here and fails this check as well as the one above.
    expect(status.value_or(0) != 0, "the process ended with status 0");
    // The process is gone, and Wine drops a dead window's icon by itself: only the program's
    // own removal request shows that it took back what it added.
    const auto& answered = session.Spy.Requests();
    for (const auto& icon : added)
      expect(std::any_of(
                 answered.begin() + static_cast<std::ptrdiff_t>(requestsBefore), answered.end(),
                 [&](const probe::TraySpy::Request& r) {
                   return r.Message == NIM_DELETE && r.Window == icon.Window && r.Id == icon.Id;
                 }),
             "the program did not remove an icon it added (no NIM_DELETE)");
    expect(ShownIcons() == icons, "the tray shows " + std::to_string(ShownIcons()) + " icons, " +
                                      std::to_string(icons) + " before");
    expect.Verify(name);
    std::printf("%s: error box \"%s\", exit status %lu\n", name.c_str(),
                probe::Narrow(text).c_str(), static_cast<unsigned long>(status.value_or(0)));
  }
}

// The keys are the CASE names of the command line; a new case needs only its function and an entry
// here.
const std::map<std::string, void (*)(Session&, const Settings&)> Cases = {
    {"soak", SoakCase},
    {"storm", StormCase},
    {"close_under_load", CloseUnderLoadCase},
    {"end_session_under_load", EndSessionUnderLoadCase},
    {"instances", InstancesCase},
    {"shell_restarts", ShellRestartsCase},
    {"scaled", ScaledCase},
    {"startup_failures", StartupFailuresCase},
};

}  // namespace

// Exit status 2 means a wrong call and is decided before any case begins; 0 and 1 come from
// RunCase as the verdict.
int wmain(int argc, wchar_t** argv)
{
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: stress_test CASE PROGRAM.exe|FOLDER SCREENSHOT.png [NAME=VALUE...]\n");
    return 2;
  }
  const std::string name = probe::Narrow(argv[1]);
  const auto found = Cases.find(name);
  if (found == Cases.end()) {
    std::fprintf(stderr, "unknown case \"%s\"\n", name.c_str());
    return 2;
  }
  const std::string program = probe::Narrow(argv[2]);
  return RunCase(name, program, probe::Narrow(argv[3]), [&] {
    // Built inside the case, so that a malformed setting is reported by RunCase as a failure like
    // any other.
    const Settings settings(argc, argv, 4);
    // Exe holds whatever was given as the second argument: a program for most cases, but a folder
    // for startup_failures, which appends the file names itself.
    Session session{probe::WindowsPath(program), {}, {}, {}};
    found->second(session, settings);
  });
}
