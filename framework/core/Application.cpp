// The application object.
#include "Application.h"

#include <cxxabi.h>

#include <new>

#include "AppTitle.h"
#include "Classes.h"
#include "Definition.h"
#include "Error.h"
#include "Loader.h"
#include "Text.h"

TApplication* Application = nullptr;

TApplication::TApplication(WindowSystem& windows)
    : TComponent(nullptr),
      windows_(windows),
      title_(TitleFromModulePath(windows.ModulePath(), [&windows](std::u16string_view text) {
        return windows.LowerCase(text);
      }))
{
}

// Forms go while the application they were made by is whole.
TApplication::~TApplication() { DestroyComponents(); }

void TApplication::Initialize() { windows_.CreateApplicationWindow(); }

void TApplication::AddForm(std::unique_ptr<TCustomForm> form)
{
  // Inserted first, so that whatever happens the application frees it.
  auto& added = static_cast<TCustomForm&>(InsertComponent(std::move(form)));
  if (!mainForm_) {
    mainForm_ = &added;
    added.MakeMainForm(MainFormOnTaskBar, [this] { Terminate(); });
  }
  std::string resource(added.ClassName());
  for (char& c : resource)
    c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  try {
    LoadComponent(
        added, ReadDefinition(windows_.Resource(std::u16string(resource.begin(), resource.end()))),
        FrameworkClasses());
  } catch (const DefinitionError& error) {
    throw Error(resource + ":" + error.what());
  }
  added.Attach({windows_, title_, [this] { TrayIconLost(); }});
}

void TApplication::Run()
{
  if (!mainForm_)
    return;
  mainForm_->ShowWith(windows_.StartupShowCommand());
  running_ = true;
  windows_.RunMessageLoop(*this);
}

// A main window hidden to the tray has no way back once its icon is gone: it comes back
// minimized, on its taskbar button, without taking the focus. Before Run has shown it, it is
// not hidden but not shown yet. The other half of the rule that a hidden main window always has
// a way back: TForm1::SysCommandHandler hides only while the icon is in the tray.
void TApplication::TrayIconLost()
{
  if (running_ && mainForm_ && !mainForm_->Visible())
    mainForm_->ShowWith(ShowCommand::MinimizeNoActivate);
}

void TApplication::Terminate() { windows_.Terminate(); }

void TApplication::HandleException(std::exception_ptr exception) noexcept
{
  try {
    windows_.ShowError(title_, ExceptionText(exception));
  } catch (...) {
    // Nowhere is left to report a failure to report.
  }
}

std::u16string ExceptionText(std::exception_ptr exception)
{
  try {
    std::rethrow_exception(exception);
  } catch (const std::bad_alloc&) {
    // The type's name means nothing to a user; an array too long for memory is one case of it.
    return u"Not enough memory.";
  } catch (const std::exception& error) {
    return Utf8ToUtf16(error.what());
  } catch (...) {
    return u"Unknown exception";
  }
}

int RunApplication(WindowSystem& windows, void (*steps)()) noexcept
{
  // The thread's exception state is made at its first throw; made now, while memory is there, an
  // out-of-memory can still be thrown and reported instead of ending the process on the spot.
  // Kept in a volatile: the runtime declares the call free of effects.
  abi::__cxa_eh_globals* volatile globals = abi::__cxa_get_globals();
  static_cast<void>(globals);
  std::exception_ptr failure;
  try {
    TApplication application(windows);
    Application = &application;
    try {
      steps();
    } catch (...) {
      // Reported while the program's windows and icon are still there, then they all go.
      failure = std::current_exception();
      application.HandleException(failure);
    }
    Application = nullptr;
  } catch (...) {
    // The application object itself could not be made: there is no title, and the box gets the
    // system's own caption.
    Application = nullptr;
    failure = std::current_exception();
    try {
      windows.ShowError(u"", ExceptionText(failure));
    } catch (...) {
    }
  }
  return failure ? 1 : 0;
}
