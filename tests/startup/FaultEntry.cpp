// The entry of a copy of the program that must fail at start-up: before the runtime starts, it
// makes one window class refuse to register or one window refuse to be created, as chosen by
// NOTIFIER_FAULT ("register:CLASS" or "create:CLASS"), then starts the program as usual.
#include <windows.h>

#include "RedirectImport.h"

extern "C" int WinMainCRTStartup();

namespace {

enum class Fault { None, Register, Create };

Fault fault = Fault::None;
wchar_t failingClass[128] = {};

decltype(&RegisterClassExW) realRegisterClassExW = nullptr;
decltype(&CreateWindowExW) realCreateWindowExW = nullptr;

bool Fails(Fault kind, LPCWSTR className)
{
  // A class given as an atom is not one of the program's.
  return fault == kind && !IS_INTRESOURCE(className) && lstrcmpW(className, failingClass) == 0;
}

ATOM WINAPI FailingRegisterClassExW(const WNDCLASSEXW* windowClass)
{
  if (Fails(Fault::Register, windowClass->lpszClassName)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  return realRegisterClassExW(windowClass);
}

HWND WINAPI FailingCreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style,
                                   int x, int y, int width, int height, HWND parent, HMENU menu,
                                   HINSTANCE instance, LPVOID parameter)
{
  if (Fails(Fault::Create, className)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return realCreateWindowExW(exStyle, className, title, style, x, y, width, height, parent, menu,
                             instance, parameter);
}

}  // namespace

extern "C" int FaultEntry()
{
  wchar_t setting[160] = {};
  const DWORD length = GetEnvironmentVariableW(L"NOTIFIER_FAULT", setting, 160);
  if (length > 0 && length < 160) {
    wchar_t* colon = setting;
    while (*colon && *colon != L':')
      ++colon;
    if (*colon) {
      *colon = L'\0';
      lstrcpynW(failingClass, colon + 1, 128);
      if (lstrcmpW(setting, L"register") == 0)
        fault = Fault::Register;
      else if (lstrcmpW(setting, L"create") == 0)
        fault = Fault::Create;
    }
  }
  realRegisterClassExW = reinterpret_cast<decltype(&RegisterClassExW)>(
      RedirectImport("RegisterClassExW", reinterpret_cast<void*>(&FailingRegisterClassExW)));
  realCreateWindowExW = reinterpret_cast<decltype(&CreateWindowExW)>(
      RedirectImport("CreateWindowExW", reinterpret_cast<void*>(&FailingCreateWindowExW)));
  if (!realRegisterClassExW || !realCreateWindowExW) {
    // The faults could not be put in place: a run that then succeeds must not pass for a test.
    MessageBoxW(nullptr, L"cannot redirect RegisterClassExW and CreateWindowExW", L"FaultEntry",
                MB_OK | MB_ICONERROR);
    ExitProcess(2);
  }
  return WinMainCRTStartup();
}
