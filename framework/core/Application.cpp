// The application object.
#include "Application.h"

#include <cstdlib>
#include <stdexcept>

#include "AppTitle.h"
#include "Classes.h"
#include "Definition.h"
#include "Loader.h"
#include "Text.h"

TApplication::TApplication(std::unique_ptr<WindowSystem> windows)
    : TComponent(nullptr),
      windows_(std::move(windows)),
      title_(TitleFromModulePath(windows_->ModulePath(),
                                 [this](std::u16string_view text) { return windows_->LowerCase(text); }))
{
}

// Forms go first, while the window system they were made with is still there.
TApplication::~TApplication() { DestroyComponents(); }

void TApplication::Initialize()
{
  try {
    windows_->CreateApplicationWindow();
  } catch (...) {
    // Without its own window the program cannot start.
    HandleException(std::current_exception());
    std::exit(EXIT_FAILURE);
  }
}

void TApplication::AddForm(std::unique_ptr<TCustomForm> form)
{
  auto& added = static_cast<TCustomForm&>(InsertComponent(std::move(form)));
  if (!mainForm_)
    mainForm_ = &added;
  std::string resource(added.ClassName());
  for (char& c : resource)
    c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  try {
    try {
      LoadComponent(added, ReadDefinition(windows_->Resource(std::u16string(resource.begin(), resource.end()))),
                    FrameworkClasses());
    } catch (const DefinitionError& error) {
      throw std::runtime_error(resource + ":" + error.what());
    }
    added.Attach(*windows_);
  } catch (...) {
    // Without its form the program has nothing to run.
    HandleException(std::current_exception());
    std::exit(EXIT_FAILURE);
  }
}

void TApplication::Run()
{
  if (!mainForm_)
    return;
  switch (windows_->StartupShowState()) {
    case 3:  // SW_SHOWMAXIMIZED
      mainForm_->ShowWith(ShowCommand::Maximize);
      break;
    case 7:  // SW_SHOWMINNOACTIVE: minimized on the taskbar, without passing any minimize handler
      mainForm_->ShowWith(ShowCommand::MinimizeNoActivate);
      break;
    default:
      mainForm_->Show();
  }
  windows_->RunMessageLoop(*this);
}

void TApplication::Terminate() { windows_->Terminate(); }

void TApplication::HandleException(std::exception_ptr exception) noexcept
{
  try {
    std::u16string text;
    try {
      std::rethrow_exception(exception);
    } catch (const std::exception& error) {
      text = Utf8ToUtf16(error.what());
    } catch (...) {
      text = u"Unknown exception";
    }
    windows_->ShowError(title_, text);
  } catch (...) {
    // Nowhere is left to report a failure to report.
  }
}

TApplication* ApplicationOf(TComponent& component) noexcept
{
  for (TComponent* owner = &component; owner; owner = owner->Owner())
    if (auto* application = dynamic_cast<TApplication*>(owner))
      return application;
  return nullptr;
}
