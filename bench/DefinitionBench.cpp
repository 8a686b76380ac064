// How long the main window's stored definition takes to read and apply: the part of start-up
// that is the framework's own work rather than the window system's.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>

#include "Classes.h"
#include "Definition.h"
#include "Loader.h"
#include "Unit1.h"

namespace {

std::string Form1Definition()
{
  std::ifstream file(NOTIFIER_FORM1_DEFINITION, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void ReadForm1(benchmark::State& state)
{
  const std::string text = Form1Definition();
  // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): the library's loop, `_` is never read
  for (auto _ : state)
    benchmark::DoNotOptimize(ReadDefinition(text));
}
BENCHMARK(ReadForm1);

void ReadAndLoadForm1(benchmark::State& state)
{
  const std::string text = Form1Definition();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores): as above
    TForm1 form(nullptr);
    LoadComponent(form, ReadDefinition(text), FrameworkClasses());
    benchmark::DoNotOptimize(form.TrayIcon1);
  }
}
BENCHMARK(ReadAndLoadForm1);

}  // namespace
