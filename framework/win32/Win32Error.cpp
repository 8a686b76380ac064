// Win32 failures at the framework's edge.
#include "Win32Error.h"

#include <windows.h>

#include <string>

#include "Text.h"
#include "UniqueHandle.h"

namespace {

std::string Describe(const char* function, unsigned long code)
{
  // A call that sets no error of its own says only that it failed.
  if (code == ERROR_SUCCESS)
    return std::string(function) + " failed.";
  std::string text = std::string(function) + " failed with error " + std::to_string(code);
  // The wide text, so that a localised system's accented message arrives whole.
  UniqueLocal<wchar_t> message;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(message.Receive()), 0, nullptr);
  if (length) {
    std::u16string_view description(reinterpret_cast<const char16_t*>(message.Get()), length);
    while (!description.empty() && (description.back() == u'\n' || description.back() == u'\r' ||
                                    description.back() == u' '))
      description.remove_suffix(1);
    text += ": " + Utf16ToUtf8(description);
  }
  return text;
}

}  // namespace

Win32Error::Win32Error(const char* function, unsigned long code)
    : Error(Describe(function, code)), code_(code)
{
}

void ThrowLastError(const char* function) { throw Win32Error(function, GetLastError()); }
