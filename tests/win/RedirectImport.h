// Points the executable's imports at functions of a test's, so that a test can make a system
// call fail where the framework makes it.
#pragma once
#include <windows.h>

// Calls `visit(name, slot)` for each import of the executable by name, with the slot its calls
// go through; the slot is writable during the call.
template <typename Visit>
void ForEachImport(Visit visit)
{
  auto* base = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& imports =
      headers->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (auto* module =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress);
       module->Name; ++module) {
    const auto* names =
        reinterpret_cast<const IMAGE_THUNK_DATA*>(base + module->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + module->FirstThunk);
    for (; names->u1.AddressOfData; ++names, ++slots) {
      if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
        continue;
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      DWORD protection = 0;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &protection);
      visit(reinterpret_cast<const char*>(byName->Name), slots->u1.Function);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
    }
  }
}

// Points the executable's import of `name` at `replacement`; returns what it pointed at, or null
// when the executable does not import it.
inline void* RedirectImport(const char* name, void* replacement)
{
  void* previous = nullptr;
  ForEachImport([&](const char* imported, ULONG_PTR& slot) {
    if (previous || lstrcmpA(imported, name) != 0)
      return;
    previous = reinterpret_cast<void*>(slot);
    slot = reinterpret_cast<ULONG_PTR>(replacement);
  });
  return previous;
}
