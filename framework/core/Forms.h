// Forms: top-level windows whose look comes from a stored definition.
#pragma once
#include <memory>
#include <string>

#include "Component.h"
#include "MessageTable.h"
#include "WindowSystem.h"

struct TFont {
  int Charset = 1;       // DEFAULT_CHARSET
  int Color = 8;         // system colour index: window text
  int Height = -11;      // pixels; negative: character height without internal leading
  std::u16string Name = u"Tahoma";
  unsigned Style = 0;    // fsBold | fsItalic | fsUnderline | fsStrikeOut
};

class TCustomForm : public TComponent, public MessageTarget {
 public:
  explicit TCustomForm(TComponent* AOwner);
  ~TCustomForm() override;

  void Publish(Published& names) override;
  void Attach(WindowSystem& windows) override;
  bool Dispatch(TMessage& message) override;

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
  const TFont& Font() const noexcept { return font_; }

 protected:
  // Binds the form's message handlers; an override binds over these and calls the base first.
  virtual void DefineMessages(MessageTable& table);
  void DefaultHandler(TMessage& message);
  // The inherited system-command handling: the system's own.
  void WMSysCommand(TWMSysCommand& message);

 private:
  std::u16string caption_;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  int left_ = 0;  // stored but unused: the window system places the form
  int top_ = 0;
  int color_ = 15;  // system colour index: button face
  TFont font_;
  bool oldCreateOrder_ = false;
  int pixelsPerInch_ = 96;
  int textHeight_ = 13;
  bool visible_ = false;
  MessageTable messages_;
  std::unique_ptr<FormWindow> window_;
};

class TForm : public TCustomForm {
 public:
  using TCustomForm::TCustomForm;
};

// Scales a size stored at `designDpi` to `dpi`, rounding half away from zero.
int ScaleToDpi(int value, int dpi, int designDpi) noexcept;
