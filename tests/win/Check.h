// The smallest harness for the Windows-side framework tests: a failed check names itself and
// ends the test with status 1.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>

inline void Check(bool condition, const std::string& what)
{
  if (condition)
    return;
  std::fprintf(stderr, "FAILED: %s\n", what.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

inline std::string Narrow(const std::wstring& text)
{
  std::string out;
  for (wchar_t c : text)
    out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}
