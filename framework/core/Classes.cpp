// The component classes a stored definition may create by name.
#include "Classes.h"

#include "TrayIcon.h"

namespace {

template <class T>
std::unique_ptr<TComponent> Create(TComponent& owner)
{
  return std::make_unique<T>(&owner);
}

constexpr ComponentClass classes[] = {
    {TTrayIcon::StaticClassName, &Create<TTrayIcon>},
};

}  // namespace

std::span<const ComponentClass> FrameworkClasses() noexcept { return classes; }
