// The main window: a small, empty form that lives in the notification area.
#pragma once
#include "Forms.h"
#include "TrayIcon.h"

class TForm1 : public TForm {
 public:
  static constexpr std::string_view StaticClassName = "TForm1";

  explicit TForm1(TComponent* Owner);
  std::string_view ClassName() const override { return StaticClassName; }
  void Publish(Published& names) override;

  TTrayIcon* TrayIcon1 = nullptr;

  void TrayIcon1Click(TComponent* Sender);
  void SysCommandHandler(TWMSysCommand& Message);

 protected:
  void DefineMessages(MessageTable& table) override;
};

extern TForm1* Form1;
