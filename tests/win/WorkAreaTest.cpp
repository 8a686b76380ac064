// A form shown again on a screen whose work area leaves out a panel at its top or left edge (the
// session puts one there): a window in reach comes back exactly where it was, one under the panel
// comes back with its title bar in the work area. Where a system keeps the restored place in
// coordinates other than the screen's, misreading them moves the first and leaves the second.
#include <windows.h>

#include <algorithm>
#include <string>

#include "Application.h"
#include "Check.h"
#include "TestForm.h"
#include "TestWindows.h"
#include "Win32WindowSystem.h"

namespace {

TTestForm* form = nullptr;
bool failed = false;

// Every row is tried, so that a failure shows which places the rule gets wrong.
void Expect(bool condition, const std::string& what)
{
  std::printf("%s %s\n", condition ? "ok  " : "FAIL", what.c_str());
  std::fflush(stdout);
  failed = failed || !condition;
}

std::string Text(const RECT& r)
{
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

RECT FrameOf(HWND window)
{
  RECT frame{};
  GetWindowRect(window, &frame);
  return frame;
}

RECT TitleBarOf(HWND window)
{
  TITLEBARINFO info{};
  info.cbSize = sizeof info;
  Check(GetTitleBarInfo(window, &info) != FALSE, "the window's title bar can be read");
  return info.rcTitleBar;
}

// Lets the window system's answers to the show (from the X server among them) arrive.
void Settle()
{
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Hides the window, puts its frame at `left`, `top` as the user might have left it, and shows it
// again through the form, which checks its place first.
RECT ShowAgainFrom(HWND window, int left, int top)
{
  form->Hide();
  Settle();
  SetWindowPos(window, nullptr, left, top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
  const RECT placed = FrameOf(window);
  Check(placed.left == left && placed.top == top,
        "the hidden window is placed at " + std::to_string(left) + "," + std::to_string(top) +
            " (is " + Text(placed) + ")");
  form->SetVisible(true);
  Settle();
  Check(IsWindowVisible(window) != FALSE, "the form shows again");
  return FrameOf(window);
}

void Run()
{
  Application->Initialize();
  Application->CreateForm(form);
  const HWND window = WaitForWindow(GetCurrentProcessId(), L"TTestForm", L"Test form", 10000);
  Check(window != nullptr, "the test form's window exists");

  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTOPRIMARY), &monitor);
  const RECT screen = monitor.rcMonitor;
  const RECT work = monitor.rcWork;
  // Without a panel this test would prove nothing.
  Check(work.top > screen.top || work.left > screen.left,
        "the work area " + Text(work) + " leaves out a panel at the top or left of the screen " +
            Text(screen));

  form->SetVisible(true);
  Settle();
  const RECT frame = FrameOf(window);
  const RECT bar = TitleBarOf(window);
  const int width = frame.right - frame.left;
  const int barBottom = bar.bottom - frame.top;
  const int barLeft = bar.left - frame.left, barRight = bar.right - frame.left;

  // In reach, each where a place read off by the panel's size is out of reach: near the work
  // area's far edge, or with a narrow strip of title bar left on it.
  const struct {
    const char* Name;
    int Left;
    int Top;
  } stays[] = {
      {"in the middle", work.left + 100, work.top + 100},
      {"with its title bar just above the bottom edge", work.left + 100,
       work.bottom - barBottom - 2},
      {"with 110 pixels of its title bar left of the right edge", work.right - barLeft - 110,
       work.top + 100},
  };
  for (const auto& place : stays) {
    const RECT shown = ShowAgainFrom(window, place.Left, place.Top);
    Expect(
        shown.left == place.Left && shown.top == place.Top && shown.right - shown.left == width &&
            shown.bottom - shown.top == frame.bottom - frame.top,
        std::string("a window ") + place.Name + " comes back where it was: " +
            std::to_string(place.Left) + "," + std::to_string(place.Top) + ", is " + Text(shown));
  }

  // Under the panel: at the screen's top, or with 70 pixels of its title bar beside the left
  // panel, too few to grab (and enough once misread by the panel's width).
  const bool top = work.top > screen.top;
  const int underLeft = top ? work.left + 100 : work.left + 70 - barRight;
  const int underTop = top ? screen.top + 3 : work.top + 100;
  const RECT shown = ShowAgainFrom(window, underLeft, underTop);
  const RECT shownBar = TitleBarOf(window);
  const long onWork = std::min(shownBar.right, work.right) - std::max(shownBar.left, work.left);
  Expect(shownBar.top >= work.top && shownBar.bottom <= work.bottom &&
             onWork >= std::min(100L, static_cast<long>(barRight - barLeft)),
         std::string("a window under the ") + (top ? "top" : "left") +
             " panel comes back with its title bar in the work area " + Text(work) +
             ": placed at " + std::to_string(underLeft) + "," + std::to_string(underTop) +
             ", shown at " + Text(shown) + ", title bar " + Text(shownBar));
}

}  // namespace

int wmain()
{
  Win32WindowSystem windows;
  const int status = RunApplication(windows, &Run);
  Check(status == 0, "the run ends normally");
  Check(!failed, "every place above");
  return 0;
}
