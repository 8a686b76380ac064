// The Windows side of the Linux desktop test: reads, in the case's own prefix and X display, what
// only Wine knows (a window's state, the X window behind it, the tooltip on screen).
//   desktop_probe form EXE
//       the main window of the running EXE (a file name): "x11=0x... visible=0|1 iconic=0|1"
//   desktop_probe await EXE shown|hidden
//       waits until that window exists and is shown (visible, not minimized) or hidden (not
//       visible)
//   desktop_probe frame EXE
//       that window's frame and title bar as Windows sees them: "LEFT TOP RIGHT BOTTOM" of each
//   desktop_probe place EXE LEFT TOP
//       moves that window's frame to LEFT, TOP, as a user's drag would; prints its frame
//   desktop_probe tooltip TEXT
//       waits until a tooltip shows TEXT on screen; prints its rectangle
//   desktop_probe windows
//       every top-level window, for a failure's report
// Exit status 0 when what was asked for holds; otherwise the reason is printed.
#include "probe.h"

#include <commctrl.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>
#include <string>

namespace {

using namespace std::chrono_literals;
using probe::Fail;
using probe::Narrow;

// Generous: the release build runs emulated, on a machine shared with other builds.
constexpr probe::Millis Deadline = 20s;

std::vector<DWORD> ProcessesNamed(const std::wstring& exe)
{
  std::vector<DWORD> pids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE)
    Fail("cannot list the processes");
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Process32FirstW(snapshot, &entry); more;
       more = Process32NextW(snapshot, &entry)) {
    if (_wcsicmp(entry.szExeFile, exe.c_str()) == 0)
      pids.push_back(entry.th32ProcessID);
  }
  CloseHandle(snapshot);
  return pids;
}

std::vector<HWND> AllTopLevelWindows()
{
  std::vector<HWND> found;
  EnumWindows(
      [](HWND hwnd, LPARAM param) -> BOOL {
        reinterpret_cast<std::vector<HWND>*>(param)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The program's main window: its one top-level window with a title bar (the others, such as
// the icon's, are hidden helpers without one); null while the program has none yet.
HWND MainWindow(const std::wstring& exe)
{
  const auto pids = ProcessesNamed(exe);
  if (pids.size() > 1)
    Fail(std::to_string(pids.size()) + " processes run " + Narrow(exe) + ", expected one");
  HWND found = nullptr;
  for (DWORD pid : pids) {
    for (HWND hwnd : probe::TopLevelWindows(pid)) {
      if ((probe::Style(hwnd) & WS_CAPTION) != WS_CAPTION)
        continue;
      if (found)
        Fail(Narrow(exe) + " has more than one window with a title bar");
      found = hwnd;
    }
  }
  return found;
}

// The X window that Wine's X11 driver made for a top-level window.
UINT_PTR XWindow(HWND hwnd)
{
  return reinterpret_cast<UINT_PTR>(GetPropW(hwnd, L"__wine_x11_whole_window"));
}

void PrintForm(const std::wstring& exe)
{
  HWND form = MainWindow(exe);
  probe::Require(form != nullptr, Narrow(exe) + " has no window with a title bar");
  std::printf("x11=%s visible=%d iconic=%d\n", probe::Hex(XWindow(form)).c_str(),
              IsWindowVisible(form) ? 1 : 0, IsIconic(form) ? 1 : 0);
}

void AwaitForm(const std::wstring& exe, const std::wstring& state)
{
  const bool shown = state == L"shown";
  if (!shown && state != L"hidden")
    Fail("unknown state " + Narrow(state));
  HWND form = nullptr;
  probe::WaitFor(
      [&] {
        if (!form)
          form = MainWindow(exe);
        if (!form)
          return false;
        const bool visible = IsWindowVisible(form) != FALSE;
        return shown ? visible && !IsIconic(form) : !visible;
      },
      Deadline, Narrow(exe) + "'s window " + Narrow(state));
}

void PrintFrame(const std::wstring& exe)
{
  HWND form = MainWindow(exe);
  probe::Require(form != nullptr, Narrow(exe) + " has no window with a title bar");
  const RECT frame = probe::WindowRect(form);
  TITLEBARINFO bar{};
  bar.cbSize = sizeof bar;
  probe::Require(GetTitleBarInfo(form, &bar) != FALSE, "the title bar cannot be read");
  std::printf("%ld %ld %ld %ld %ld %ld %ld %ld\n", frame.left, frame.top, frame.right, frame.bottom,
              bar.rcTitleBar.left, bar.rcTitleBar.top, bar.rcTitleBar.right, bar.rcTitleBar.bottom);
}

void Place(const std::wstring& exe, int left, int top)
{
  HWND form = MainWindow(exe);
  probe::Require(form != nullptr, Narrow(exe) + " has no window with a title bar");
  probe::Require(
      SetWindowPos(form, nullptr, left, top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE) != FALSE,
      "the window cannot be moved");
  PrintFrame(exe);
}

// Wine's shell gives each docked icon a tooltip control with one tool, the icon's tip: one on
// screen whose tool holds the text is that icon's tooltip, shown.
void AwaitTooltip(const std::wstring& text)
{
  RECT shownAt{};
  probe::WaitFor(
      [&] {
        for (HWND hwnd : AllTopLevelWindows()) {
          if (!IsWindowVisible(hwnd) || probe::ClassName(hwnd) != TOOLTIPS_CLASSW)
            continue;
          const auto tip = probe::TrayTipOf(hwnd);
          if (tip && tip->Text == text) {
            shownAt = probe::WindowRect(hwnd);
            return true;
          }
        }
        return false;
      },
      Deadline, "a tooltip showing \"" + Narrow(text) + "\"");
  std::printf("tooltip at %s\n", probe::Describe(shownAt).c_str());
}

void ListWindows()
{
  for (HWND hwnd : AllTopLevelWindows()) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    std::printf("%s pid %lu class \"%s\" text \"%s\" x11 %s %s%s\n",
                probe::Hex(reinterpret_cast<UINT_PTR>(hwnd)).c_str(), pid,
                Narrow(probe::ClassName(hwnd)).c_str(), Narrow(probe::WindowText(hwnd)).c_str(),
                probe::Hex(XWindow(hwnd)).c_str(), probe::Describe(probe::WindowRect(hwnd)).c_str(),
                IsWindowVisible(hwnd) ? " visible" : "");
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
  const std::wstring command = argc > 1 ? argv[1] : L"";
  try {
    if (command == L"form" && argc == 3)
      PrintForm(argv[2]);
    else if (command == L"await" && argc == 4)
      AwaitForm(argv[2], argv[3]);
    else if (command == L"frame" && argc == 3)
      PrintFrame(argv[2]);
    else if (command == L"place" && argc == 5)
      Place(argv[2], std::stoi(argv[3]), std::stoi(argv[4]));
    else if (command == L"tooltip" && argc == 3)
      AwaitTooltip(argv[2]);
    else if (command == L"windows" && argc == 2)
      ListWindows();
    else {
      std::fprintf(
          stderr,
          "usage: desktop_probe form EXE | await EXE shown|hidden | frame EXE | place EXE LEFT "
          "TOP | tooltip TEXT | windows\n");
      return 2;
    }
  } catch (const std::exception& failure) {
    std::printf("%s\n", failure.what());
    return 1;
  }
  return 0;
}
