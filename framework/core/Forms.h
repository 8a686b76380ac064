// Forms: top-level windows whose look comes from a stored definition.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "Component.h"
#include "MessageTable.h"
#include "WindowReach.h"
#include "WindowSystem.h"

class TCustomForm : public TComponent, public MessageTarget {
 public:
  explicit TCustomForm(TComponent* AOwner);
  // Frees the components first, while the form they may call into is still whole.
  ~TCustomForm() override;

  void Publish(Published& names) override;
  void Attach(const AttachContext& context) override;
  void Detach() noexcept override;
  bool Dispatch(TMessage& message) override;

  // Set by the owner before the window is made: the main form may carry the program's taskbar
  // button, and closing it does what the owner says (ends the program). Any other form has no
  // button of its own and is only hidden by a close.
  void MakeMainForm(bool taskbarButton, std::function<void()> onClose);

  // Visible shows or hides the window and nothing else; Show also activates it.
  bool Visible() const noexcept { return window_ ? window_->Visible() : visible_; }
  void SetVisible(bool visible);
  void Show() { ShowWith(ShowCommand::Show); }
  void Hide() { SetVisible(false); }
  void ShowWith(ShowCommand command);
  void Close();

  const std::u16string& Caption() const noexcept { return caption_; }
  int ClientWidth() const noexcept { return clientWidth_; }
  int ClientHeight() const noexcept { return clientHeight_; }

 protected:
  // Binds the form's message handlers; an override binds over these and calls the base first.
  virtual void DefineMessages(MessageTable& table);
  void DefaultHandler(TMessage& message);
  // The inherited system-command handling: the system's own.
  void WMSysCommand(TWMSysCommand& message);

 private:
  // WM_WINDOWPOSCHANGED and WM_ENTERSIZEMOVE.
  void WMPlaced(TMessage& message);

  std::u16string caption_;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  int color_ = 15;  // system colour index: button face
  int pixelsPerInch_ = 96;
  bool visible_ = false;
  bool taskbarButton_ = false;
  std::function<void()> onMainClose_;
  MessageTable messages_;
  std::unique_ptr<FormWindow> window_;
  // A screen can go or shrink while the window is hidden or minimized, and no system moves a
  // window that does not show: it is moved within reach as it comes back. After the window.
  std::unique_ptr<WindowReach> reach_;
};

class TForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
};

// Scales a size stored at `designDpi` to `dpi`, rounding half away from zero.
int ScaleToDpi(int value, int dpi, int designDpi) noexcept;
