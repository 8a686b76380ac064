// The notification-area icon component.
#include "TrayIcon.h"

#include "Application.h"

TCustomTrayIcon::TCustomTrayIcon(TComponent* AOwner) : TComponent(AOwner) {}

// The icon's own destructor takes it out of the tray.
TCustomTrayIcon::~TCustomTrayIcon() = default;

void TCustomTrayIcon::Publish(Published& names)
{
  TComponent::Publish(names);
  names.Boolean("Visible", visible_);
  names.Text("Hint", hint_);
  names.Event("OnClick", OnClick);
}

void TCustomTrayIcon::Attach(WindowSystem& windows)
{
  const TApplication* application = ApplicationOf(*this);
  tip_ = TrayTip(!hint_.empty() || !application ? hint_ : application->Title());
  icon_ = windows.CreateNotifyIcon(*this);

  messages_.Bind(icon_->CallbackMessage(), [this](TMessage& message) {
    if (click_.Notify(static_cast<std::uint32_t>(message.LParam & 0xFFFF)) && OnClick)
      OnClick(this);
  });
  // A new shell starts with an empty tray; the shell also says this when the display's scaling
  // changes while it still holds the icon.
  messages_.Bind(icon_->TaskbarCreatedMessage(), [this](TMessage&) { Update(); });
  messages_.Bind(msg::QueryEndSession, [](TMessage& message) { message.Result = 1; });
  messages_.Bind(msg::EndSession, [this](TMessage& message) {
    if (message.WParam != 0)
      icon_->Remove();
  });
  Update();
  TComponent::Attach(windows);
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
  if (visible_)
    icon_->Add(tip_);
  else
    icon_->Remove();
}
