// An exception that escapes a handler is shown in an error box captioned with the application
// title, and the event loop goes on: for a posted message, and for a sent one, which is handled
// inside the wait for the next message. The box says what failed, whether the framework threw
// or a container of the standard library did.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "Error.h"
#include "TestForm.h"
#include "TestWindows.h"
#include "Text.h"
#include "Win32WindowSystem.h"

namespace {

// A container's length, range and logic errors arrive as the framework's own type, with the
// runtime's own text: the build binds the runtime's throw helpers to the framework's (linked as
// the program is). Allocation failures keep their standard types.
struct Failure {
  const char* Name;
  void (*Raise)();
  const wchar_t* Text;
  bool FrameworkType;
};

const Failure failures[] = {
    {"the framework's own", [] { throw Error("handler failed: \xC3\xBC"); },
     L"handler failed: \u00FC", true},
    {"a string's length",
     [] {
       std::string text;
       text.reserve(text.max_size() + 1);
     },
     L"basic_string::_M_create", true},
    {"a vector's length",
     [] {
       std::vector<int> items;
       items.reserve(items.max_size() + 1);
     },
     L"vector::reserve", true},
    {"a vector's index",
     [] {
       std::vector<int> items;
       (void)items.at(3);
     },
     L"vector::_M_range_check: __n (which is 3) >= this->size() (which is 0)", true},
    {"a string's position", [] { (void)std::string("abc").substr(5); },
     L"basic_string::substr: __pos (which is 5) > this->size() (which is 3)", true},
    {"a string from null",
     [] {
       const char* volatile none = nullptr;
       const std::string text(none);
     },
     L"basic_string: construction from null is not valid", true},
    {"a vector's memory",
     [] {
       std::vector<char> bytes;
       bytes.reserve(bytes.max_size());
     },
     L"Not enough memory.", false},
    {"an allocator's count", [] { (void)std::allocator<char>().allocate(SIZE_MAX); },
     L"Not enough memory.", false},
    {"an array's length", [] { (void)std::allocator<int>().allocate(SIZE_MAX); },
     L"Not enough memory.", false},
};
constexpr int failureCount = sizeof failures / sizeof failures[0];

void Fail(std::uintptr_t which) { failures[which].Raise(); }

// Each failure, caught where it happens: its type and the text a box gives it.
void CheckTypes()
{
  for (const Failure& failure : failures) {
    std::wstring text;
    bool frameworkType = false;
    try {
      failure.Raise();
    } catch (const Error&) {
      frameworkType = true;
      const std::u16string wide = ExceptionText(std::current_exception());
      text.assign(wide.begin(), wide.end());
    } catch (const std::exception&) {
      const std::u16string wide = ExceptionText(std::current_exception());
      text.assign(wide.begin(), wide.end());
    }
    Check(text == failure.Text,
          std::string(failure.Name) + " says what failed, not \"" + Narrow(text) + "\"");
    Check(frameworkType == failure.FrameworkType,
          std::string(failure.Name) +
              (failure.FrameworkType ? " arrives as" : " keeps its type, not") +
              " the framework's type");
  }
}

TTestForm* form = nullptr;

DWORD WINAPI Drive(void*)
{
  const DWORD self = GetCurrentProcessId();
  HWND window = WaitForWindow(self, L"TTestForm", L"Test form", 10000);
  Check(window != nullptr, "the test form's window exists");
  const std::wstring title(Application->Title().begin(), Application->Title().end());

  for (int which = 0; which < failureCount; ++which) {
    PostMessageW(window, TTestForm::Throw, static_cast<WPARAM>(which), 0);
    const std::wstring text = AnswerErrorBox(self, title);
    Check(text == failures[which].Text, std::string("the box shows a posted handler's failure, ") +
                                            failures[which].Name + ", not \"" + Narrow(text) +
                                            "\"");
  }

  SendMessageW(window, TTestForm::Throw, 0, 0);
  Check(AnswerErrorBox(self, title) == failures[0].Text,
        "the box shows a sent handler's exception");

  PostMessageW(window, TTestForm::Done, 0, 0);
  return 0;
}

}  // namespace

int wmain()
{
  CheckTypes();
  Win32WindowSystem windows;
  const int status = RunApplication(windows, [] {
    Application->Initialize();
    Application->CreateForm(form);
    form->Fail = &Fail;
    HANDLE driver = CreateThread(nullptr, 0, &Drive, nullptr, 0, nullptr);
    Check(driver != nullptr, "the driving thread starts");
    Application->Run();
    WaitForSingleObject(driver, INFINITE);
    CloseHandle(driver);
    Check(form->ThrowsBeforeDone == failureCount + 1, "the loop went on after every exception");
    Check(Application->Title() == u"handler_exception_test", "the title comes from the file name");
  });
  Check(status == 0, "a run whose handlers failed still ends normally");
  std::puts("handler exceptions reported, loop kept running");
  return 0;
}
