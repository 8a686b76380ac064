// A form for the framework's Windows-side tests: it throws from a handler on request.
#pragma once
#include <stdexcept>

#include "Forms.h"
#include "TrayIcon.h"

class TTestForm : public TForm {
 public:
  static constexpr std::string_view StaticClassName = "TTestForm";
  static constexpr std::uint32_t Throw = 0x8000 + 10;  // WM_APP + 10
  static constexpr std::uint32_t Done = 0x8000 + 11;

  explicit TTestForm(TComponent* Owner) : TForm(Owner) {}
  std::string_view ClassName() const override { return StaticClassName; }
  void Publish(Published& names) override
  {
    TForm::Publish(names);
    names.FieldOf("TrayIcon1", TrayIcon1);
  }

  TTrayIcon* TrayIcon1 = nullptr;
  int Throws = 0;
  bool DoneAfterThrows = false;

 protected:
  void DefineMessages(MessageTable& table) override
  {
    TForm::DefineMessages(table);
    table.Bind(Throw, [this](TMessage&) {
      ++Throws;
      throw std::runtime_error("handler failed: \xC3\xBC");  // "ü": the box shows UTF-16
    });
    table.Bind(Done, [this](TMessage&) {
      DoneAfterThrows = Throws == 2;
      Close();
    });
  }
};
