// The main window: minimizing hides it to the tray, a click on the tray icon shows or hides it.
#include "Unit1.h"

TForm1* Form1 = nullptr;

TForm1::TForm1(TComponent* Owner) : TForm(Owner) {}

void TForm1::Publish(Published& names)
{
  TForm::Publish(names);
  names.FieldOf("TrayIcon1", TrayIcon1);
  names.Method("TrayIcon1Click", [this](TComponent* Sender) { TrayIcon1Click(Sender); });
}

void TForm1::DefineMessages(MessageTable& table)
{
  TForm::DefineMessages(table);
  table.Bind(msg::SysCommand, [this](TWMSysCommand& Message) { SysCommandHandler(Message); });
}

void TForm1::TrayIcon1Click(TComponent*) { SetVisible(!Visible()); }

void TForm1::SysCommandHandler(TWMSysCommand& Message)
{
  // Hide only while the icon can bring the window back; otherwise, and for a minimize carrying
  // flags in its low bits (only the exact value counts), the window minimizes as usual. The other
  // half of the rule: TApplication::TrayIconLost shows the hidden window when the icon is lost.
  if (Message.CmdType == sc::Minimize && TrayIcon1 && TrayIcon1->InTray()) {
    Hide();
    Message.CmdType = sc::Default;
  }
  WMSysCommand(Message);
}
