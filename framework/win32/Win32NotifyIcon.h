// The tray entry on Win32: its NOTIFYICONDATAW and the hidden window the shell talks to.
#pragma once
#include <windows.h>
#include <shellapi.h>

#include "NativeWindow.h"
#include "UniqueHandle.h"
#include "WindowSystem.h"

// The shell's tray call: Shell_NotifyIconW, or a stand-in for it.
using NotifyIconCall = BOOL(WINAPI*)(DWORD, PNOTIFYICONDATAW);
// Puts an icon into the tray with `notify`: added or, if the shell still holds it, modified, then
// its notification version declared. False when the shell did not take it; a shell that did not
// answer in time (ERROR_TIMEOUT) is not asked again now, which would block as long again.
// `calls` counts the requests made to the tray: one that begins while a call here waits on the
// shell (the thread handles sent messages meanwhile, a session's end among them) has the last
// word, and nothing more is asked here (false).
bool PutIntoTray(NotifyIconCall notify, NOTIFYICONDATAW& data, const std::uint32_t& calls) noexcept;

// A message-only window would never hear the shell's "TaskbarCreated" broadcast: the icon's
// window is a hidden top-level one. Its class is registered by the window system.
class Win32NotifyIcon final : public NotifyIcon {
 public:
  static constexpr UINT Callback = WM_APP + 1;
  static constexpr const wchar_t* ClassName = L"TTrayIconWindow";

  Win32NotifyIcon(MessageTarget& icon, ExceptionSink& sink, UINT taskbarCreated);
  // The timer goes before its window.
  ~Win32NotifyIcon() override { StopTimer(); }
  Win32NotifyIcon(const Win32NotifyIcon&) = delete;
  Win32NotifyIcon& operator=(const Win32NotifyIcon&) = delete;

  std::uint32_t CallbackMessage() const noexcept override { return Callback; }
  std::uint32_t TaskbarCreatedMessage() const noexcept override { return taskbarCreated_; }
  bool Add(std::u16string_view tip) override;
  bool Remove() noexcept override;
  bool StartTimer(std::uint32_t milliseconds) noexcept override;
  void StopTimer() noexcept override;
  void Unhook() noexcept override { window_.Unhook(); }

 private:
  UniqueIcon icon_;  // the shell keeps a copy of its own
  NativeWindow window_;
  UINT taskbarCreated_;
  NOTIFYICONDATAW data_{};
  std::uint32_t calls_ = 0;  // the tray requests made, for PutIntoTray
};
