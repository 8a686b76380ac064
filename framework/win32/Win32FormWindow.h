// A form's window on Win32: shown, hidden and moved as the core asks, on the screen's
// coordinates, with the program's icons.
#pragma once
#include <windows.h>

#include "NativeWindow.h"
#include "RestoredFrames.h"
#include "UniqueHandle.h"
#include "WindowSystem.h"

class Win32FormWindow final : public FormWindow {
 public:
  Win32FormWindow(const WindowSettings& settings, MessageTarget& form, ExceptionSink& sink,
                  Monitors& monitors);

  void Show(ShowCommand command) override;
  bool Visible() const noexcept override;
  WindowPlace Place() const noexcept override;
  void Move(const TRect& normal, const TRect* maximizeIn) noexcept override;
  bool SentByAnotherThread() const noexcept override { return InSendMessage() != FALSE; }
  void DefaultHandler(TMessage& message) override { window_.DefaultHandler(message); }
  void Unhook() noexcept override { window_.Unhook(); }

 private:
  RECT Border() const noexcept;
  RECT Frame() const noexcept;
  int ButtonsWidth(const RECT& border) const noexcept;
  WINDOWPLACEMENT Placement() const noexcept;

  // Before the window, which uses them until it is gone.
  UniqueIcon icon_;
  UniqueIcon smallIcon_;
  NativeWindow window_;
  Win32PlacementSystem placementSystem_;
  // Reading a place teaches it the relation on the window's monitor.
  mutable RestoredFrames frames_{placementSystem_};
};
