// The benchmark's floor: Notifier's observable behaviour written by hand on the Win32 API, with
// no framework, to see what the job costs without one. Built and measured by bench/run.sh only.
#include <windows.h>
#include <shellapi.h>

namespace {

constexpr UINT TrayCallback = WM_APP + 1;
// Lengths are written for this density and scaled in wWinMain: at 144 dpi the 286 by 75 client
// area becomes 429 by 113, as MulDiv rounds 112.5 up.
constexpr int DesignDpi = 96;
constexpr int ClientWidth = 286;
constexpr int ClientHeight = 75;

// State shared by wWinMain and the window procedures. They run on one thread, the procedures being
// called from its message loop, so nothing here is locked.
struct Program {
  HWND applicationWindow = nullptr;
  HWND form = nullptr;
  HWND trayWindow = nullptr;
  UINT taskbarCreated = 0;
  NOTIFYICONDATAW icon{};
  bool iconAdded = false;
  // Follows the last command given to ShowForm rather than asking the window, so showing or hiding
  // the form by another route would make the next tray click do the wrong thing. A minimized form
  // still counts as visible.
  bool formVisible = false;
  bool buttonPressed = false;
};

Program program;

// LR_SHARED leaves the icon owned by the system, so the handle must not be destroyed.
HICON ApplicationIcon(int metricX, int metricY)
{
  return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON,
                                       GetSystemMetrics(metricX), GetSystemMetrics(metricY),
                                       LR_SHARED));
}

// The executable's file name up to its first dot, all but the first character lower-cased.
void TitleFromModule(wchar_t* title, int capacity)
{
  wchar_t path[MAX_PATH] = {};  // read as empty should the call fail
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  const wchar_t* name = path;
  // Leaves `name` just past the last backslash: C:\Apps\NOTIFIER.beta.exe yields "Notifier" in the
  // end.
  for (DWORD i = 0; i < length; ++i)
    if (path[i] == L'\\')
      name = path + i + 1;
  int count = 0;
  while (name[count] != L'\0' && name[count] != L'.' && count < capacity - 1) {
    title[count] = name[count];
    ++count;
  }
  title[count] = L'\0';
  if (count == 0)
    return;
  // A leading surrogate pair is one character in two units, so both are kept out of the
  // lower-casing.
  const int first = (title[0] >= 0xD800 && title[0] <= 0xDBFF && count > 1) ? 2 : 1;
  if (count > first)
    CharLowerBuffW(title + first, static_cast<DWORD>(count - first));
}

void AddIcon()
{
  // Adding fails if the icon is already there, in which case updating it succeeds and it still
  // counts as added.
  if (!Shell_NotifyIconW(NIM_ADD, &program.icon))
    program.iconAdded = Shell_NotifyIconW(NIM_MODIFY, &program.icon) != FALSE;
  else
    program.iconAdded = true;
}

void RemoveIcon()
{
  if (program.iconAdded)
    Shell_NotifyIconW(NIM_DELETE, &program.icon);
  // Clearing the flag makes a second call do nothing, as when the session's end has already
  // removed the icon before wWinMain gets to it.
  program.iconAdded = false;
}

void ShowForm(int command)
{
  ShowWindow(program.form, command);
  program.formVisible = command != SW_HIDE;
}

LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  switch (message) {
    case WM_SYSCOMMAND:
      // Only the exact value: a minimize carrying flags in its low bits minimizes as usual.
      if (wParam == SC_MINIMIZE) {
        ShowForm(SW_HIDE);
        // DefWindowProcW must not see the minimize command, or the hidden form would also be
        // minimized and come back that way.
        wParam = SC_DEFAULT;
      }
      break;
    // The form is not destroyed here: ending the message loop lets wWinMain remove the icon first
    // and then destroy the windows.
    case WM_CLOSE: PostQuitMessage(0); return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK TrayProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
  if (message == TrayCallback) {
    const UINT mouse = LOWORD(lParam);
    // A release counts only after a press. A double click arrives as down, up, double-click, up,
    // so its second release finds the flag clear and the form toggles once.
    if (mouse == WM_LBUTTONDOWN) {
      program.buttonPressed = true;
    } else if (mouse == WM_LBUTTONUP && program.buttonPressed) {
      program.buttonPressed = false;
      ShowForm(program.formVisible ? SW_HIDE : SW_SHOWNA);
    }
    return 0;
  }
  // Sent to top-level windows when the taskbar is created anew, which loses its icons. A failed
  // registration leaves 0, which the second test keeps from matching WM_NULL.
  if (message == program.taskbarCreated && message != 0) {
    AddIcon();
    return 0;
  }
  switch (message) {
    case WM_QUERYENDSESSION: return TRUE;
    case WM_ENDSESSION:
      // wParam is zero when the shutdown was cancelled, and the icon then stays. Otherwise the
      // process may be ended before wWinMain's own clean-up runs.
      if (wParam)
        RemoveIcon();
      return 0;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

bool Register(const wchar_t* name, WNDPROC procedure, HICON icon, HICON smallIcon,
              HBRUSH background)
{
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hIcon = icon;
  windowClass.hIconSm = smallIcon;
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = background;
  windowClass.lpszClassName = name;
  return RegisterClassExW(&windowClass) != 0;
}

int ScreenDpi()
{
  HDC screen = GetDC(nullptr);
  const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : DesignDpi;
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : DesignDpi;
}

int StartupShowCommand()
{
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  const int requested =
      (startup.dwFlags & STARTF_USESHOWWINDOW) ? startup.wShowWindow : SW_SHOWDEFAULT;
  // Only these two requests from the launcher are honoured; any other, SW_HIDE included, becomes
  // SW_SHOW.
  if (requested == SW_SHOWMAXIMIZED || requested == SW_SHOWMINNOACTIVE)
    return requested;
  return SW_SHOW;
}

int Fail(const wchar_t* what)
{
  MessageBoxW(nullptr, what, L"Baseline", MB_OK | MB_ICONERROR);
  return 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
  program.taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  const HICON large = ApplicationIcon(SM_CXICON, SM_CYICON);
  const HICON small = ApplicationIcon(SM_CXSMICON, SM_CYSMICON);
  if (!Register(L"TApplication", DefWindowProcW, nullptr, nullptr, nullptr) ||
      !Register(L"TTrayIconWindow", TrayProcedure, nullptr, nullptr, nullptr) ||
      !Register(L"TForm1", FormProcedure, large, small, GetSysColorBrush(COLOR_BTNFACE)))
    return Fail(L"RegisterClassExW failed");

  // Hidden, with the tool-window style: it never shows a taskbar button; the form has its own.
  program.applicationWindow = CreateWindowExW(WS_EX_TOOLWINDOW, L"TApplication", L"", WS_POPUP, 0,
                                              0, 0, 0, nullptr, nullptr, instance, nullptr);
  const int dpi = ScreenDpi();
  RECT frame{0, 0, MulDiv(ClientWidth, dpi, DesignDpi), MulDiv(ClientHeight, dpi, DesignDpi)};
  // Grows the rectangle from client to window size. Its left and top turn negative, hence the
  // subtractions below.
  AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_APPWINDOW);
  program.form = CreateWindowExW(WS_EX_APPWINDOW, L"TForm1", L"Form1", WS_OVERLAPPEDWINDOW,
                                 CW_USEDEFAULT, 0, frame.right - frame.left,
                                 frame.bottom - frame.top, nullptr, nullptr, instance, nullptr);
  program.trayWindow = CreateWindowExW(0, L"TTrayIconWindow", L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                       nullptr, instance, nullptr);
  if (!program.applicationWindow || !program.form || !program.trayWindow)
    return Fail(L"CreateWindowExW failed");

  program.icon.cbSize = sizeof program.icon;
  // The window and uID together identify the icon in later calls, so the tray window has to exist
  // first.
  program.icon.hWnd = program.trayWindow;
  program.icon.uID = 1;
  program.icon.uFlags = NIF_MESSAGE | NIF_ICON;
  program.icon.uCallbackMessage = TrayCallback;
  program.icon.hIcon = small;
  TitleFromModule(program.icon.szTip,
                  static_cast<int>(sizeof program.icon.szTip / sizeof program.icon.szTip[0]));
  if (program.icon.szTip[0] != L'\0')
    program.icon.uFlags |= NIF_TIP;
  AddIcon();

  ShowForm(StartupShowCommand());

  MSG message;
  // Ends on WM_QUIT, which gives 0, and also on an error, which gives -1.
  while (GetMessageW(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }

  // Goes before the tray window is destroyed, because the icon is looked up by that window.
  RemoveIcon();
  DestroyWindow(program.form);
  DestroyWindow(program.trayWindow);
  DestroyWindow(program.applicationWindow);
  return 0;
}
