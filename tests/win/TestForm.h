// A form for the framework's Windows-side tests: it fails in a handler on request.
#pragma once
#include <cstdint>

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
  // What the Throw message's handler does with the message's first parameter: it throws.
  void (*Fail)(std::uintptr_t which) = nullptr;
  int Throws = 0;
  int ThrowsBeforeDone = -1;

 protected:
  void DefineMessages(MessageTable& table) override
  {
    TForm::DefineMessages(table);
    table.Bind(Throw, [this](TMessage& message) {
      ++Throws;
      if (Fail)
        Fail(message.WParam);
    });
    table.Bind(Done, [this](TMessage&) {
      ThrowsBeforeDone = Throws;
      Close();
    });
  }
};
