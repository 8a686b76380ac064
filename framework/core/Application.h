// The application object: owns the forms, runs the event loop, reports what escapes handlers.
#pragma once
#include <exception>
#include <memory>
#include <string>
#include <string_view>

#include "Component.h"
#include "Forms.h"
#include "WindowSystem.h"

class TApplication : public TComponent, public ExceptionHandler {
 public:
  static constexpr std::string_view StaticClassName = "TApplication";

  // Reads the module path for the title; `windows` outlives the application.
  explicit TApplication(WindowSystem& windows);
  ~TApplication() override;
  std::string_view ClassName() const override { return StaticClassName; }

  void Initialize();
  // Read when the main form is created: true gives it its own taskbar button.
  bool MainFormOnTaskBar = false;

  // Creates a form owned by the application from its stored definition; the first one created
  // is the main form. Throws when the form cannot be built; the reference is set once it is.
  template <class T>
  void CreateForm(T*& reference)
  {
    auto form = std::make_unique<T>(this);
    T& made = *form;
    AddForm(std::move(form));
    reference = &made;
  }

  void Run();
  void Terminate();

  TCustomForm* MainForm() const noexcept { return mainForm_; }
  // Derived once, from the executable's file name.
  const std::u16string& Title() const noexcept { return title_; }

  // Shows an exception in an error box captioned with the title.
  void HandleException(std::exception_ptr exception) noexcept override;

 private:
  void AddForm(std::unique_ptr<TCustomForm> form);
  void TrayIconLost();

  WindowSystem& windows_;
  std::u16string title_;
  TCustomForm* mainForm_ = nullptr;
  bool running_ = false;  // Run has shown the main form (it stays true once Run returns)
};

// What an error box says for an exception: its message, or a fixed text for one that has none.
std::u16string ExceptionText(std::exception_ptr exception);

// Runs a program's start-up steps with an application object on `windows`, which the global
// Application designates meanwhile. Anything that escapes the steps is shown in the error box
// and makes the status non-zero. Every form, window and icon is gone before this returns the
// process's exit status.
int RunApplication(WindowSystem& windows, void (*steps)()) noexcept;

// The application object of this process while RunApplication runs; null outside it.
extern TApplication* Application;
