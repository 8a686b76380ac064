// One native window whose messages go to a MessageTarget.
#include "NativeWindow.h"

#include "Win32Error.h"

NativeWindow::NativeWindow(const WindowSettings& settings, MessageTarget& target,
                           ExceptionSink& sink)
    : target_(&target), sink_(sink)
{
  // WM_NCCREATE stores `this` in the window and sets handle_, before any other message.
  if (CreateWindowExW(settings.ExStyle, settings.ClassName, settings.Title, settings.Style,
                      settings.X, settings.Y, settings.Width, settings.Height, settings.Owner,
                      nullptr, GetModuleHandleW(nullptr), this))
    return;
  if (bindError_ != ERROR_SUCCESS)
    throw Win32Error("SetWindowLongPtrW", bindError_);
  ThrowLastError("CreateWindowExW");
}

NativeWindow::~NativeWindow()
{
  if (!handle_)
    return;
  // The target may be half destroyed already: the messages of the window's own destruction
  // get the system's default handling.
  SetWindowLongPtrW(handle_, GWLP_USERDATA, 0);
  DestroyWindow(handle_);
}

void NativeWindow::DefaultHandler(TMessage& message) const noexcept
{
  message.Result = DefWindowProcW(handle_, message.Msg, message.WParam, message.LParam);
}

LRESULT CALLBACK NativeWindow::Procedure(HWND window, UINT message, WPARAM wParam,
                                         LPARAM lParam) noexcept
{
  if (message == WM_NCCREATE) {
    auto* self =
        static_cast<NativeWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    // A window that cannot keep its object would hear nothing: its creation fails instead.
    SetLastError(ERROR_SUCCESS);
    if (!SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self)) &&
        GetLastError() != ERROR_SUCCESS) {
      self->bindError_ = GetLastError();
      return FALSE;
    }
    self->handle_ = window;
  }
  auto* self = reinterpret_cast<NativeWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self)
    return DefWindowProcW(window, message, wParam, lParam);
  if (message == WM_NCDESTROY) {
    // Whoever destroyed the window, the object must not destroy it again.
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->handle_ = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  if (!self->target_)
    return DefWindowProcW(window, message, wParam, lParam);

  // A handler may free the object: nothing of it is touched once the handler has run.
  ExceptionSink& sink = self->sink_;
  TMessage record{message, wParam, lParam, 0};
  try {
    if (!self->target_->Dispatch(record))
      record.Result = DefWindowProcW(window, message, wParam, lParam);
  } catch (...) {
    // Exceptions must not unwind through the system's frames; the loop reports it later. A
    // failed handler must not veto the end of the session.
    sink.ReportLater(std::current_exception());
    record.Result = message == WM_QUERYENDSESSION ? TRUE : 0;
  }
  return record.Result;
}

void RegisterWindowClass(const wchar_t* name, HBRUSH background)
{
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = &NativeWindow::Procedure;
  windowClass.hInstance = GetModuleHandleW(nullptr);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = background;
  windowClass.lpszClassName = name;
  if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
    ThrowLastError("RegisterClassExW");
}
