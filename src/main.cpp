// Notifier's entry: prepares the application, builds the main window and runs until it closes.
#include <windows.h>

#include "Application.h"
#include "Unit1.h"
#include "Win32WindowSystem.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
  // Everything that talks to Windows lives inside this call and is gone when it returns: the
  // application object, its forms, their windows and the tray icon.
  Win32WindowSystem windows;
  return RunApplication(windows, [] {
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->CreateForm(Form1);
    Application->Run();
  });
}
