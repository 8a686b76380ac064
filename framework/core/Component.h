// Components and their ownership tree: every component has at most one owner, which frees it.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class Published;
class WindowSystem;

// What a component tree is given when it gets its native parts.
struct AttachContext {
  WindowSystem& System;
  std::u16string_view Title;  // the application title: the text of components that have none
  // Told when the shell did not take a tray icon (it refused, or did not answer in time):
  // whatever it was the way back to must not stay out of the user's reach. Empty where nobody
  // needs telling.
  std::function<void()> TrayIconLost = {};
};

class TComponent {
 public:
  explicit TComponent(TComponent* AOwner) noexcept : owner_(AOwner) {}
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  // The class name a stored definition uses for this component.
  virtual std::string_view ClassName() const = 0;

  const std::string& Name() const noexcept { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  TComponent* Owner() const noexcept { return owner_; }

  // Takes ownership; owned components are freed last-inserted first.
  TComponent& InsertComponent(std::unique_ptr<TComponent> component);
  std::size_t ComponentCount() const noexcept { return components_.size(); }
  TComponent& Components(std::size_t index) const { return *components_.at(index); }

  // The names a stored definition may set on this component (properties, events) and, on the
  // root of a definition, the fields and methods it may bind.
  virtual void Publish(Published& names);
  // Called once the whole definition has been applied, owned components first.
  virtual void Loaded() {}
  // Creates what the windowing system holds for this component and its owned components.
  virtual void Attach(const AttachContext& context);
  // Cuts this component and all it owns off from their native windows and drops the event
  // bindings that point into others, so that nothing can call into a tree being torn down.
  // Runs before anything of the tree is freed; an override calls the base last.
  virtual void Detach() noexcept;

 protected:
  // Detaches the owned components, then frees them last inserted first. An owner whose own
  // members serve its components calls this first thing in its destructor.
  void DestroyComponents() noexcept;

 private:
  TComponent* owner_;
  std::string name_;
  std::vector<std::unique_ptr<TComponent>> components_;
};
