// The application object: owns the forms, runs the event loop, reports what escapes handlers.
#pragma once
#include <exception>
#include <memory>
#include <string>

#include "Component.h"
#include "Forms.h"
#include "WindowSystem.h"

class TApplication : public TComponent {
 public:
  static constexpr std::string_view StaticClassName = "TApplication";

  explicit TApplication(std::unique_ptr<WindowSystem> windows);
  ~TApplication() override;
  std::string_view ClassName() const override { return StaticClassName; }

  void Initialize();
  // Read when the main form is created: true gives it its own taskbar button.
  bool MainFormOnTaskBar = false;

  // Creates a form owned by the application from its stored definition; the first one created
  // is the main form. A form that cannot be built is reported and ends the process.
  template <class T>
  void CreateForm(T*& reference)
  {
    auto form = std::make_unique<T>(this);
    reference = form.get();
    AddForm(std::move(form));
  }

  void Run();
  void Terminate();

  TCustomForm* MainForm() const noexcept { return mainForm_; }
  // Derived once, from the executable's file name.
  const std::u16string& Title() const noexcept { return title_; }

  // Shows an exception that escaped a handler in an error box captioned with the title.
  void HandleException(std::exception_ptr exception) noexcept;

 private:
  void AddForm(std::unique_ptr<TCustomForm> form);

  std::unique_ptr<WindowSystem> windows_;
  std::u16string title_;
  TCustomForm* mainForm_ = nullptr;
};

// The application that owns `component`, directly or through its owners; null if none does.
TApplication* ApplicationOf(TComponent& component) noexcept;

// The application object of this process.
extern TApplication* const Application;
