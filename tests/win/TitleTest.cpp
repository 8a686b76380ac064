// The title's lower-casing is Windows' own, and the module path is the executable's. (Wine starts
// no program from a path past MAX_PATH, so a longer one cannot be shown end to end here.)
#include <cstdio>
#include <string>

#include "AppTitle.h"
#include "Application.h"
#include "Win32WindowSystem.h"
#include "TestWindows.h"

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

}  // namespace

int wmain()
{
  LowerCasing();
  wchar_t self[4096] = {};
  GetModuleFileNameW(nullptr, self, 4096);
  Win32WindowSystem windows;
  Check(windows.ModulePath() == U16(self), "the module path is the executable's");
  Check(Application->Title() == u"title_test", "the application's title comes from its file name");
  std::puts("title lower-cased by Windows; module path read");
  return 0;
}
