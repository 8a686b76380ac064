// The application object, made while the program's modules initialise: before the entry runs,
// the shell's "TaskbarCreated" message is registered.
#include "Application.h"
#include "Win32WindowSystem.h"

namespace {
TApplication application{std::make_unique<Win32WindowSystem>()};
}

TApplication* const Application = &application;
