// The component classes a stored definition may create by name.
#pragma once
#include <span>

#include "Loader.h"

std::span<const ComponentClass> FrameworkClasses() noexcept;
