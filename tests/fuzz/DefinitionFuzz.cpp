// Fuzz target: any text handed to the definition reader, and then to the loader onto the main
// window and onto a plain form, gives a definition or a DefinitionError placed inside the text.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

#include "Classes.h"
#include "Definition.h"
#include "Forms.h"
#include "Loader.h"
#include "Unit1.h"

namespace {

// A form with nothing of its own: no fields to create components into, no methods to bind.
class TPlainForm : public TForm {
 public:
  using TForm::TForm;
  std::string_view ClassName() const override { return "TForm"; }
};

[[noreturn]] void Fault(const char* stage, const char* what)
{
  std::fprintf(stderr, "%s: %s\n", stage, what);
  std::abort();
}

// Lines count from 1; a column may stand one past the last character of its line, where a
// missing token is reported.
void CheckPlace(std::string_view text, const DefinitionError& error, const char* stage)
{
  const SourcePosition at = error.Where();
  if (at.Line < 1 || at.Column < 1)
    Fault(stage, error.what());
  int line = 1;
  std::size_t begin = 0;
  while (line < at.Line) {
    const std::size_t end = text.find('\n', begin);
    if (end == std::string_view::npos)
      Fault(stage, error.what());
    begin = end + 1;
    ++line;
  }
  const std::string_view rest = text.substr(begin);
  const std::string_view content = rest.substr(0, rest.find('\n'));
  int characters = 0;
  for (const char c : content)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
      ++characters;
  if (at.Column > characters + 1)
    Fault(stage, error.what());
}

template <class Form>
void Load(std::string_view text, const ObjectDefinition& definition, const char* stage)
{
  try {
    Form form(nullptr);
    LoadComponent(form, definition, FrameworkClasses());
  } catch (const DefinitionError& error) {
    CheckPlace(text, error, stage);
  } catch (const std::exception& error) {
    Fault(stage, error.what());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ObjectDefinition definition;
  try {
    definition = ReadDefinition(text);
  } catch (const DefinitionError& error) {
    CheckPlace(text, error, "read");
    return 0;
  } catch (const std::exception& error) {
    Fault("read", error.what());
  }
  Load<TForm1>(text, definition, "load onto TForm1");
  Load<TPlainForm>(text, definition, "load onto a plain form");
  return 0;
}
