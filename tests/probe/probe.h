// Reads and drives a Wine desktop from a Win32 test process: windows of a process, taskbar
// buttons, tray icons and their tooltips, real X input through xdotool, and waits with a deadline.
#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace probe {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using Millis = std::chrono::milliseconds;

// A failed expectation; the message says what was expected and what was seen.
struct Failure : std::runtime_error {
  using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& message);
// Runs once, at the first failure, while everything the test started is still there to see.
void OnFirstFailure(std::function<void()> handler);
void Require(bool condition, const std::string& message);

std::string Narrow(std::wstring_view text);
std::wstring Widen(std::string_view text);
std::string Describe(const RECT& r);
std::string Hex(UINT_PTR value);
bool operator==(const RECT& a, const RECT& b);

// Keeps this thread's message queue served while polling: the tray and the programs under test
// send messages to windows of this process and block until they are handled.
void PumpMessages();

// Runs `sample` at each poll of every wait while it lives, and polls more often meanwhile: for
// watching a state that may change and change back between two ordinary polls.
class Sampler {
 public:
  explicit Sampler(std::function<void()> sample);
  ~Sampler();
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;

 private:
  std::function<void()> sample_;
};

// Polls `condition` until it holds or `timeout` passes; returns its last value.
bool WaitUntil(const std::function<bool()>& condition, Millis timeout);
// As WaitUntil, but fails with `what` when the deadline passes.
void WaitFor(const std::function<bool()>& condition, Millis timeout, const std::string& what);

// ---- windows ------------------------------------------------------------------------------
std::vector<HWND> TopLevelWindows(DWORD pid);
std::wstring WindowText(HWND hwnd);
std::wstring ClassName(HWND hwnd);
LONG_PTR Style(HWND hwnd);
LONG_PTR ExStyle(HWND hwnd);
RECT WindowRect(HWND hwnd);
// The client rectangle's size, as {0, 0, width, height}.
RECT ClientRect(HWND hwnd);
// The taskbar button rule of Windows: a visible window gets one when it is an app window, or
// when it is neither a tool window nor owned.
bool WindowsWouldShowButton(HWND hwnd);

// Whether the screen shows, somewhere in `area` (desktop coordinates), the icon resource `name` of
// the executable `exe` drawn at `size`: only the icon's opaque pixels are compared, so the
// background it was drawn on does not matter. Icons of other processes cannot be read back under
// Wine, so the picture is the only witness of which icon a window has.
bool ScreenShowsIcon(const RECT& area, const std::wstring& exe, const wchar_t* name, SIZE size);

// ---- taskbar ------------------------------------------------------------------------------
HWND Taskbar();
// Wine's taskbar has a Button child per top-level window, whose id is that window's handle;
// it is visible while the window has a button.
bool HasTaskbarButton(HWND hwnd);

// ---- tray ---------------------------------------------------------------------------------
struct TrayTip {
  HWND Tooltip = nullptr;
  std::wstring Text;
  RECT ScreenRect{};  // in desktop coordinates; empty once the icon is removed
  bool Shown() const
  {
    return ScreenRect.right > ScreenRect.left && ScreenRect.bottom > ScreenRect.top;
  }
  POINT Centre() const;
};
// Every tray icon the taskbar has had, read from its tooltip window in the shell's process.
std::vector<TrayTip> TrayTips();
std::optional<TrayTip> TrayTipOf(HWND tooltip);

struct TrayIconId {
  HWND Window = nullptr;
  UINT Id = 0;
};
// Asks the tray whether it holds the icon: a modify request that changes nothing succeeds only
// for a registered icon.
bool TrayHolds(const TrayIconId& icon);
bool RemoveTrayIcon(const TrayIconId& icon);

// Stands in front of the shell's tray window for Shell_NotifyIcon, which sends its requests to
// the first "Shell_TrayWnd" it finds; records each request and passes it on to the shell, or
// plays a shell that refuses or times out.
class TraySpy {
 public:
  struct Request {
    DWORD Message = 0;  // NIM_ADD, NIM_DELETE, ...
    HWND Window = nullptr;
    UINT Id = 0;
    UINT Flags = 0;  // NIF_ICON, NIF_TIP, ...
    UINT CallbackMessage = 0;
    UINT Version = 0;  // of NIM_SETVERSION
    Clock::time_point At{};
    Clock::time_point Answered{};     // when the shell had handled it
    bool SenderShowedWindow = false;  // any visible top-level window of the sender's process
  };
  TraySpy();
  ~TraySpy();
  TraySpy(const TraySpy&) = delete;
  TraySpy& operator=(const TraySpy&) = delete;
  // Puts the spy back in front, should the shell's window have been raised over it since.
  void EnsureFirst();
  const std::vector<Request>& Requests() const { return requests_; }
  // The latest request of that kind (from that window, unless null).
  std::optional<Request> Last(DWORD message, HWND window = nullptr) const;

  // How the programs' adds and modifies (NIM_ADD, NIM_MODIFY) are answered from now on: as the
  // shell answers; refused without reaching it; or failed after the shell took them, as a
  // timed-out call is. The test's own requests always reach the shell.
  enum class Answer { Shell, Refuse, TimeOut };
  void AnswerAdds(Answer answer) { answer_ = answer; }
  // Runs after the shell has handled each request, while its sender still waits for the answer.
  void AfterEach(std::function<void(const Request&)> handler) { afterEach_ = std::move(handler); }

 private:
  static LRESULT CALLBACK Procedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) noexcept;
  LRESULT Record(WPARAM wParam, LPARAM lParam);
  HWND window_ = nullptr;
  HWND shell_ = nullptr;
  std::vector<Request> requests_;
  Answer answer_ = Answer::Shell;
  std::function<void(const Request&)> afterEach_;
};

// ---- X input and screenshots --------------------------------------------------------------
// Runs a Unix command line through /bin/sh and waits for it; Wine gives no usable process
// handle for Unix programs, so completion and status come back through a file.
int RunUnix(const std::string& script, Millis timeout = 20s);
// A Unix path for a scratch file of this process: in the session's own folder, since the cases
// of a run share /tmp and their processes, each under its own wineserver, share ids.
std::string UnixScratch(const std::string& name);

class XInput {
 public:
  XInput();  // reads the desktop's place on the X screen from the session environment
  enum class Button { Left = 1, Middle = 2, Right = 3 };
  // Clicks at a point in desktop coordinates; `count` 2 is a double click.
  void Click(POINT desktop, Button button = Button::Left, int count = 1);
  void Key(const std::string& keys);
  // Rests the pointer at a point in desktop coordinates, as a hover does.
  void Move(POINT desktop);
  // Where the desktop's top-left corner is on the X screen.
  POINT Origin() const { return origin_; }
  // Waits until a click here would not pair with the last one into a double click.
  void AwaitClickGap();
  // At most the time between the X server's first and last event of the last Click: for
  // telling whether the clicks of a double click came close enough together to make one.
  Millis LastClickSpan() const { return lastClickSpan_; }

 private:
  POINT origin_{};
  Clock::time_point lastClick_{};
  Millis lastClickSpan_{};
};

// Writes a picture of the whole X screen; returns false if that failed.
bool Screenshot(const std::string& unixPath);
// Writes a picture of part of the X screen (X screen coordinates), small enough to publish, once
// it stops changing; returns false if that failed or it still changed after 10 s.
bool Screenshot(const std::string& unixPath, const RECT& screenArea);

// ---- processes ----------------------------------------------------------------------------
// "Z:" maps the Unix root in every Wine prefix.
std::wstring WindowsPath(const std::string& unixPath);

struct StartOptions {
  std::optional<WORD> ShowState;  // STARTF_USESHOWWINDOW
  std::optional<POINT> Position;  // STARTF_USEPOSITION
  static StartOptions Shown(WORD show)
  {
    StartOptions options;
    options.ShowState = show;
    return options;
  }
  static StartOptions At(POINT where)
  {
    StartOptions options;
    options.Position = where;
    return options;
  }
};

// A process this test started; it is ended with the test, and with this process too (through a
// kill-on-close job), whatever happens.
class Process {
 public:
  Process(const std::wstring& exe, const StartOptions& options);
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  DWORD Pid() const { return pid_; }
  HANDLE Handle() const { return process_; }
  bool Running() const;
  // Waits for the end; the exit status, or nothing if the process still runs.
  std::optional<DWORD> WaitExit(Millis timeout);
  void Kill();

 private:
  HANDLE process_ = nullptr;
  DWORD pid_ = 0;
};

}  // namespace probe
