// The retry's timer lives only while the icon is missing: once a shell that refused the icon
// takes it, the icon's window has no timer left, and the program idles again.
#include <windows.h>
#include <shellapi.h>

#include <string>

#include "Application.h"
#include "Check.h"
#include "TestForm.h"
#include "TestWindows.h"
#include "Win32WindowSystem.h"

namespace {

// A shell of the test's own, in front of Wine's: Shell_NotifyIconW asks the first
// "Shell_TrayWnd" it finds, here from this very thread.
struct StandInShell {
  bool Refusing = true;
  int Refused = 0;
  int Taken = 0;
};
StandInShell shell;

LRESULT CALLBACK ShellProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) noexcept
{
  if (message != WM_COPYDATA)
    return DefWindowProcW(window, message, wParam, lParam);
  const auto request = reinterpret_cast<const COPYDATASTRUCT*>(lParam)->dwData;
  if (request != NIM_ADD && request != NIM_MODIFY)
    return TRUE;
  if (shell.Refusing) {
    ++shell.Refused;
    return FALSE;
  }
  ++shell.Taken;
  return TRUE;
}

HWND MakeShell()
{
  WNDCLASSW wc{};
  wc.lpfnWndProc = ShellProcedure;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.lpszClassName = L"Shell_TrayWnd";
  RegisterClassW(&wc);
  const HWND window =
      CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, L"Shell_TrayWnd", L"", WS_POPUP, 0, 0, 0, 0,
                      nullptr, nullptr, wc.hInstance, nullptr);
  Check(window != nullptr, "the stand-in shell's window is made");
  SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  Check(FindWindowW(L"Shell_TrayWnd", nullptr) == window,
        "the stand-in shell is the first Shell_TrayWnd");
  return window;
}

// Handles this thread's messages until `done`, for at most `milliseconds`.
template <class Condition>
bool PumpUntil(Condition done, DWORD milliseconds)
{
  const DWORD start = GetTickCount();
  while (!done()) {
    if (GetTickCount() - start >= milliseconds)
      return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 100, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
  }
  return true;
}

TTestForm* form = nullptr;

}  // namespace

int wmain()
{
  const HWND shellWindow = MakeShell();
  Win32WindowSystem windows;
  const int status = RunApplication(windows, [] {
    Application->Initialize();
    Application->CreateForm(form);
    Check(shell.Refused > 0 && shell.Taken == 0, "the shell refused the icon at the start");
    const HWND icon = WaitForWindow(GetCurrentProcessId(), L"TTrayIconWindow", nullptr, 10000);
    Check(icon != nullptr, "the icon's window exists");

    shell.Refusing = false;
    // Only the retry's timer asks again: nothing here announces a new shell.
    Check(PumpUntil([] { return shell.Taken > 0; }, 10000),
          "the program asked again for its refused icon within 10 s");
    Check(KillTimer(icon, NotifyIcon::TimerId) == FALSE,
          "the retry's timer still runs once the shell took the icon");
  });
  Check(status == 0, "the run ends normally");
  DestroyWindow(shellWindow);
  std::puts("the retry's timer stops once the icon is in");
  return 0;
}
