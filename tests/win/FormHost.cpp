// Runs one test form the way a program runs its main window.
#include "Application.h"
#include "TestForm.h"

namespace {
TTestForm* form = nullptr;
}

int wmain()
{
  Application->Initialize();
  Application->MainFormOnTaskBar = true;
  Application->CreateForm(form);
  Application->Run();
  return 0;
}
