// Checks the main window's stored definition at build time, with the reader and loader the
// program itself uses: `defcheck FILE` prints FILE:LINE:COLUMN: message and fails on any fault.
#include <fstream>
#include <iostream>
#include <sstream>

#include "Classes.h"
#include "Definition.h"
#include "Loader.h"
#include "Unit1.h"

int main(int argc, char** argv)
{
  if (argc != 2) {
    std::cerr << "usage: defcheck DEFINITION\n";
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::cerr << argv[1] << ": cannot be read\n";
    return 1;
  }
  std::ostringstream text;
  text << file.rdbuf();
  try {
    TForm1 form(nullptr);
    LoadComponent(form, ReadDefinition(text.str()), FrameworkClasses());
  } catch (const DefinitionError& error) {
    std::cerr << argv[1] << ":" << error.what() << "\n";
    return 1;
  }
  return 0;
}
