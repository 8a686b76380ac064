// Finding the framework's windows and error boxes from a test, by process.
#pragma once
#include <windows.h>

#include <string>

#include "Check.h"

struct WindowSearch {
  DWORD Process;
  const wchar_t* ClassName;
  const wchar_t* Caption;
  HWND Found;
};

inline BOOL CALLBACK MatchWindow(HWND window, LPARAM data) noexcept
{
  auto& search = *reinterpret_cast<WindowSearch*>(data);
  DWORD owner = 0;
  GetWindowThreadProcessId(window, &owner);
  wchar_t name[256] = {}, text[256] = {};
  GetClassNameW(window, name, 256);
  GetWindowTextW(window, text, 256);
  if (owner != search.Process || lstrcmpW(name, search.ClassName) != 0 ||
      (search.Caption && lstrcmpW(text, search.Caption) != 0))
    return TRUE;
  search.Found = window;
  return FALSE;
}

// The first top-level window of `process` with this class (and caption, unless null), waiting
// up to `milliseconds` for it.
inline HWND WaitForWindow(DWORD process, const wchar_t* className, const wchar_t* caption,
                          DWORD milliseconds)
{
  WindowSearch search{process, className, caption, nullptr};
  const DWORD start = GetTickCount();
  for (;;) {
    EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&search));
    if (search.Found || GetTickCount() - start >= milliseconds)
      return search.Found;
    Sleep(20);
  }
}

// Waits for the error box of `process` captioned `title`, returns its text and presses OK.
inline std::wstring AnswerErrorBox(DWORD process, const std::wstring& title)
{
  HWND box = WaitForWindow(process, L"#32770", title.c_str(), 10000);
  Check(box != nullptr, "an error box captioned with the application title appears");
  wchar_t text[512] = {};
  GetDlgItemTextW(box, 0xFFFF, text, 512);  // a message box's text control
  PostMessageW(box, WM_COMMAND, IDOK, 0);
  const DWORD start = GetTickCount();
  while (IsWindow(box) && GetTickCount() - start < 10000)
    Sleep(20);
  Check(!IsWindow(box), "the error box closes on OK");
  return text;
}
