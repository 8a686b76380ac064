// Win32 failures at the framework's edge.
#include "Win32Error.h"

#include <windows.h>

#include <string>

namespace {

std::string Describe(const char* function, unsigned long code)
{
  std::string text = std::string(function) + " failed with error " + std::to_string(code);
  char* message = nullptr;
  const DWORD length = FormatMessageA(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<char*>(&message), 0, nullptr);
  if (length) {
    std::string description(message, length);
    while (!description.empty() && (description.back() == '\n' || description.back() == '\r' || description.back() == ' '))
      description.pop_back();
    text += ": " + description;
  }
  LocalFree(message);
  return text;
}

}  // namespace

Win32Error::Win32Error(const char* function, unsigned long code) : std::runtime_error(Describe(function, code)), code_(code) {}

void ThrowLastError(const char* function) { throw Win32Error(function, GetLastError()); }
