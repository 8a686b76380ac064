// An exception that escapes a handler is shown in an error box captioned with the application
// title, and the event loop goes on: for a posted message, and for a sent one, which is handled
// inside the wait for the next message.
#include "Application.h"
#include "TestForm.h"
#include "TestWindows.h"
#include "Win32WindowSystem.h"

namespace {

TTestForm* form = nullptr;

DWORD WINAPI Drive(void*)
{
  const DWORD self = GetCurrentProcessId();
  HWND window = WaitForWindow(self, L"TTestForm", L"Test form", 10000);
  Check(window != nullptr, "the test form's window exists");
  const std::wstring title(Application->Title().begin(), Application->Title().end());

  PostMessageW(window, TTestForm::Throw, 0, 0);
  Check(AnswerErrorBox(self, title) == L"handler failed: \u00FC", "the box shows a posted handler's exception");

  SendMessageW(window, TTestForm::Throw, 0, 0);
  Check(AnswerErrorBox(self, title) == L"handler failed: \u00FC", "the box shows a sent handler's exception");

  PostMessageW(window, TTestForm::Done, 0, 0);
  return 0;
}

}  // namespace

int wmain()
{
  Win32WindowSystem windows;
  const int status = RunApplication(windows, [] {
    Application->Initialize();
    Application->CreateForm(form);
    HANDLE driver = CreateThread(nullptr, 0, &Drive, nullptr, 0, nullptr);
    Check(driver != nullptr, "the driving thread starts");
    Application->Run();
    WaitForSingleObject(driver, INFINITE);
    CloseHandle(driver);
    Check(form->Throws == 2 && form->DoneAfterThrows, "the loop went on after both exceptions");
    Check(Application->Title() == u"handler_exception_test", "the title comes from the file name");
  });
  Check(status == 0, "a run whose handlers failed still ends normally");
  std::puts("handler exceptions reported, loop kept running");
  return 0;
}
