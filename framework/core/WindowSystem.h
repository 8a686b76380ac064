// What the portable framework asks of the windowing system. The Win32 layer provides the real
// one; tools and tests that only read definitions need none.
#pragma once
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Messages.h"

// Receives the messages of a native window; false leaves a message to the system's default.
class MessageTarget {
 public:
  virtual bool Dispatch(TMessage& message) = 0;

 protected:
  ~MessageTarget() = default;
};

// Where an exception goes that must not cross the system's frames: it is reported once the
// system has returned.
class ExceptionHandler {
 public:
  virtual void HandleException(std::exception_ptr exception) noexcept = 0;

 protected:
  ~ExceptionHandler() = default;
};

// Show activates the window; ShowNoActivate leaves activation and z-order as they are.
enum class ShowCommand { Hide, Show, ShowNoActivate, Maximize, MinimizeNoActivate };

// A rectangle in screen pixels; Right and Bottom lie just outside it.
struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;
  int Bottom = 0;
  bool operator==(const TRect&) const = default;
};

struct TPoint {
  int X = 0;
  int Y = 0;
  bool operator==(const TPoint&) const = default;
};

// Where a form's window stands, and where its title bar lies in its frame.
struct WindowPlace {
  TRect Normal;  // its frame on the screen when it is neither minimized nor maximized
  TRect Frame;   // its frame on the screen as it stands: while maximized, the maximized frame
  bool Maximized = false;
  bool Minimized = false;
  int TitleTop = 0;      // from the frame's top edge to the title bar (below the sizing border)
  int TitleBottom = 0;   // from the frame's top edge to the client area
  int ButtonsWidth = 0;  // from the frame's right edge to the left of its caption buttons
};

struct FormWindowParams {
  std::u16string ClassName;  // window class, named after the form's class
  std::u16string Caption;
  int ClientWidth = 0;  // in screen pixels
  int ClientHeight = 0;
  int BackgroundColor = 0;  // system colour index
  bool AppWindow = false;   // carries its own taskbar button
};

// A native window hooked to its target from creation on. Unhook cuts it off: from then on the
// window's messages get the system's default handling, so an object being torn down hears
// nothing, even from messages dispatched during a cross-process call.
class FormWindow {
 public:
  virtual ~FormWindow() = default;
  // Before it returns, the window's target hears the position changes that showing or hiding
  // makes (msg::WindowPosChanged), as it hears any other.
  virtual void Show(ShowCommand command) = 0;
  // As the screen has it: the system's own handling may show or hide the window too.
  virtual bool Visible() const noexcept = 0;
  virtual WindowPlace Place() const noexcept = 0;
  // Moves the window without changing how it shows (hidden, minimized, maximized or not): its
  // restored frame to `normal`, and, if it is maximized and `maximizeIn` is given, maximized into
  // that work area; else a maximized window keeps its frame.
  virtual void Move(const TRect& normal, const TRect* maximizeIn) noexcept = 0;
  // True while the window handles a message another thread sent it: a position change then is
  // another program's doing, not the system's own placing of this program's window.
  virtual bool SentByAnotherThread() const noexcept = 0;
  virtual void DefaultHandler(TMessage& message) = 0;
  virtual void Unhook() noexcept = 0;
};

// The longest tooltip the shell keeps, in UTF-16 units; Add is given no longer one.
inline constexpr std::size_t MaxTrayTipLength = 127;

// One icon in the notification area, with the hidden top-level window that hears from the shell.
// It only asks the shell: whether the shell may hold the icon, and so whether it must be removed,
// is its owner's to know. Add and Remove are cross-process calls during which the thread handles
// the messages sent to it; the timer is the thread's own.
class NotifyIcon {
 public:
  // The WParam of the icon window's msg::Timer while the timer runs.
  static constexpr std::uintptr_t TimerId = 1;

  virtual ~NotifyIcon() = default;  // stops the timer, destroys the window, asks the shell nothing
  virtual std::uint32_t CallbackMessage() const noexcept = 0;
  virtual std::uint32_t TaskbarCreatedMessage() const noexcept = 0;
  // Adds the icon, or updates it if the shell has it already, and declares the notification
  // version that brings keyboard activation; false when the shell said no (it may have added the
  // icon all the same, if its answer came too late).
  virtual bool Add(std::u16string_view tip) = 0;
  // False when the shell did not confirm the removal (it may be busy, or hold no such icon).
  virtual bool Remove() noexcept = 0;
  // The window hears msg::Timer (TimerId) every `milliseconds` until StopTimer; a start replaces
  // the running one. False when the system has no timer to give.
  virtual bool StartTimer(std::uint32_t milliseconds) noexcept = 0;
  virtual void StopTimer() noexcept = 0;
  virtual void Unhook() noexcept = 0;  // as FormWindow::Unhook
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  virtual std::u16string ModulePath() = 0;
  virtual std::u16string LowerCase(std::u16string_view text) = 0;
  virtual std::string Resource(std::u16string_view name) = 0;  // a stored definition, by name
  virtual int ScreenDpi() = 0;
  // The work area of each monitor: its screen less the taskbars.
  virtual std::vector<TRect> WorkAreas() = 0;
  // How whoever started the process asked the first window to appear: Show, Maximize or
  // MinimizeNoActivate.
  virtual ShowCommand StartupShowCommand() = 0;
  // Milliseconds since some start; wraps around.
  virtual std::uint32_t TickCount() = 0;
  // Two clicks closer together than this, in milliseconds, are one double click.
  virtual std::uint32_t DoubleClickTime() = 0;

  virtual void CreateApplicationWindow() = 0;
  virtual std::unique_ptr<FormWindow> CreateFormWindow(MessageTarget& form,
                                                       const FormWindowParams& params) = 0;
  virtual std::unique_ptr<NotifyIcon> CreateNotifyIcon(MessageTarget& icon) = 0;

  // Dispatches messages until Terminate; an exception kept from a window's handler goes to
  // `handler` after the dispatch that raised it. Throws when the loop itself fails.
  virtual void RunMessageLoop(ExceptionHandler& handler) = 0;
  virtual void Terminate() = 0;
  // An empty caption leaves the system's own.
  virtual void ShowError(std::u16string_view caption, std::u16string_view text) = 0;
};
