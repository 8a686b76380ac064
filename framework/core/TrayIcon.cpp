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
  lost_ = context.TrayIconLost;
  icon_ = context.System.CreateNotifyIcon(*this);

  messages_.Bind(icon_->CallbackMessage(), [this](TMessage& message) {
    const auto notification = static_cast<std::uint32_t>(message.LParam & 0xFFFF);
    if (click_.Notify(notification, windows_->TickCount(), windows_->DoubleClickTime()) && OnClick)
      OnClick(this);
  });
  // A new shell starts with an empty tray; the shell also says this when the display's scaling
  // changes while it still holds the icon. Either way it is ready now: the waits start afresh.
  messages_.Bind(icon_->TaskbarCreatedMessage(), [this](TMessage&) {
    StopTrying();
    Update();
  });
  // One try per tick: the next one, if needed, waits longer. Another program's timer message, or
  // one queued before the timer was stopped, asks the shell nothing.
  messages_.Bind(msg::Timer, [this](TMessage& message) {
    if (message.WParam != NotifyIcon::TimerId || !retrying_)
      return;
    icon_->StopTimer();
    retrying_ = false;
    Update();
  });
  messages_.Bind(msg::QueryEndSession, [](TMessage& message) { message.Result = 1; });
  messages_.Bind(msg::EndSession, [this](TMessage& message) {
    if (message.WParam != 0) {
      sessionEnded_ = true;
      Update();
    }
  });
  Update();
  TComponent::Attach(context);
}

void TCustomTrayIcon::Detach() noexcept
{
  // Both point into others, which are going too.
  OnClick = nullptr;
  lost_ = nullptr;
  if (icon_) {
    StopTrying();
    icon_->Unhook();
  }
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
  if (Wanted())
    AddToTray();
  else
    RemoveFromTray();
  KeepTrying();
}

// The state changes before the shell is asked, so that whatever the thread handles during the
// call (a new shell, the session's end) sees an icon that may be there.
void TCustomTrayIcon::AddToTray()
{
  state_ = TrayState::Asked;
  const std::uint32_t request = ++requests_;
  const bool added = icon_->Add(tip_);
  // A call made during this one was answered later: its answer is the shell's latest word.
  if (request != requests_)
    return;
  state_ = added ? TrayState::In : TrayState::Asked;
  if (!added && lost_)
    lost_();
}

void TCustomTrayIcon::RemoveFromTray() noexcept
{
  if (state_ == TrayState::Out)
    return;
  state_ = TrayState::Out;
  ++requests_;  // an add under way no longer speaks for the tray
  // A busy shell may fail a removal; an icon left there stays until the pointer passes over it.
  // A few tries, no more: a shell that never held the icon refuses every one.
  int tries = 1;
  while (!icon_->Remove() && tries < RemoveTries)
    ++tries;
}

// A refused icon is asked for again, quietly, for as long as it is wanted; a timer lives only
// while the icon is missing.
void TCustomTrayIcon::KeepTrying() noexcept
{
  if (!Wanted() || state_ == TrayState::In)
    StopTrying();
  else if (!retrying_)
    retrying_ = icon_->StartTimer(retry_.NextWait());
}

void TCustomTrayIcon::StopTrying() noexcept
{
  if (retrying_)
    icon_->StopTimer();
  retrying_ = false;
  retry_.Reset();
}
