// The window procedure at its edges: a handler that frees the window's object, an unhooked
// window, a failed handler asked whether the session may end, a window destroyed from outside,
// a window that cannot keep its object, and the system's error texts.
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>

#include "NativeWindow.h"
#include "RedirectImport.h"
#include "TestWindows.h"
#include "Win32Error.h"

namespace {

constexpr UINT Probe = WM_APP + 1;
constexpr UINT FreeAndThrow = WM_APP + 2;

struct Sink final : ExceptionSink {
  void ReportLater(std::exception_ptr exception) noexcept override
  {
    ++kept;
    last = exception;
  }
  int kept = 0;
  std::exception_ptr last;
};

// Answers Probe with 42, throws on WM_QUERYENDSESSION, and on FreeAndThrow destroys the window
// object it serves, poisons its memory and throws.
struct Target final : MessageTarget {
  bool Dispatch(TMessage& message) override
  {
    ++calls;
    switch (message.Msg) {
      case Probe: message.Result = 42; return true;
      case WM_QUERYENDSESSION: throw std::runtime_error("the handler failed");
      case FreeAndThrow:
        window->~NativeWindow();
        // cppcheck-suppress memsetClassReference ; poisons a destroyed object's storage on purpose
        std::memset(static_cast<void*>(window), 0xCC, sizeof(NativeWindow));
        throw std::runtime_error("freed, then failed");
      default: return false;
    }
  }
  int calls = 0;
  NativeWindow* window = nullptr;
};

const WindowSettings settings{.ClassName = L"NativeWindowTest", .Style = WS_POPUP, .X = 0};

void AHandlerMayFreeTheObject()
{
  Sink sink;
  Target target;
  alignas(NativeWindow) unsigned char storage[sizeof(NativeWindow)];
  target.window = new (storage) NativeWindow(settings, target, sink);
  HWND window = target.window->Handle();
  // The procedure reports the exception without reading the poisoned object.
  SendMessageW(window, FreeAndThrow, 0, 0);
  Check(sink.kept == 1, "the exception of a handler that freed its window is kept");
  Check(!IsWindow(window), "the freed object destroyed its window");
}

void AnUnhookedWindowGetsTheDefault()
{
  Sink sink;
  Target target;
  NativeWindow window(settings, target, sink);
  Check(SendMessageW(window.Handle(), Probe, 0, 0) == 42,
        "a hooked window's messages reach the target");
  const int calls = target.calls;
  window.Unhook();
  Check(SendMessageW(window.Handle(), Probe, 0, 0) == 0,
        "an unhooked window answers as the system does");
  Check(SendMessageW(window.Handle(), WM_QUERYENDSESSION, 0, 0) == TRUE,
        "and lets the session end");
  Check(target.calls == calls && sink.kept == 0,
        "no message reaches the target once it is unhooked");
}

void AFailedHandlerDoesNotVetoTheSessionEnd()
{
  Sink sink;
  Target target;
  NativeWindow window(settings, target, sink);
  Check(SendMessageW(window.Handle(), WM_QUERYENDSESSION, 0, 0) == TRUE,
        "the session may end though the handler failed");
  Check(sink.kept == 1, "the handler's exception is kept for the report");
  Check(SendMessageW(window.Handle(), Probe, 0, 0) == 42, "the window goes on");
}

// Destroyed from outside (a close that met the default handling, another program's
// DestroyWindow), the window is forgotten: the object calls nothing on a handle that is gone.
void AWindowDestroyedFromOutsideIsForgotten()
{
  Sink sink;
  Target target;
  auto window = std::make_unique<NativeWindow>(settings, target, sink);
  DestroyWindow(window->Handle());
  Check(window->Handle() == nullptr, "the object forgot the window destroyed from outside");
  SetLastError(ERROR_SUCCESS);
  window.reset();
  Check(GetLastError() == ERROR_SUCCESS,
        "the object called on the handle of a window that is gone (error " +
            std::to_string(GetLastError()) + ")");
}

// The store of the object in its window fails only at creation, as the system makes it fail. On
// 32-bit Windows the call is SetWindowLongW under another name.
#ifdef _WIN64
constexpr const char* StoreImport = "SetWindowLongPtrW";
#else
constexpr const char* StoreImport = "SetWindowLongW";
#endif
decltype(&SetWindowLongPtrW) realSetWindowLongPtrW = nullptr;
bool failTheStore = false;
LONG_PTR WINAPI FailingSetWindowLongPtrW(HWND window, int index, LONG_PTR value) noexcept
{
  if (failTheStore && index == GWLP_USERDATA && value != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  return realSetWindowLongPtrW(window, index, value);
}

// A window that could not keep its object would hear nothing from the system: its creation
// fails, naming the call and its error, and no window of it is left.
void AWindowThatCannotKeepItsObjectIsNotMade()
{
  realSetWindowLongPtrW = reinterpret_cast<decltype(&SetWindowLongPtrW)>(
      RedirectImport(StoreImport, reinterpret_cast<void*>(&FailingSetWindowLongPtrW)));
  Check(realSetWindowLongPtrW != nullptr, "SetWindowLongPtrW can be redirected");
  Sink sink;
  Target target;
  failTheStore = true;
  std::string said;
  try {
    NativeWindow window(settings, target, sink);
  } catch (const Win32Error& error) {
    said = error.what();
  }
  failTheStore = false;
  RedirectImport(StoreImport, reinterpret_cast<void*>(realSetWindowLongPtrW));
  Check(said.rfind("SetWindowLongPtrW failed with error 5", 0) == 0,
        "the creation fails, naming the store: \"" + said + "\"");
  Check(FindWindowW(settings.ClassName, nullptr) == nullptr, "no window of it is left");
}

// The system's own text follows the failing function and the code. (This Wine speaks English
// only; the conversion of accented texts is tested natively.)
void SystemTextsAreRead()
{
  const std::string text = Win32Error("CreateFileW", ERROR_TOO_MANY_OPEN_FILES).what();
  Check(text == "CreateFileW failed with error 4: Too many open files.",
        "the system's text: " + text);
  // A call that sets no error (LockResource) is not given another's.
  const std::string bare = Win32Error("LockResource", ERROR_SUCCESS).what();
  Check(bare == "LockResource failed.", "a failure without an error: " + bare);
}

}  // namespace

int wmain()
{
  RegisterWindowClass(settings.ClassName);
  AHandlerMayFreeTheObject();
  AnUnhookedWindowGetsTheDefault();
  AFailedHandlerDoesNotVetoTheSessionEnd();
  AWindowDestroyedFromOutsideIsForgotten();
  AWindowThatCannotKeepItsObjectIsNotMade();
  SystemTextsAreRead();
  std::puts("window procedure safe at its edges; system texts read");
  return 0;
}
