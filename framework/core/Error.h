// The framework's one exception type; DefinitionError and Win32Error derive from it. Its message
// is the text the error box shows. It is not one of the standard library's exception classes:
// linked statically for Windows, those bring a second string type and its instantiations along.
#pragma once
#include <exception>
#include <string>

class Error : public std::exception {
 public:
  explicit Error(const std::string& message) : message_(message) {}
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};
