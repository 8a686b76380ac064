// One native window whose messages go to a MessageTarget; owns its HWND.
#pragma once
#include <windows.h>

#include <exception>

#include "WindowSystem.h"

// Where a window procedure leaves an exception it must not let through Windows' frames.
class ExceptionSink {
 public:
  virtual void ReportLater(std::exception_ptr exception) noexcept = 0;

 protected:
  ~ExceptionSink() = default;
};

struct WindowSettings {
  const wchar_t* ClassName = nullptr;
  const wchar_t* Title = L"";
  DWORD Style = 0;
  DWORD ExStyle = 0;
  int X = CW_USEDEFAULT;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  HWND Owner = nullptr;
};

class NativeWindow {
 public:
  // The window class must be registered with NativeWindow::Procedure.
  NativeWindow(const WindowSettings& settings, MessageTarget& target, ExceptionSink& sink);
  ~NativeWindow();
  NativeWindow(const NativeWindow&) = delete;
  NativeWindow& operator=(const NativeWindow&) = delete;

  HWND Handle() const noexcept { return handle_; }
  void DefaultHandler(TMessage& message) const noexcept;
  // From now on the window's messages get the system's default handling.
  void Unhook() noexcept { target_ = nullptr; }

  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam,
                                    LPARAM lParam) noexcept;

 private:
  HWND handle_ = nullptr;
  DWORD bindError_ = ERROR_SUCCESS;  // why the window could not keep `this`, if it could not
  MessageTarget* target_;
  ExceptionSink& sink_;
};

// Registers a window class for NativeWindow once per process; later calls find it registered.
// Icons are the window's own (WM_SETICON): a class's would outlive the handles given it.
void RegisterWindowClass(const wchar_t* name, HBRUSH background = nullptr);
