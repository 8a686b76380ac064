// Components and their ownership tree.
#include "Component.h"

#include <stdexcept>

TComponent::~TComponent() { DestroyComponents(); }

void TComponent::DestroyComponents() noexcept
{
  // Last created first: a component may rely on those made before it.
  while (!components_.empty())
    components_.pop_back();
}

TComponent& TComponent::InsertComponent(std::unique_ptr<TComponent> component)
{
  if (!component || component->owner_ != this)
    throw std::invalid_argument("a component can only be inserted into its own owner");
  components_.push_back(std::move(component));
  return *components_.back();
}

void TComponent::Publish(Published&) {}

void TComponent::Attach(WindowSystem& windows)
{
  for (auto& component : components_)
    component->Attach(windows);
}
