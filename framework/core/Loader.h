// Applies a stored definition to a root component: sets its properties, creates the components
// it lists into the root's fields, binds their events to the root's methods.
#pragma once
#include <memory>
#include <span>
#include <string_view>

#include "Definition.h"

class TComponent;

struct ComponentClass {
  std::string_view Name;
  std::unique_ptr<TComponent> (*Create)(TComponent& owner);
};

// Every component created belongs to the root. On an error the components created so far stay
// with the root, which frees them with itself.
void LoadComponent(TComponent& root, const ObjectDefinition& definition,
                   std::span<const ComponentClass> classes);
