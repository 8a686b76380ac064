// Runs one test form the way a program runs its main window.
#include "Application.h"
#include "TestForm.h"
#include "Win32WindowSystem.h"

namespace {
TTestForm* form = nullptr;
}

int wmain()
{
  Win32WindowSystem windows;
  return RunApplication(windows, [] {
    Application->Initialize();
    Application->MainFormOnTaskBar = true;
    Application->CreateForm(form);
    Application->Run();
  });
}
