// Start-up time and memory of the program on the Wine desktop that bench/run.sh starts:
//   program_bench PROGRAM.exe [RUNS [TOGGLES]]
// Prints its figures as tables and judges none of them.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>
#include <winternl.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "probe.h"

namespace {

using probe::Clock;
using probe::Millis;
using namespace std::chrono_literals;

constexpr Millis Deadline = 20s;

double MillisBetween(Clock::time_point from, Clock::time_point to)
{
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// Waits while serving this thread's messages: the program's tray requests go through the spy here.
void Pause(Millis time)
{
  probe::WaitUntil([] { return false; }, time);
}

// Calls `poll` about every millisecond until it returns true, serving this thread's messages
// meanwhile: the program's tray requests wait for the spy, which answers them here.
void PollFinely(const std::function<bool()>& poll, const std::string& what)
{
  const auto deadline = Clock::now() + Deadline;
  for (;;) {
    probe::PumpMessages();
    if (poll())
      return;
    if (Clock::now() >= deadline)
      probe::Fail("timed out waiting for " + what);
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
  }
}

// Wine sends no event when a window shows, but one when it is created: the form is known as soon
// as it exists, and only its visibility needs polling then.
class FormWatch {
 public:
  FormWatch()
      : hook_(SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr, &FormWatch::Created, 0, 0,
                              WINEVENT_OUTOFCONTEXT))
  {
    probe::Require(hook_ != nullptr, "cannot watch window creation (SetWinEventHook)");
    Active() = this;
  }
  ~FormWatch()
  {
    UnhookWinEvent(hook_);
    Active() = nullptr;
  }
  FormWatch(const FormWatch&) = delete;
  FormWatch& operator=(const FormWatch&) = delete;

  void Follow(DWORD pid)
  {
    pid_ = pid;
    form_ = nullptr;
  }
  HWND Form() const { return form_; }

 private:
  static FormWatch*& Active()
  {
    static FormWatch* active = nullptr;
    return active;
  }
  static void CALLBACK Created(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD, DWORD) noexcept
  {
    FormWatch* self = Active();
    if (self == nullptr || object != OBJID_WINDOW || self->form_ != nullptr)
      return;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    wchar_t text[16] = {};
    GetWindowTextW(window, text, 16);
    if (pid == self->pid_ && lstrcmpW(text, L"Form1") == 0)
      self->form_ = window;
  }

  HWINEVENTHOOK hook_ = nullptr;
  DWORD pid_ = 0;
  HWND form_ = nullptr;
};

struct Bench {
  std::wstring Exe;
  probe::TraySpy Spy;
  FormWatch Watch;
};

// One copy of the program from CreateProcessW until its tray icon is registered and its form shows.
class Started {
 public:
  explicit Started(Bench& bench) : bench_(bench), firstRequest_(Before(bench)), process_(bench.Exe, {})
  {
    bench_.Watch.Follow(process_.Pid());
    PollFinely(
        [&] {
          if (!added_)
            added_ = FindAdd();
          const HWND form = bench_.Watch.Form();
          if (!visibleAt_ && form != nullptr && IsWindowVisible(form))
            visibleAt_ = Clock::now();
          probe::Require(process_.Running(), "the program ended during start-up");
          return added_ && visibleAt_;
        },
        "the program's tray icon and its visible form \"Form1\"");
  }

  Clock::time_point StartedAt() const { return started_; }
  Clock::time_point IconAt() const { return added_->Answered; }
  Clock::time_point VisibleAt() const { return *visibleAt_; }
  HWND Form() const { return bench_.Watch.Form(); }
  DWORD Pid() const { return process_.Pid(); }
  HANDLE Handle() const { return process_.Handle(); }
  const probe::TraySpy::Request& Icon() const { return *added_; }

  // Posts WM_CLOSE to the form; returns how long the program took to end.
  double Close()
  {
    bench_.Spy.EnsureFirst();
    const auto closing = Clock::now();
    probe::Require(PostMessageW(Form(), WM_CLOSE, 0, 0) != FALSE, "cannot post WM_CLOSE to the form");
    HANDLE process = process_.Handle();
    const auto deadline = closing + Deadline;
    for (;;) {
      const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
      const DWORD woke = MsgWaitForMultipleObjects(1, &process, FALSE, static_cast<DWORD>(std::max<long long>(left, 0)),
                                                   QS_ALLINPUT);
      if (woke == WAIT_OBJECT_0)
        break;
      probe::Require(woke == WAIT_OBJECT_0 + 1, "the program did not end within " +
                                                     std::to_string(Deadline.count()) + " ms of WM_CLOSE");
      probe::PumpMessages();
    }
    const double took = MillisBetween(closing, Clock::now());
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    probe::Require(status == 0, "the program ended with status " + std::to_string(status) + " after WM_CLOSE");
    return took;
  }

 private:
  // The spy goes in front first, so that it sees the icon added; the clock starts last.
  size_t Before(Bench& bench)
  {
    bench.Spy.EnsureFirst();
    const size_t requests = bench.Spy.Requests().size();
    started_ = Clock::now();
    return requests;
  }
  std::optional<probe::TraySpy::Request> FindAdd() const
  {
    const auto& requests = bench_.Spy.Requests();
    for (size_t i = firstRequest_; i < requests.size(); ++i) {
      DWORD sender = 0;
      GetWindowThreadProcessId(requests[i].Window, &sender);
      if (requests[i].Message == NIM_ADD && sender == process_.Pid())
        return requests[i];
    }
    return std::nullopt;
  }

  Bench& bench_;
  Clock::time_point started_{};
  size_t firstRequest_;
  probe::Process process_;
  std::optional<probe::TraySpy::Request> added_;
  std::optional<Clock::time_point> visibleAt_;
};

// ---- figures --------------------------------------------------------------------------------

struct Spread {
  double Median = 0;
  double Min = 0;
  double Max = 0;
};

Spread SpreadOf(std::vector<double> values)
{
  probe::Require(!values.empty(), "no values to summarise");
  std::sort(values.begin(), values.end());
  const size_t middle = values.size() / 2;
  const double median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  return {median, values.front(), values.back()};
}

void PrintSpread(const char* what, const std::vector<double>& values)
{
  const Spread spread = SpreadOf(values);
  std::printf("  %-44s %9.1f %9.1f %9.1f\n", what, spread.Median, spread.Min, spread.Max);
}

std::optional<DWORD> GuiResources(HANDLE process, DWORD kind)
{
  SetLastError(ERROR_SUCCESS);
  const DWORD count = GetGuiResources(process, kind);
  if (count == 0 && GetLastError() != ERROR_SUCCESS)
    return std::nullopt;
  return count;
}

// Wine's GDI keeps each process's objects in a handle table the process's PEB points to; its
// GetGuiResources is not implemented, so the table is where the GDI objects can be counted.
class GdiTable {
 public:
  GdiTable() { usable_ = CheckOnThisProcess(); }
  bool Usable() const { return usable_; }
  std::optional<size_t> Count(HANDLE process) const
  {
    if (!usable_)
      return std::nullopt;
    return Entries(process);
  }

 private:
  struct Entry {
    std::uint64_t Object;
    std::uint32_t Owner;
    std::uint16_t Unique;
    std::uint8_t Type;
    std::uint8_t Flags;
    std::uint64_t UserPointer;
  };
  static_assert(sizeof(Entry) == 24);
  static constexpr size_t Capacity = 0x10000;
  static constexpr size_t PebTableOffset = 0xF8;  // PEB.GdiSharedHandleTable, 64-bit

  static std::optional<size_t> Entries(HANDLE process)
  {
    PROCESS_BASIC_INFORMATION basic{};
    ULONG length = 0;
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic, &length) != 0)
      return std::nullopt;
    std::uint64_t table = 0;
    const auto* peb = reinterpret_cast<const char*>(basic.PebBaseAddress);
    if (!ReadProcessMemory(process, peb + PebTableOffset, &table, sizeof table, nullptr) || table == 0)
      return std::nullopt;
    std::vector<Entry> entries(Capacity);
    if (!ReadProcessMemory(process, reinterpret_cast<const void*>(table), entries.data(), entries.size() * sizeof(Entry),
                           nullptr))
      return std::nullopt;
    return static_cast<size_t>(
        std::count_if(entries.begin(), entries.end(), [](const Entry& entry) { return entry.Type != 0; }));
  }

  // The layout is Wine's own: it counts only if a few brushes made here show up in it and go again.
  static bool CheckOnThisProcess()
  {
    // Where GetGuiResources counts, the table is not needed; on Windows it is the whole session's.
    if (GuiResources(GetCurrentProcess(), GR_GDIOBJECTS))
      return false;
    constexpr size_t Made = 16;
    const auto before = Entries(GetCurrentProcess());
    std::vector<HBRUSH> brushes;
    for (size_t i = 0; i < Made; ++i)
      brushes.push_back(CreateSolidBrush(RGB(static_cast<BYTE>(i), 1, 2)));
    const auto during = Entries(GetCurrentProcess());
    for (HBRUSH brush : brushes)
      DeleteObject(brush);
    const auto after = Entries(GetCurrentProcess());
    return before && during && after && *during == *before + Made && *after == *before;
  }

  bool usable_ = false;
};

size_t WindowsOf(DWORD pid)
{
  size_t count = 0;
  for (HWND window : probe::TopLevelWindows(pid)) {
    ++count;
    EnumChildWindows(
        window,
        [](HWND, LPARAM counter) -> BOOL {
          ++*reinterpret_cast<size_t*>(counter);
          return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
  }
  return count;
}

struct Usage {
  SIZE_T WorkingSet = 0;
  SIZE_T PrivateBytes = 0;
  std::optional<DWORD> UserObjects;
  std::optional<DWORD> GdiObjects;
  size_t Windows = 0;
  std::optional<size_t> GdiTableObjects;
  bool operator==(const Usage&) const = default;
};

Usage UsageOf(HANDLE process, DWORD pid, const GdiTable& table)
{
  PROCESS_MEMORY_COUNTERS_EX counters{};
  counters.cb = sizeof counters;
  probe::Require(GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters),
                 "GetProcessMemoryInfo failed (error " + std::to_string(GetLastError()) + ")");
  Usage usage;
  usage.WorkingSet = counters.WorkingSetSize;
  // Both are the commit charge; Wine fills in only the older field.
  usage.PrivateBytes = counters.PrivateUsage != 0 ? counters.PrivateUsage : counters.PagefileUsage;
  usage.UserObjects = GuiResources(process, GR_USEROBJECTS);
  usage.GdiObjects = GuiResources(process, GR_GDIOBJECTS);
  usage.Windows = WindowsOf(pid);
  usage.GdiTableObjects = table.Count(process);
  return usage;
}

// Reads the usage until two readings a quarter second apart agree, for at most five seconds.
Usage SettledUsage(HANDLE process, DWORD pid, const GdiTable& table)
{
  Usage last = UsageOf(process, pid, table);
  const auto until = Clock::now() + Millis{5000};
  while (Clock::now() < until) {
    Pause(250ms);
    const Usage now = UsageOf(process, pid, table);
    if (now == last)
      break;
    last = now;
  }
  return last;
}

std::string Figure(std::optional<long long> value, bool signedChange = false)
{
  if (!value)
    return "n/a";
  char text[32];
  std::snprintf(text, sizeof text, signedChange && *value > 0 ? "+%lld" : "%lld", *value);
  return text;
}

template <typename T>
std::optional<long long> AsFigure(const std::optional<T>& value)
{
  if (!value)
    return std::nullopt;
  return static_cast<long long>(*value);
}

// Each row of the memory table, read from one usage.
struct UsageRow {
  const char* What;
  std::optional<long long> (*Read)(const Usage&);
};

constexpr UsageRow UsageRows[] = {
    {"working set (KiB)", [](const Usage& u) { return AsFigure<SIZE_T>(u.WorkingSet / 1024); }},
    {"private bytes (KiB)", [](const Usage& u) { return AsFigure<SIZE_T>(u.PrivateBytes / 1024); }},
    {"USER objects (GetGuiResources)", [](const Usage& u) { return AsFigure(u.UserObjects); }},
    {"GDI objects (GetGuiResources)", [](const Usage& u) { return AsFigure(u.GdiObjects); }},
    {"windows of the process", [](const Usage& u) { return AsFigure<size_t>(u.Windows); }},
    {"GDI objects in the process's handle table", [](const Usage& u) { return AsFigure(u.GdiTableObjects); }},
};

// ---- the benchmarks -------------------------------------------------------------------------

void StartUp(Bench& bench, int runs)
{
  std::vector<double> icon, visible, exit;
  for (int run = 0; run <= runs; ++run) {
    Started program(bench);
    const double iconTook = MillisBetween(program.StartedAt(), program.IconAt());
    const double visibleTook = MillisBetween(program.StartedAt(), program.VisibleAt());
    const double exitTook = program.Close();
    Pause(200ms);
    // The first start also fills Wine's caches: it is shown but not counted.
    if (run == 0) {
      std::printf("Warm-up start, not counted: tray icon %.1f ms, \"Form1\" visible %.1f ms, exit %.1f ms\n\n", iconTook,
                  visibleTook, exitTook);
      continue;
    }
    icon.push_back(iconTook);
    visible.push_back(visibleTook);
    exit.push_back(exitTook);
  }
  std::printf("Start-up under 64-bit Wine, %d runs (ms); the icon is registered once the shell has answered "
              "its NIM_ADD\n",
              runs);
  std::printf("  %-44s %9s %9s %9s\n", "", "median", "min", "max");
  PrintSpread("CreateProcessW -> tray icon registered", icon);
  PrintSpread("CreateProcessW -> \"Form1\" visible", visible);
  PrintSpread("WM_CLOSE -> process exit", exit);
  std::printf("\n");
}

// Toggles the form through its tray icon, noting how long each click took to show or hide it.
void Toggle(const Started& program, int toggles, std::vector<double>& shows, std::vector<double>& hides)
{
  // A left click as the shell reports it to the icon's window: button down, then up.
  const auto& icon = program.Icon();
  for (int toggle = 0; toggle < toggles; ++toggle) {
    const bool wasVisible = IsWindowVisible(program.Form()) != FALSE;
    const auto clicked = Clock::now();
    PostMessageW(icon.Window, icon.CallbackMessage, icon.Id, WM_LBUTTONDOWN);
    PostMessageW(icon.Window, icon.CallbackMessage, icon.Id, WM_LBUTTONUP);
    PollFinely([&] { return (IsWindowVisible(program.Form()) != FALSE) != wasVisible; },
               "a tray click to " + std::string(wasVisible ? "hide" : "show") + " the form");
    (wasVisible ? hides : shows).push_back(MillisBetween(clicked, Clock::now()));
  }
}

void Memory(Bench& bench, int toggles)
{
  const GdiTable table;
  Started program(bench);
  const auto usage = [&] { return SettledUsage(program.Handle(), program.Pid(), table); };
  std::vector<double> shows, hides;
  const Usage settled = usage();
  // What the first hide and show make once is apart from what every later toggle would leak.
  Toggle(program, 2, shows, hides);
  const Usage firstCycle = usage();
  Toggle(program, toggles - 2, shows, hides);
  const Usage after = usage();
  program.Close();

  std::printf("Tray clicks posted to the icon's window as the shell does, %d toggles (ms)\n", toggles);
  std::printf("  %-44s %9s %9s %9s\n", "", "median", "min", "max");
  PrintSpread(("click -> form hidden (" + std::to_string(hides.size()) + ")").c_str(), hides);
  PrintSpread(("click -> form shown (" + std::to_string(shows.size()) + ")").c_str(), shows);
  std::printf("\n");

  std::printf("Memory of a running program: settled after start-up, after the first hide and show, after all %d "
              "toggles\n",
              toggles);
  const std::string afterAll = "after " + std::to_string(toggles);
  const std::string changeSince = "change 2->" + std::to_string(toggles);
  std::printf("  %-44s %10s %10s %10s %13s\n", "", "start-up", "after 2", afterAll.c_str(), changeSince.c_str());
  for (const auto& row : UsageRows) {
    const auto first = row.Read(firstCycle);
    const auto last = row.Read(after);
    const auto change = first && last ? std::optional<long long>(*last - *first) : std::nullopt;
    std::printf("  %-44s %10s %10s %10s %13s\n", row.What, Figure(row.Read(settled)).c_str(), Figure(first).c_str(),
                Figure(last).c_str(), Figure(change, true).c_str());
  }
  if (!settled.UserObjects || !settled.GdiObjects)
    std::printf("  n/a: GetGuiResources is not implemented here (Wine); the windows and the handle table stand in.\n");
  if (!table.Usable())
    std::printf("  n/a: this Wine's GDI handle table has another layout than the one the count reads.\n");
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
  if (argc < 2 || argc > 4) {
    std::fprintf(stderr, "usage: program_bench PROGRAM.exe [RUNS [TOGGLES]]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::stoi(argv[2]) : 20;
  const int toggles = argc > 3 ? std::stoi(argv[3]) : 100;
  if (runs < 1 || toggles < 2 || toggles % 2 != 0) {
    std::fprintf(stderr, "RUNS must be at least 1, TOGGLES even and at least 2\n");
    return 2;
  }
  try {
    Bench bench{probe::WindowsPath(probe::Narrow(argv[1])), {}, {}};
    std::printf("Program: %s\n\n", probe::Narrow(bench.Exe).c_str());
    StartUp(bench, runs);
    Memory(bench, toggles);
  } catch (const std::exception& failure) {
    std::fflush(stdout);
    std::fprintf(stderr, "program_bench: %s\n", failure.what());
    return 1;
  }
  return 0;
}
