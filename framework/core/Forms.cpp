// Forms: top-level windows whose look comes from a stored definition.
#include "Forms.h"

#include <cstdint>

#include "Published.h"

namespace {

using Choice = std::pair<std::string_view, int>;
constexpr Choice SystemColors[] = {{"clBtnFace", 15}, {"clWindow", 5}, {"clWindowText", 8}};
constexpr Choice Charsets[] = {{"ANSI_CHARSET", 0}, {"DEFAULT_CHARSET", 1}};
constexpr Choice FontStyles[] = {
    {"fsBold", 1}, {"fsItalic", 2}, {"fsUnderline", 4}, {"fsStrikeOut", 8}};
constexpr int MaxExtent = 32767;

// Values a definition carries that no form here uses: the window system places the window,
// there are no creation handlers to order, and the window shows no text. A wrong one is still
// refused, at its position, like any other value; a right one is dropped.
void AcceptUnused(Published& names)
{
  const auto integer = [](int minimum, int maximum) {
    return [minimum, maximum](const PropertyDefinition& property) {
      IntegerValue(property, minimum, maximum);
    };
  };
  names.Property("Left", integer(-MaxExtent, MaxExtent));
  names.Property("Top", integer(-MaxExtent, MaxExtent));
  names.Property("OldCreateOrder",
                 [](const PropertyDefinition& property) { BooleanValue(property); });
  names.Property("TextHeight", integer(1, 1000));
  names.Property("Font.Charset",
                 [](const PropertyDefinition& property) { ChoiceValue(property, Charsets); });
  names.Property("Font.Color",
                 [](const PropertyDefinition& property) { ChoiceValue(property, SystemColors); });
  names.Property("Font.Height", integer(-1000, 1000));
  names.Property("Font.Name", [](const PropertyDefinition& property) { TextValue(property); });
  names.Property("Font.Style",
                 [](const PropertyDefinition& property) { FlagsValue(property, FontStyles); });
}

}  // namespace

int ScaleToDpi(int value, int dpi, int designDpi) noexcept
{
  const std::int64_t product = std::int64_t{value} * dpi;
  const std::int64_t half = designDpi / 2;
  return static_cast<int>(product >= 0 ? (product + half) / designDpi
                                       : -((-product + half) / designDpi));
}

TCustomForm::TCustomForm(TComponent* AOwner) : TComponent(AOwner) {}

TCustomForm::~TCustomForm()
{
  // Named, not virtual: whatever derives from this form is already gone.
  TCustomForm::Detach();
  DestroyComponents();
}

void TCustomForm::Publish(Published& names)
{
  TComponent::Publish(names);
  names.Text("Caption", caption_);
  names.Integer("ClientWidth", clientWidth_, 0, MaxExtent);
  names.Integer("ClientHeight", clientHeight_, 0, MaxExtent);
  names.Choice("Color", color_, SystemColors);
  names.Integer("PixelsPerInch", pixelsPerInch_, 1, 10000);
  AcceptUnused(names);
}

void TCustomForm::MakeMainForm(bool taskbarButton, std::function<void()> onClose)
{
  taskbarButton_ = taskbarButton;
  onMainClose_ = std::move(onClose);
}

void TCustomForm::Attach(const AttachContext& context)
{
  DefineMessages(messages_);

  // Sizes are stored for pixelsPerInch_; a screen of another resolution gets them scaled.
  const int dpi = context.System.ScreenDpi();
  FormWindowParams params;
  const std::string_view className = ClassName();
  params.ClassName.assign(className.begin(), className.end());
  params.Caption = caption_;
  params.ClientWidth = ScaleToDpi(clientWidth_, dpi, pixelsPerInch_);
  params.ClientHeight = ScaleToDpi(clientHeight_, dpi, pixelsPerInch_);
  params.BackgroundColor = color_;
  params.AppWindow = taskbarButton_;
  pixelsPerInch_ = dpi;
  window_ = context.System.CreateFormWindow(*this, params);
  reach_ = std::make_unique<WindowReach>(*window_, context.System);
  TComponent::Attach(context);
}

void TCustomForm::Detach() noexcept
{
  if (window_)
    window_->Unhook();
  TComponent::Detach();
}

void TCustomForm::DefineMessages(MessageTable& table)
{
  table.Bind(msg::SysCommand, [this](TWMSysCommand& message) { WMSysCommand(message); });
  // One handler for both: each lambda bound costs the program its own copy of the binding.
  const auto placed = [this](TMessage& message) { WMPlaced(message); };
  table.Bind(msg::WindowPosChanged, placed);
  table.Bind(msg::EnterSizeMove, placed);
  // A destruction reaches the form only from outside (a close that met the system's default
  // handling): the tear-down unhooks the window first. Without its window a main form leaves
  // nothing to come back to, and the program ends as at a close.
  const auto close = [this](TMessage&) { Close(); };
  table.Bind(msg::Close, close);
  table.Bind(msg::Destroy, close);
  // The system may end the process as soon as this returns: the program ends here, as a close
  // ends it, rather than run on into a session that is over.
  table.Bind(msg::EndSession, [this](TMessage& message) {
    if (message.WParam != 0 && onMainClose_)
      onMainClose_();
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
  TMessage raw = message.Message();
  if (reach_)
    reach_->SystemCommand(raw);
  message.Result = raw.Result;
}

void TCustomForm::WMPlaced(TMessage& message)
{
  DefaultHandler(message);
  if (reach_)
    reach_->Placed(message);
}

void TCustomForm::SetVisible(bool visible)
{
  ShowWith(visible ? ShowCommand::ShowNoActivate : ShowCommand::Hide);
}

void TCustomForm::ShowWith(ShowCommand command)
{
  if (reach_)
    reach_->Show(command);
  visible_ = command != ShowCommand::Hide;
}

void TCustomForm::Close()
{
  if (onMainClose_)
    onMainClose_();
  else
    Hide();
}
