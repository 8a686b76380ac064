// The entry of a copy of the program whose system calls can be made to fail, one at a time, at a
// chosen point of a run: before the runtime starts, every import named in injection::Functions
// is pointed at a small thunk that asks Decide whether this call fails. Only the calls made
// while the program's own entry runs count: the C runtime's start-up and exit are left alone.
#include <windows.h>

#include <cerrno>
#include <cstddef>

#include "Injection.h"
#include "RedirectImport.h"

extern "C" int WinMainCRTStartup();
extern "C" void* __emutls_get_address(void*);
extern "C" int ___w64_mingwthr_add_key_dtor(DWORD, void (*)(void*));
extern "C" int WINAPI __real_wWinMain(HINSTANCE, HINSTANCE, PWSTR, int);

namespace {

using namespace injection;

// One redirected import: the real function first, as the common stub reads it at offset 0.
struct Hook {
  void* Real;
  ULONG_PTR Failure;
  LONG Function;
};

// The nonvolatile registers at the thunk's entry, for unwinding to the callers, and the stack
// pointer there, whose top is the return address.
struct Registers {
  DWORD64 Rbx, Rbp, Rsi, Rdi, R12, R13, R14, R15, Rsp;
};

Hook hooks[FunctionCount];
Shared* shared = nullptr;
BYTE* imageBase = nullptr;
DWORD imageSize = 0;
bool inMain = false;
DWORD64 stackTop = 0;  // the entry's frame

// How many calls each callback's point has had in its step, to tell them apart.
struct Occurrences {
  LONG Phase;
  LONG Function;
  ULONG Site;
  LONG Count;
};
Occurrences occurrences[1024];
int occurrenceCount = 0;

LONG Occurrence(const Point& point)
{
  for (int i = 0; i < occurrenceCount; ++i) {
    Occurrences& seen = occurrences[i];
    if (seen.Phase == point.Phase && seen.Function == point.Function && seen.Site == point.Site)
      return ++seen.Count;
  }
  if (occurrenceCount == 1024)
    return MaxOccurrences + 1;
  occurrences[occurrenceCount++] = {point.Phase, point.Function, point.Site, 1};
  return 1;
}

bool InImage(DWORD64 address)
{
  return address >= reinterpret_cast<DWORD64>(imageBase) &&
         address < reinterpret_cast<DWORD64>(imageBase) + imageSize;
}

// The callers inside the executable, innermost first, found with the modules' unwind data: the
// system's frames between them are passed over, so that a window procedure's call is told apart
// by the creation or the call that sent its message.
Point Here(LONG function, const Registers& registers)
{
  Point point;
  point.Phase = shared->Phase;
  point.Function = function;
  CONTEXT context{};
  context.Rip = *reinterpret_cast<DWORD64*>(registers.Rsp);
  context.Rsp = registers.Rsp + 8;
  context.Rbx = registers.Rbx;
  context.Rbp = registers.Rbp;
  context.Rsi = registers.Rsi;
  context.Rdi = registers.Rdi;
  context.R12 = registers.R12;
  context.R13 = registers.R13;
  context.R14 = registers.R14;
  context.R15 = registers.R15;
  ULONG hash = 2166136261u;
  int found = 0;
  // Every caller's frame lies between this call's and the entry's.
  const auto onStack = [&registers](DWORD64 address) {
    return address >= registers.Rsp && address < stackTop;
  };
  for (int step = 0; step < 64 && found < MaxFrames && context.Rip && onStack(context.Rsp);
       ++step) {
    DWORD64 base = 0;
    PRUNTIME_FUNCTION entry = RtlLookupFunctionEntry(context.Rip, &base, nullptr);
    if (InImage(context.Rip)) {
      point.Frames[found] = static_cast<ULONG>(context.Rip - reinterpret_cast<DWORD64>(imageBase));
      hash = (hash ^ point.Frames[found]) * 16777619u;
      ++found;
    } else if (!entry) {
      break;  // a frame outside any module's unwind data: nothing beyond it can be read
    }
    if (entry) {
      const DWORD64 begins = base + entry->BeginAddress;
      if (begins == reinterpret_cast<DWORD64>(&__emutls_get_address) ||
          begins == reinterpret_cast<DWORD64>(&___w64_mingwthr_add_key_dtor))
        point.Runtime = 1;
    }
    if (!entry) {  // a leaf: its return address is on top
      context.Rip = *reinterpret_cast<DWORD64*>(context.Rsp);
      context.Rsp += 8;
      continue;
    }
    void* handlerData = nullptr;
    DWORD64 frame = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, base, context.Rip, entry, &context, &handlerData, &frame,
                     nullptr);
  }
  point.Site = hash;
  if (found < MaxFrames) {
    point.Occurrence = Occurrence(point);
    point.Site = hash ^ (static_cast<ULONG>(point.Occurrence) * 2654435761u);
  }
  return point;
}

void Fail(const Function& function)
{
  if (function.Errno)
    errno = ENOMEM;
  else if (function.Error)
    SetLastError(function.Error);
}

}  // namespace

// Called by the common stub with the hook of the import called; nonzero fails the call.
extern "C" int Decide(Hook* hook, const Registers* registers)
{
  if (!inMain || !shared)
    return 0;
  const Function& function = Functions[hook->Function];
  if (shared->Listing) {
    const Point point = Here(hook->Function, *registers);
    if (point.Occurrence > MaxOccurrences)
      return 0;
    for (LONG i = 0; i < shared->Count; ++i)
      if (shared->Points[i] == point)
        return 0;
    if (shared->Count < MaxPoints)
      shared->Points[shared->Count++] = point;
    return 0;
  }
  if (!shared->FirstFailed) {
    if (hook->Function != shared->First.Function || shared->Phase != shared->First.Phase ||
        !(Here(hook->Function, *registers) == shared->First))
      return 0;
    shared->FirstFailed = 1;
    Fail(function);
    return 1;
  }
  if (!shared->SecondFailed && hook->Function == shared->Second) {
    shared->SecondFailed = 1;
    Fail(function);
    return 1;
  }
  return 0;
}

// Saves the argument registers, asks Decide, and then either jumps on to the real function with
// the arguments as they came, or returns the failure value. r11 holds the hook.
asm(R"(
    .text
    .globl InjectionStub
InjectionStub:
    push %rcx
    push %rdx
    push %r8
    push %r9
    sub $0xB8, %rsp
    mov %rbx, 0x20(%rsp)
    mov %rbp, 0x28(%rsp)
    mov %rsi, 0x30(%rsp)
    mov %rdi, 0x38(%rsp)
    mov %r12, 0x40(%rsp)
    mov %r13, 0x48(%rsp)
    mov %r14, 0x50(%rsp)
    mov %r15, 0x58(%rsp)
    lea 0xD8(%rsp), %rax
    mov %rax, 0x60(%rsp)
    movups %xmm0, 0x68(%rsp)
    movups %xmm1, 0x78(%rsp)
    movups %xmm2, 0x88(%rsp)
    movups %xmm3, 0x98(%rsp)
    mov %r11, 0xA8(%rsp)
    mov %r11, %rcx
    lea 0x20(%rsp), %rdx
    call Decide
    movups 0x68(%rsp), %xmm0
    movups 0x78(%rsp), %xmm1
    movups 0x88(%rsp), %xmm2
    movups 0x98(%rsp), %xmm3
    mov 0xA8(%rsp), %r11
    add $0xB8, %rsp
    pop %r9
    pop %r8
    pop %rdx
    pop %rcx
    test %eax, %eax
    jnz 1f
    jmp *(%r11)
1:
    mov 8(%r11), %rax
    ret
)");

extern "C" void InjectionStub();

namespace {

constexpr std::size_t ThunkSize = 24;

// mov r11, hook; jmp [rip]; the stub's address.
void MakeThunk(BYTE* at, Hook* hook)
{
  const auto hookAddress = reinterpret_cast<ULONG_PTR>(hook);
  const auto stub = reinterpret_cast<ULONG_PTR>(&InjectionStub);
  BYTE code[ThunkSize] = {0x49, 0xBB, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0x25, 0, 0, 0, 0};
  CopyMemory(code + 2, &hookAddress, 8);
  CopyMemory(code + 16, &stub, 8);
  CopyMemory(at, code, sizeof code);
}

// Points every import named in Functions at its thunk; false when one is not found.
bool Redirect()
{
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(imageBase);
  const auto* headers = reinterpret_cast<const IMAGE_NT_HEADERS*>(imageBase + dos->e_lfanew);
  imageSize = headers->OptionalHeader.SizeOfImage;
  auto* code = static_cast<BYTE*>(VirtualAlloc(nullptr, ThunkSize * std::size_t{FunctionCount},
                                               MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE));
  if (!code)
    return false;
  LONG found = 0;
  ForEachImport([&](const char* name, ULONG_PTR& slot) {
    for (LONG f = 0; f < FunctionCount; ++f) {
      if (lstrcmpA(name, Functions[f].Name) != 0 || hooks[f].Real)
        continue;
      hooks[f] = {reinterpret_cast<void*>(slot), Functions[f].Failure, f};
      BYTE* thunk = code + ThunkSize * static_cast<std::size_t>(f);
      MakeThunk(thunk, &hooks[f]);
      slot = reinterpret_cast<ULONG_PTR>(thunk);
      ++found;
    }
  });
  return found == FunctionCount;
}

}  // namespace

// Marks the program's own run: the runtime calls this in place of the program's entry.
extern "C" int WINAPI __wrap_wWinMain(HINSTANCE instance, HINSTANCE previous, PWSTR command,
                                      int show)
{
  inMain = true;
  const int status = __real_wWinMain(instance, previous, command, show);
  inMain = false;
  return status;
}

extern "C" int InjectEntry()
{
  imageBase = reinterpret_cast<BYTE*>(GetModuleHandleW(nullptr));
  stackTop = reinterpret_cast<DWORD64>(__builtin_frame_address(0));
  wchar_t name[128] = {};
  const DWORD length = GetEnvironmentVariableW(Variable, name, 128);
  if (length > 0 && length < 128) {
    HANDLE mapping = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name);
    if (mapping)
      shared = static_cast<Shared*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  }
  // Without its record, or without every redirection, a run would pass for a test that it is not.
  if (!shared || !Redirect()) {
    MessageBoxW(nullptr, L"cannot find the injection record or redirect the imports",
                L"InjectEntry", MB_OK | MB_ICONERROR);
    ExitProcess(2);
  }
  shared->Ready = 1;
  return WinMainCRTStartup();
}
