// The notification-area icon component: shows the application icon in the tray and raises
// OnClick for a left click on it or its activation from the keyboard.
#pragma once
#include <cstdint>
#include <functional>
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
  // The user can reach the icon: the shell took it and nothing removed it since.
  bool InTray() const noexcept { return state_ == TrayState::In; }
  const std::u16string& Hint() const noexcept { return hint_; }
  // The tooltip registered with the shell: the hint, or else the application title.
  const std::u16string& Tip() const noexcept { return tip_; }

  TNotifyEvent OnClick;

 private:
  // Where the icon stands with the shell.
  enum class TrayState {
    Out,    // the shell holds nothing of this component's
    Asked,  // asked in and not confirmed: the shell may hold it (removed at the end), but the
            // user cannot count on it
    In,     // the shell took it
  };

  bool Wanted() const noexcept { return visible_ && !sessionEnded_; }
  void Update();
  void AddToTray();
  void RemoveFromTray() noexcept;
  void KeepTrying() noexcept;
  void StopTrying() noexcept;

  static constexpr int RemoveTries = 3;

  bool visible_ = false;
  // Once the session has ended nothing brings the icon back.
  bool sessionEnded_ = false;
  TrayState state_ = TrayState::Out;
  // Counts the calls to the shell: a call's answer stands only if no other began during it.
  std::uint32_t requests_ = 0;
  bool retrying_ = false;  // a timer runs
  TrayRetrySchedule retry_;
  std::function<void()> lost_;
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
