// The application title, derived from the executable's path when the program sets none.
#pragma once
#include <functional>
#include <string>
#include <string_view>

// Keeps the file name after the last backslash, cuts it at its first '.', keeps the first
// character and lower-cases the rest with `lower` (the system's own case mapping).
std::u16string TitleFromModulePath(std::u16string_view path,
                                   const std::function<std::u16string(std::u16string_view)>& lower);
