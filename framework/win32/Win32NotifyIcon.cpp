// The tray entry on Win32.
#include "Win32NotifyIcon.h"

#include <algorithm>

#include "ApplicationIcon.h"

namespace {

static_assert(msg::ContextMenu == WM_CONTEXTMENU && nin::Select == NIN_SELECT &&
              nin::KeySelect == NIN_KEYSELECT && msg::Timer == WM_TIMER);
static_assert(sizeof(NOTIFYICONDATAW::szTip) / sizeof(wchar_t) == MaxTrayTipLength + 1,
              "the tooltip the core cuts fits the shell's buffer with its terminator");

// A program run above the shell's integrity level hears nothing the shell sends unless its window
// lets the message through: Windows 7 lets one window choose, Vista only the whole process, and
// older systems filter nothing. Neither function may be imported: the program starts on Windows
// XP. A failure leaves things as they were.
void LetThroughFromTheShell(HWND window, UINT message) noexcept
{
  constexpr DWORD Allow = 1;  // MSGFLT_ALLOW for the window, MSGFLT_ADD for the process
  using PerWindow = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
  using PerProcess = BOOL(WINAPI*)(UINT, DWORD);
  const HMODULE user32 = GetModuleHandleW(L"user32.dll");
  if (!user32)
    return;
  // Through a pointer to a function without parameters, the one cast that keeps its address.
  using Function = void (*)();
  if (const FARPROC perWindow = GetProcAddress(user32, "ChangeWindowMessageFilterEx"))
    reinterpret_cast<PerWindow>(reinterpret_cast<Function>(perWindow))(window, message, Allow,
                                                                       nullptr);
  else if (const FARPROC perProcess = GetProcAddress(user32, "ChangeWindowMessageFilter"))
    reinterpret_cast<PerProcess>(reinterpret_cast<Function>(perProcess))(message, Allow);
}

}  // namespace

bool PutIntoTray(NotifyIconCall notify, NOTIFYICONDATAW& data, const std::uint32_t& calls) noexcept
{
  const std::uint32_t call = calls;
  // An icon the shell still holds is updated rather than left stale.
  SetLastError(ERROR_SUCCESS);
  if (!notify(NIM_ADD, &data) &&
      (calls != call || GetLastError() == ERROR_TIMEOUT || !notify(NIM_MODIFY, &data)))
    return false;
  if (calls != call)
    return false;
  // Each shell forgets the version with the icon. A shell that knows no versions keeps sending
  // mouse messages only, which still make clicks.
  notify(NIM_SETVERSION, &data);
  return true;
}

Win32NotifyIcon::Win32NotifyIcon(MessageTarget& icon, ExceptionSink& sink, UINT taskbarCreated)
    : icon_(ApplicationIcon(SM_CXSMICON, SM_CYSMICON)),
      window_({.ClassName = ClassName, .Style = WS_POPUP, .X = 0}, icon, sink),
      taskbarCreated_(taskbarCreated)
{
  LetThroughFromTheShell(window_.Handle(), taskbarCreated_);
  // The size Windows 2000 and XP know; nothing here uses the later fields.
  data_.cbSize = NOTIFYICONDATAW_V2_SIZE;
  data_.hWnd = window_.Handle();
  data_.uID = 1;
  data_.uCallbackMessage = Callback;
  data_.hIcon = icon_.Get();
  // Version 3, known since Windows 2000, brings keyboard activation and leaves the callback's
  // parameters as they were; version 4 would need a flag Windows XP lacks to keep the tooltip.
  data_.uVersion = NOTIFYICON_VERSION;
}

bool Win32NotifyIcon::Add(std::u16string_view tip)
{
  data_.uFlags = NIF_MESSAGE | NIF_ICON;
  std::fill(std::begin(data_.szTip), std::end(data_.szTip), L'\0');
  if (!tip.empty()) {
    data_.uFlags |= NIF_TIP;
    // Cut already (TrayTip); bounded all the same, the buffer keeps its terminator.
    std::copy_n(tip.begin(), std::min(tip.size(), MaxTrayTipLength), data_.szTip);
  }
  ++calls_;
  return PutIntoTray(Shell_NotifyIconW, data_, calls_);
}

bool Win32NotifyIcon::Remove() noexcept
{
  ++calls_;
  return Shell_NotifyIconW(NIM_DELETE, &data_) != FALSE;
}

bool Win32NotifyIcon::StartTimer(std::uint32_t milliseconds) noexcept
{
  return SetTimer(window_.Handle(), TimerId, milliseconds, nullptr) != 0;
}

void Win32NotifyIcon::StopTimer() noexcept
{
  if (window_.Handle())
    KillTimer(window_.Handle(), TimerId);
}
