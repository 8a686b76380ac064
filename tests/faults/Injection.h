// What a copy of the program whose system calls can be made to fail shares with the driver that
// runs it: the calls that can fail, the phase of the run, the points seen and the failures asked.
#pragma once
#include <windows.h>

namespace injection {

// The steps of a run; a point is a call made from one place during one of them.
enum Phase : LONG { Start, Minimize, Click1, Click2, Click3, Close, PhaseCount };
inline constexpr const char* PhaseNames[] = {"start",   "minimize", "click 1",
                                             "click 2", "click 3",  "close"};

// How each call fails: its failure's return value and the error it leaves (0: none, as the call
// sets none); Errno: ENOMEM in the C runtime's errno instead.
struct Function {
  const char* Name;
  ULONG_PTR Failure;
  DWORD Error;
  bool Errno = false;
};

inline constexpr Function Functions[] = {
    {"AdjustWindowRectEx", 0, ERROR_NOT_ENOUGH_MEMORY},
    {"CharLowerBuffW", 0, ERROR_NOT_ENOUGH_MEMORY},
    {"CreateWindowExW", 0, ERROR_NOT_ENOUGH_MEMORY},
    {"DestroyIcon", 0, ERROR_INVALID_CURSOR_HANDLE},
    {"DestroyWindow", 0, ERROR_ACCESS_DENIED},
    {"EnumDisplayMonitors", 0, ERROR_NOT_ENOUGH_MEMORY},
    {"FindResourceW", 0, ERROR_RESOURCE_TYPE_NOT_FOUND},
    {"FormatMessageW", 0, ERROR_NOT_ENOUGH_MEMORY},
    {"GetDC", 0, ERROR_NOT_ENOUGH_MEMORY},
    {"GetDeviceCaps", 0, 0},
    {"GetMessageW", static_cast<ULONG_PTR>(-1), ERROR_NOT_ENOUGH_MEMORY},
    {"GetModuleFileNameW", 0, ERROR_NOT_ENOUGH_MEMORY},
    {"GetModuleHandleW", 0, ERROR_MOD_NOT_FOUND},
    {"GetMonitorInfoW", 0, ERROR_INVALID_MONITOR_HANDLE},
    {"GetProcAddress", 0, ERROR_PROC_NOT_FOUND},
    {"GetSysColorBrush", 0, 0},
    {"GetSystemMetrics", 0, 0},
    {"GetWindowLongPtrW", 0, ERROR_INVALID_WINDOW_HANDLE},
    {"GetWindowPlacement", 0, ERROR_INVALID_WINDOW_HANDLE},
    {"GetWindowRect", 0, ERROR_INVALID_WINDOW_HANDLE},
    {"KillTimer", 0, ERROR_INVALID_WINDOW_HANDLE},
    {"LoadCursorW", 0, ERROR_NOT_ENOUGH_MEMORY},
    {"LoadImageW", 0, ERROR_NOT_ENOUGH_MEMORY},
    {"LoadResource", 0, ERROR_NOT_ENOUGH_MEMORY},
    {"LockResource", 0, 0},
    {"MessageBoxW", 0, ERROR_NOT_ENOUGH_MEMORY},
    {"PostThreadMessageW", 0, ERROR_NOT_ENOUGH_QUOTA},
    {"RegisterClassExW", 0, ERROR_NOT_ENOUGH_MEMORY},
    {"RegisterWindowMessageW", 0, ERROR_NOT_ENOUGH_MEMORY},
    {"ReleaseDC", 0, 0},
    {"SetTimer", 0, ERROR_NOT_ENOUGH_MEMORY},
    {"SetWindowLongPtrW", 0, ERROR_ACCESS_DENIED},
    {"SetWindowPlacement", 0, ERROR_INVALID_WINDOW_HANDLE},
    {"SetWindowPos", 0, ERROR_INVALID_WINDOW_HANDLE},
    {"Shell_NotifyIconW", 0, ERROR_TIMEOUT},
    {"SizeofResource", 0, ERROR_RESOURCE_DATA_NOT_FOUND},
    {"calloc", 0, 0, true},
    {"malloc", 0, 0, true},
    {"realloc", 0, 0, true},
};
inline constexpr LONG FunctionCount = sizeof Functions / sizeof Functions[0];

inline constexpr int MaxFrames = 5;
struct Point {
  LONG Phase = 0;
  LONG Function = -1;            // into Functions
  ULONG Site = 0;                // a hash of Frames
  ULONG Frames[MaxFrames] = {};  // the callers inside the executable, relative to its base
  // Made inside the C runtime's thread-local storage, which ends the process when its memory
  // cannot be had: the runtime's own, as its start-up is.
  LONG Runtime = 0;
  // For a call from a callback of the system's (a window procedure), whose callers beyond the
  // system's frames cannot be read: which such call of the step it is, from 1; else 0.
  LONG Occurrence = 0;
  bool operator==(const Point& other) const
  {
    return Phase == other.Phase && Function == other.Function && Site == other.Site;
  }
};

inline constexpr int MaxPoints = 8192;
inline constexpr LONG MaxOccurrences = 4;  // the first few calls of a callback in each step
struct Shared {
  volatile LONG Phase;
  volatile LONG Ready;  // the copy found this record and put its redirections in place
  // Listing: every point is recorded, nothing fails.
  LONG Listing;
  LONG Count;
  Point Points[MaxPoints];
  // Failing: the call at First fails once; then, if Second is a function, its next call.
  Point First;
  LONG Second;
  volatile LONG FirstFailed;
  volatile LONG SecondFailed;
};

// The environment variable that names the shared record (a file mapping's name).
inline constexpr const wchar_t* Variable = L"NOTIFIER_INJECT";

}  // namespace injection
