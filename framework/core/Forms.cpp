// Forms: top-level windows whose look comes from a stored definition.
#include "Forms.h"

#include <cstdint>

#include "Application.h"
#include "Published.h"

namespace {

using Choice = std::pair<std::string_view, int>;
constexpr Choice SystemColors[] = {{"clBtnFace", 15}, {"clWindow", 5}, {"clWindowText", 8}};
constexpr Choice Charsets[] = {{"ANSI_CHARSET", 0}, {"DEFAULT_CHARSET", 1}};
constexpr Choice FontStyles[] = {{"fsBold", 1}, {"fsItalic", 2}, {"fsUnderline", 4}, {"fsStrikeOut", 8}};
constexpr int MaxExtent = 32767;

}  // namespace

int ScaleToDpi(int value, int dpi, int designDpi) noexcept
{
  const std::int64_t product = std::int64_t{value} * dpi;
  const std::int64_t half = designDpi / 2;
  return static_cast<int>(product >= 0 ? (product + half) / designDpi : -((-product + half) / designDpi));
}

TCustomForm::TCustomForm(TComponent* AOwner) : TComponent(AOwner) {}

TCustomForm::~TCustomForm() = default;

void TCustomForm::Publish(Published& names)
{
  TComponent::Publish(names);
  names.Text("Caption", caption_);
  names.Integer("ClientWidth", clientWidth_, 0, MaxExtent);
  names.Integer("ClientHeight", clientHeight_, 0, MaxExtent);
  names.Integer("Left", left_, -MaxExtent, MaxExtent);
  names.Integer("Top", top_, -MaxExtent, MaxExtent);
  names.Choice("Color", color_, SystemColors);
  names.Choice("Font.Charset", font_.Charset, Charsets);
  names.Choice("Font.Color", font_.Color, SystemColors);
  names.Integer("Font.Height", font_.Height, -1000, 1000);
  names.Text("Font.Name", font_.Name);
  names.Flags("Font.Style", font_.Style, FontStyles);
  names.Boolean("OldCreateOrder", oldCreateOrder_);
  names.Integer("PixelsPerInch", pixelsPerInch_, 1, 10000);
  names.Integer("TextHeight", textHeight_, 1, 1000);
}

void TCustomForm::Attach(WindowSystem& windows)
{
  DefineMessages(messages_);

  // Sizes are stored for pixelsPerInch_; a screen of another resolution gets them scaled.
  const int dpi = windows.ScreenDpi();
  const int design = pixelsPerInch_;
  font_.Height = ScaleToDpi(font_.Height, dpi, design);
  textHeight_ = ScaleToDpi(textHeight_, dpi, design);
  pixelsPerInch_ = dpi;

  FormWindowParams params;
  const std::string_view className = ClassName();
  params.ClassName.assign(className.begin(), className.end());
  params.Caption = caption_;
  params.ClientWidth = ScaleToDpi(clientWidth_, dpi, design);
  params.ClientHeight = ScaleToDpi(clientHeight_, dpi, design);
  params.BackgroundColor = color_;
  const auto* application = dynamic_cast<TApplication*>(Owner());
  params.AppWindow = application && application->MainFormOnTaskBar && application->MainForm() == this;
  window_ = windows.CreateFormWindow(*this, params);
  TComponent::Attach(windows);
}

void TCustomForm::DefineMessages(MessageTable& table)
{
  table.Bind(msg::SysCommand, [this](TWMSysCommand& message) { WMSysCommand(message); });
  table.Bind(msg::Close, [this](TMessage&) { Close(); });
  // The system may end the process as soon as this returns; a run that goes on past it would
  // also answer the shell again, putting back the icon the session's end removed.
  table.Bind(msg::EndSession, [this](TMessage& message) {
    auto* application = dynamic_cast<TApplication*>(Owner());
    if (message.WParam != 0 && application && application->MainForm() == this)
      application->Terminate();
  });
}

bool TCustomForm::Dispatch(TMessage& message) { return messages_.Dispatch(message); }

void TCustomForm::DefaultHandler(TMessage& message)
{
  if (window_)
    window_->DefaultHandler(message);
}

void TCustomForm::WMSysCommand(TWMSysCommand& message)
{
  TMessage raw{message.Msg, message.CmdType, message.LParam, 0};
  DefaultHandler(raw);
  message.Result = raw.Result;
}

void TCustomForm::SetVisible(bool visible) { ShowWith(visible ? ShowCommand::ShowNoActivate : ShowCommand::Hide); }

void TCustomForm::ShowWith(ShowCommand command)
{
  if (window_)
    window_->Show(command);
  visible_ = command != ShowCommand::Hide;
}

void TCustomForm::Close()
{
  // Closing the main form ends the program; any other form is only hidden.
  auto* application = dynamic_cast<TApplication*>(Owner());
  if (application && application->MainForm() == this)
    application->Terminate();
  else
    Hide();
}
