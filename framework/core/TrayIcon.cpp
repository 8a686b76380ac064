// The notification-area icon component.
#include "TrayIcon.h"

TCustomTrayIcon::TCustomTrayIcon(TComponent* AOwner) : TComponent(AOwner) {}

// Removing the icon is a cross-process call during which the thread dispatches sent messages:
// the icon's window is unhooked first.
TCustomTrayIcon::~TCustomTrayIcon()
{
  TCustomTrayIcon::Detach();
  RemoveFromTray();
}

void TCustomTrayIcon::Publish(Published& names)
{
  TComponent::Publish(names);
  names.Boolean("Visible", visible_);
  names.Text("Hint", hint_);
  names.Event("OnClick", OnClick);
}

void TCustomTrayIcon::Attach(const AttachContext& context)
{
  tip_ = TrayTip(hint_.empty() ? context.Title : hint_);
  windows_ = &context.System;
  icon_ = context.System.CreateNotifyIcon(*this);

  messages_.Bind(icon_->CallbackMessage(), [this](TMessage& message) {
    const auto notification = static_cast<std::uint32_t>(message.LParam & 0xFFFF);
    if (click_.Notify(notification, windows_->TickCount(), windows_->DoubleClickTime()) && OnClick)
      OnClick(this);
  });
  // A new shell starts with an empty tray; the shell also says this when the display's scaling
  // changes while it still holds the icon.
  messages_.Bind(icon_->TaskbarCreatedMessage(), [this](TMessage&) { Update(); });
  messages_.Bind(msg::QueryEndSession, [](TMessage& message) { message.Result = 1; });
  messages_.Bind(msg::EndSession, [this](TMessage& message) {
    if (message.WParam != 0) {
      sessionEnded_ = true;
      RemoveFromTray();
    }
  });
  Update();
  TComponent::Attach(context);
}

void TCustomTrayIcon::Detach() noexcept
{
  OnClick = nullptr;  // it points into the owner, which is going too
  if (icon_)
    icon_->Unhook();
  TComponent::Detach();
}

bool TCustomTrayIcon::Dispatch(TMessage& message) { return messages_.Dispatch(message); }

void TCustomTrayIcon::SetVisible(bool visible)
{
  visible_ = visible;
  Update();
}

void TCustomTrayIcon::Update()
{
  if (!icon_)
    return;
  // A refused add is not reported: the program then runs without its icon.
  if (visible_ && !sessionEnded_)
    AddToTray();
  else
    RemoveFromTray();
}

// Each mark is set before the shell is asked and cleared before it is told, so that whatever the
// thread handles during the call (a new shell, the session's end) sees where the icon stands.
void TCustomTrayIcon::AddToTray()
{
  askedIn_ = true;
  const bool added = icon_->Add(tip_);
  // A removal during the call has the last word.
  inTray_ = added && askedIn_;
}

void TCustomTrayIcon::RemoveFromTray() noexcept
{
  if (!askedIn_ || !icon_)
    return;
  askedIn_ = false;
  inTray_ = false;
  icon_->Remove();
}
