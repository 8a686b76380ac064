// A stored definition that cannot be loaded is reported in an error box naming its line and
// column, and the process then ends with a failure status, leaving no window behind.
#include <string>

#include "TestWindows.h"

int wmain(int argc, wchar_t** argv)
{
  Check(argc == 2, "usage: broken_form_test PATH-TO-broken_form.exe");
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  std::wstring command = L"\"" + std::wstring(argv[1]) + L"\"";
  Check(CreateProcessW(argv[1], command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process),
        "the broken form's host starts");

  // While the box is up: the form's window was never made, as its definition was never whole.
  Check(WaitForWindow(process.dwProcessId, L"#32770", L"broken_form", 10000) != nullptr,
        "the error box appears");
  Check(!WaitForWindow(process.dwProcessId, L"TTestForm", nullptr, 0), "no form window exists");
  const std::wstring text = AnswerErrorBox(process.dwProcessId, L"broken_form");
  Check(text.starts_with(L"TTESTFORM:5:12: "),
        "the error names the resource, line and column: " + Narrow(text));
  Check(text.find(L"Hint needs a string") != std::wstring::npos,
        "the error says what is wrong: " + Narrow(text));

  Check(WaitForSingleObject(process.hProcess, 10000) == WAIT_OBJECT_0,
        "the process ends after the box");
  DWORD status = 0;
  GetExitCodeProcess(process.hProcess, &status);
  Check(status == 1, "the process fails with status 1, not " + std::to_string(status));
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::puts("broken definition reported with its position; process failed");
  return 0;
}
