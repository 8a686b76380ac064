// Components and their ownership tree.
#include "Component.h"

#include "Error.h"

TComponent::~TComponent() { DestroyComponents(); }

void TComponent::DestroyComponents() noexcept
{
  // Nothing owned may hear a message while any of its siblings is being freed.
  for (auto& component : components_)
    component->Detach();
  // Last created first: a component may rely on those made before it.
  while (!components_.empty()) {
    const std::unique_ptr<TComponent> last = std::move(components_.back());
    components_.pop_back();  // the list stays whole while `last` is freed
  }
}

TComponent& TComponent::InsertComponent(std::unique_ptr<TComponent> component)
{
  if (!component || component->owner_ != this)
    throw Error("a component can only be inserted into its own owner");
  components_.push_back(std::move(component));
  return *components_.back();
}

void TComponent::Publish(Published&) {}

void TComponent::Attach(const AttachContext& context)
{
  for (auto& component : components_)
    component->Attach(context);
}

void TComponent::Detach() noexcept
{
  for (auto& component : components_)
    component->Detach();
}
