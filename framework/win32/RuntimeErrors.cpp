// The C++ runtime's throw helpers for the containers' and strings' failures, answered here: the
// build binds the runtime's own names to these functions (cmake/WindowsProgram.cmake). The
// runtime's own helpers throw the standard exception classes, which, linked statically, bring the
// old reference-counted string and its instantiations along. Each failure still becomes an
// exception whose message says what failed, the same text the runtime's own would carry.
#include <cstdarg>
#include <cstddef>
#include <new>
#include <string>

#include "Error.h"

extern "C" {

[[noreturn]] void RuntimeThrowLengthError(const char* message) { throw Error(message); }

[[noreturn]] void RuntimeThrowLogicError(const char* message) { throw Error(message); }

// The runtime's formats use only %s, %zu and %%.
[[noreturn]] void RuntimeThrowOutOfRangeFormat(const char* format, ...)
{
  std::string message;
  std::va_list arguments;
  va_start(arguments, format);
  for (const char* c = format; *c; ++c) {
    if (c[0] == '%' && c[1] == 's') {
      message += va_arg(arguments, const char*);
      c += 1;
    } else if (c[0] == '%' && c[1] == 'z' && c[2] == 'u') {
      message += std::to_string(va_arg(arguments, std::size_t));
      c += 2;
    } else if (c[0] == '%' && c[1] == '%') {
      message += '%';
      c += 1;
    } else {
      message += *c;
    }
  }
  va_end(arguments);
  throw Error(message);
}

// The allocation failures keep their standard types, which the runtime defines apart from the rest.
[[noreturn]] void RuntimeThrowBadAlloc() { throw std::bad_alloc(); }

[[noreturn]] void RuntimeThrowBadArrayNewLength() { throw std::bad_array_new_length(); }

}  // extern "C"
