// Reading the executable's path against a stand-in for the system's call: a path shorter than
// the buffer, one exactly as long (cut, or on Windows XP not even ended), longer ones, and a
// failure that names the call and its error.
#include <windows.h>

#include <string>

#include "Check.h"
#include "Win32Error.h"
#include "Win32WindowSystem.h"

namespace {

// The path the stand-in holds; an empty one makes it fail.
std::wstring held;
DWORD calls = 0;

// As Windows Vista and later answer: a path that does not fit is cut to the buffer, ended, and
// its length given as the buffer's.
DWORD WINAPI StandIn(HMODULE, LPWSTR buffer, DWORD size) noexcept
{
  ++calls;
  if (held.empty()) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  if (held.size() < size) {
    lstrcpynW(buffer, held.c_str(), static_cast<int>(size));
    return static_cast<DWORD>(held.size());
  }
  lstrcpynW(buffer, held.c_str(), static_cast<int>(size));
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

std::wstring PathOf(std::size_t length)
{
  std::wstring path = L"C:\\";
  while (path.size() + 13 < length)
    path += L'd';
  path += L"\\Notifier.exe";
  path.resize(length, L'x');
  return path;
}

}  // namespace

int wmain()
{
  const struct {
    const char* Name;
    std::size_t Length;
  } cases[] = {
      {"shorter than the buffer", MAX_PATH - 1},
      {"exactly as long as the buffer", MAX_PATH},
      {"one longer than the buffer", MAX_PATH + 1},
      {"twice as long as the buffer, exactly", std::size_t{2} * MAX_PATH},
      {"several times as long", std::size_t{5} * MAX_PATH + 7},
  };
  for (const auto& c : cases) {
    held = PathOf(c.Length);
    const std::u16string path = ReadModulePath(StandIn);
    Check(path.size() == held.size() &&
              path == std::u16string(reinterpret_cast<const char16_t*>(held.c_str())),
          std::string(c.Name) + ": the whole path, not " +
              std::to_string(std::u16string(path.c_str()).size()) + " of its " +
              std::to_string(held.size()) + " characters");
  }

  held.clear();
  calls = 0;
  std::string said;
  try {
    ReadModulePath(StandIn);
  } catch (const Win32Error& error) {
    said = error.what();
  }
  Check(said.rfind("GetModuleFileNameW failed with error 8", 0) == 0,
        "a failure names the call and its error: \"" + said + "\"");
  Check(calls == 1, "a failed call is not made again");
  std::puts("the module path is read whole at every length");
  return 0;
}
