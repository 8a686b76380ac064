// Reads files of the source tree that tests check, such as the main window's stored definition.
#pragma once
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

inline constexpr const char* Form1DefinitionFile = NOTIFIER_FORM_FILE;

inline std::string ReadSourceFile(const char* path)
{
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw std::runtime_error(std::string("cannot read ") + path);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}
