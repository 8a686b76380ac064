// The entry of a copy of the program that must fail at start-up: before the runtime starts, it
// makes one window class refuse to register or one window refuse to be created, as chosen by
// NOTIFIER_FAULT ("register:CLASS" or "create:CLASS"), then starts the program as usual.
#include <windows.h>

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

// Points the executable's import of `name` at `replacement`; returns what it pointed at.
void* Redirect(const char* name, void* replacement)
{
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* module =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       module->Name; ++module) {
    const auto* names =
        reinterpret_cast<const IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
        continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (lstrcmpA(reinterpret_cast<const char*>(byName->Name), name) != 0)
        continue;
      DWORD protection = 0;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
      void* previous = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
      return previous;
    }
  }
  return nullptr;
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
      Redirect("RegisterClassExW", reinterpret_cast<void*>(&FailingRegisterClassExW)));
  realCreateWindowExW = reinterpret_cast<decltype(&CreateWindowExW)>(
      Redirect("CreateWindowExW", reinterpret_cast<void*>(&FailingCreateWindowExW)));
  if (!realRegisterClassExW || !realCreateWindowExW) {
    // The faults could not be put in place: a run that then succeeds must not pass for a test.
    MessageBoxW(nullptr, L"cannot redirect RegisterClassExW and CreateWindowExW", L"FaultEntry",
                MB_OK | MB_ICONERROR);
    ExitProcess(2);
  }
  return WinMainCRTStartup();
}
