// The title's lower-casing is Windows' own, and the title comes from the running executable's
// own file name. (Wine starts no program from a path past MAX_PATH, so a longer one cannot be
// shown end to end here.)
#include <cstdio>
#include <string>

#include "AppTitle.h"
#include "Application.h"
#include "TestWindows.h"
#include "Win32WindowSystem.h"

namespace {

std::u16string U16(const std::wstring& text) { return {text.begin(), text.end()}; }

void LowerCasing()
{
  Win32WindowSystem windows;
  const auto lower = [&windows](std::u16string_view text) { return windows.LowerCase(text); };
  struct Case {
    const wchar_t* path;
    const wchar_t* title;
  } cases[] = {
      {L"C:\\Apps\\\u00C9COLE.Win32.exe", L"\u00C9cole"},
      {L"C:\\Apps\\\u0391\u0392\u0393.exe", L"\u0391\u03B2\u03B3"},
      {L"C:\\Apps\\\u0414\u041E\u041C.exe", L"\u0414\u043E\u043C"},
      {L"C:\\Tools\\NOTIFIER.Win32.exe", L"Notifier"},
  };
  for (const auto& c : cases)
    Check(TitleFromModulePath(U16(c.path), lower) == U16(c.title), "title of " + Narrow(c.path));
}

std::wstring expected;  // what a copy of this program, started by the test, must see as its title
int titleStatus = 2;    // the copy's exit status: 0 when it saw the expected title

// A copy of this executable under another name, in a folder with a dot in its name, sees that
// name as its title.
void TitleOfACopy()
{
  wchar_t self[MAX_PATH] = {};
  Check(GetModuleFileNameW(nullptr, self, MAX_PATH) != 0, "this executable's path");
  wchar_t temp[MAX_PATH] = {};
  Check(GetTempPathW(MAX_PATH, temp) != 0, "a temporary folder");
  const std::wstring folder = std::wstring(temp) + L"title.test.dir";
  CreateDirectoryW(folder.c_str(), nullptr);
  const std::wstring copy = folder + L"\\\u00C9COLE.Win32.exe";
  Check(CopyFileW(self, copy.c_str(), FALSE) != 0, "the test copies itself");
  std::wstring command = L"\"" + copy + L"\" \u00C9cole";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  Check(CreateProcessW(copy.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                       &startup, &process),
        "the copy starts");
  WaitForSingleObject(process.hProcess, 30000);
  DWORD status = 99;
  GetExitCodeProcess(process.hProcess, &status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  DeleteFileW(copy.c_str());
  RemoveDirectoryW(folder.c_str());
  Check(status == 0,
        "the copy sees its own name as the title (status " + std::to_string(status) + ")");
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
  Win32WindowSystem windows;
  if (argc == 2) {
    expected = argv[1];
    const int status = RunApplication(
        windows, [] { titleStatus = Application->Title() == U16(expected) ? 0 : 3; });
    return status != 0 ? status : titleStatus;
  }
  LowerCasing();
  TitleOfACopy();
  std::puts("title lower-cased by Windows; taken from the executable's own name");
  return 0;
}
