// Win32 failures at the framework's edge, as exceptions naming the failing function.
#pragma once
#include "Error.h"

class Win32Error : public Error {
 public:
  Win32Error(const char* function, unsigned long code);
  unsigned long Code() const noexcept { return code_; }

 private:
  unsigned long code_;
};

// Throws a Win32Error for `function` with the thread's last error.
[[noreturn]] void ThrowLastError(const char* function);
