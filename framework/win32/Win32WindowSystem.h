// The window system on Win32: what the core asks of the system, the windows it makes, the loop.
#pragma once
#include <windows.h>

#include <memory>
#include <vector>

#include "Monitors.h"
#include "NativeWindow.h"
#include "WindowSystem.h"

// The system's call for the executable's path: GetModuleFileNameW, or a stand-in for it.
using ModuleFileNameCall = DWORD(WINAPI*)(HMODULE, LPWSTR, DWORD);
// The executable's whole path read with `call`, however long; throws when the call fails.
std::u16string ReadModulePath(ModuleFileNameCall call);

// Making one calls nothing that can fail: what it needs is registered at first use, so that a
// failure reaches an application that can report it.
class Win32WindowSystem final : public WindowSystem, public ExceptionSink {
 public:
  // `readMonitors`: how the monitors are read, a test's stand-in in its place.
  explicit Win32WindowSystem(Monitors::Reader readMonitors = ReadMonitors) noexcept;
  ~Win32WindowSystem() override;

  std::u16string ModulePath() override;
  std::u16string LowerCase(std::u16string_view text) override;
  std::string Resource(std::u16string_view name) override;
  int ScreenDpi() override;
  std::vector<TRect> WorkAreas() override;
  ShowCommand StartupShowCommand() override;
  std::uint32_t TickCount() override;
  std::uint32_t DoubleClickTime() override;

  void CreateApplicationWindow() override;
  std::unique_ptr<FormWindow> CreateFormWindow(MessageTarget& form,
                                               const FormWindowParams& params) override;
  std::unique_ptr<NotifyIcon> CreateNotifyIcon(MessageTarget& icon) override;

  void RunMessageLoop(ExceptionHandler& handler) override;
  void Terminate() override;
  void ShowError(std::u16string_view caption, std::u16string_view text) override;

  void ReportLater(std::exception_ptr exception) noexcept override;

 private:
  // The application window, hidden, hears the system's broadcasts: it handles nothing of its
  // own, and tells the monitors when the display or a work area changed.
  class ApplicationMessages final : public MessageTarget {
   public:
    explicit ApplicationMessages(Monitors& monitors) noexcept : monitors_(monitors) {}
    bool Dispatch(TMessage& message) override;

   private:
    Monitors& monitors_;
  };

  Monitors monitors_;
  ApplicationMessages applicationMessages_{monitors_};
  UINT taskbarCreated_ = 0;
  std::unique_ptr<NativeWindow> applicationWindow_;
  std::vector<std::exception_ptr> pending_;  // seldom more than one
};
