// What the portable framework asks of the windowing system. The Win32 layer provides the real
// one; tools and tests that only read definitions need none.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "Messages.h"

class TApplication;

// Receives the messages of a native window; false leaves a message to the system's default.
class MessageTarget {
 public:
  virtual bool Dispatch(TMessage& message) = 0;

 protected:
  ~MessageTarget() = default;
};

// Show activates the window; ShowNoActivate leaves activation and z-order as they are.
enum class ShowCommand { Hide, Show, ShowNoActivate, Maximize, MinimizeNoActivate };

struct FormWindowParams {
  std::u16string ClassName;  // window class, named after the form's class
  std::u16string Caption;
  int ClientWidth = 0;       // in screen pixels
  int ClientHeight = 0;
  int BackgroundColor = 0;   // system colour index
  bool AppWindow = false;    // carries its own taskbar button
};

class FormWindow {
 public:
  virtual ~FormWindow() = default;
  virtual void Show(ShowCommand command) = 0;
  // As the screen has it: the system's own handling may show or hide the window too.
  virtual bool Visible() const noexcept = 0;
  virtual void DefaultHandler(TMessage& message) = 0;
};

// One icon in the notification area, with the hidden top-level window that hears from the shell.
class NotifyIcon {
 public:
  virtual ~NotifyIcon() = default;  // removes the icon
  virtual std::uint32_t CallbackMessage() const noexcept = 0;
  virtual std::uint32_t TaskbarCreatedMessage() const noexcept = 0;
  // Adds the icon, or updates it if the shell has it already; false when the shell refused.
  virtual bool Add(std::u16string_view tip) = 0;
  virtual void Remove() noexcept = 0;
};

class WindowSystem {
 public:
  virtual ~WindowSystem() = default;

  virtual std::u16string ModulePath() = 0;
  virtual std::u16string LowerCase(std::u16string_view text) = 0;
  virtual std::string Resource(std::u16string_view name) = 0;  // a stored definition, by name
  virtual int ScreenDpi() = 0;
  virtual int StartupShowState() = 0;  // the show state given by whoever started the process

  virtual void CreateApplicationWindow() = 0;
  virtual std::unique_ptr<FormWindow> CreateFormWindow(MessageTarget& form, const FormWindowParams& params) = 0;
  virtual std::unique_ptr<NotifyIcon> CreateNotifyIcon(MessageTarget& icon) = 0;

  // Dispatches messages until Terminate; exceptions kept from callbacks go to the application.
  virtual void RunMessageLoop(TApplication& application) = 0;
  virtual void Terminate() = 0;
  virtual void ShowError(std::u16string_view caption, std::u16string_view text) = 0;
};
