// The notification-area icon component: shows the application icon in the tray and raises
// OnClick for a left click on it or its activation from the keyboard.
#pragma once
#include <memory>
#include <string>

#include "Component.h"
#include "MessageTable.h"
#include "Published.h"
#include "TrayRules.h"
#include "WindowSystem.h"

class TCustomTrayIcon : public TComponent, public MessageTarget {
 public:
  explicit TCustomTrayIcon(TComponent* AOwner);
  // Takes the icon out of the tray, deaf to the shell while it does.
  ~TCustomTrayIcon() override;

  void Publish(Published& names) override;
  void Attach(const AttachContext& context) override;
  void Detach() noexcept override;
  bool Dispatch(TMessage& message) override;

  // Wanted in the tray; whether the shell has it is InTray.
  bool Visible() const noexcept { return visible_; }
  void SetVisible(bool visible);
  // The shell said yes to the last add and nothing removed the icon since: the user can reach it.
  bool InTray() const noexcept { return inTray_; }
  const std::u16string& Hint() const noexcept { return hint_; }
  // The tooltip registered with the shell: the hint, or else the application title.
  const std::u16string& Tip() const noexcept { return tip_; }

  TNotifyEvent OnClick;

 private:
  void Update();
  void AddToTray();
  void RemoveFromTray() noexcept;

  bool visible_ = false;
  // An add was asked for and no removal since: the shell may hold the icon even if it said no.
  bool askedIn_ = false;
  bool inTray_ = false;
  // Once the session has ended nothing brings the icon back.
  bool sessionEnded_ = false;
  WindowSystem* windows_ = nullptr;
  std::u16string hint_;
  std::u16string tip_;
  TrayClickRule click_;
  MessageTable messages_;
  std::unique_ptr<NotifyIcon> icon_;
};

class TTrayIcon : public TCustomTrayIcon {
 public:
  static constexpr std::string_view StaticClassName = "TTrayIcon";
  using TCustomTrayIcon::TCustomTrayIcon;
  std::string_view ClassName() const override { return StaticClassName; }
};
