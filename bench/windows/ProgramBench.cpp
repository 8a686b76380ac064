// Notifier against its hand-written baseline on the Wine desktop that bench/run.sh starts:
//   program_bench BASELINE.exe NOTIFIER.exe [ROUNDS [TOGGLES [IDLE_SECONDS]]]   (Unix paths)
// start-up, click and close latency, idle CPU time and wake-ups, memory, loaded modules. Prints
// both side by side with the ratio, as Markdown tables; bench/goals.sh judges them.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>
#include <winternl.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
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
      : hook_(SetWinEventHook(EVENT_OBJECT_CREATE, EVENT_OBJECT_CREATE, nullptr,
                              &FormWatch::Created, 0, 0, WINEVENT_OUTOFCONTEXT))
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
  static void CALLBACK Created(HWINEVENTHOOK, DWORD, HWND window, LONG object, LONG, DWORD,
                               DWORD) noexcept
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
  probe::TraySpy Spy;
  FormWatch Watch;
};

// One copy of a program from CreateProcessW until its tray icon is registered and its form shows.
class Started {
 public:
  Started(Bench& bench, const std::wstring& exe)
      : bench_(bench), firstRequest_(Before(bench)), process_(exe, {})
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
    form_ = bench_.Watch.Form();
  }

  Clock::time_point StartedAt() const { return started_; }
  Clock::time_point IconAt() const { return added_->Answered; }
  Clock::time_point VisibleAt() const { return *visibleAt_; }
  HWND Form() const { return form_; }
  DWORD Pid() const { return process_.Pid(); }
  HANDLE Handle() const { return process_.Handle(); }
  const probe::TraySpy::Request& Icon() const { return *added_; }

  // Posts WM_CLOSE to the form; returns how long the program took to end.
  double Close()
  {
    bench_.Spy.EnsureFirst();
    const auto closing = Clock::now();
    probe::Require(PostMessageW(Form(), WM_CLOSE, 0, 0) != FALSE,
                   "cannot post WM_CLOSE to the form");
    HANDLE process = process_.Handle();
    const auto deadline = closing + Deadline;
    for (;;) {
      const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now()).count();
      const DWORD woke = MsgWaitForMultipleObjects(
          1, &process, FALSE, static_cast<DWORD>(std::max<long long>(left, 0)), QS_ALLINPUT);
      if (woke == WAIT_OBJECT_0)
        break;
      probe::Require(
          woke == WAIT_OBJECT_0 + 1,
          "the program did not end within " + std::to_string(Deadline.count()) + " ms of WM_CLOSE");
      probe::PumpMessages();
    }
    const double took = MillisBetween(closing, Clock::now());
    DWORD status = 0;
    GetExitCodeProcess(process, &status);
    probe::Require(status == 0,
                   "the program ended with status " + std::to_string(status) + " after WM_CLOSE");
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
  HWND form_ = nullptr;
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
  const double median =
      values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
  return {median, values.front(), values.back()};
}

// A table's heading and head: the figure, both programs, and Notifier over the baseline.
void PrintHeader(const std::string& title, const char* figures = "median (min-max)",
                 const char* ratio = "Notifier / baseline")
{
  std::printf("### %s\n\n", title.c_str());
  std::printf("| figure | baseline: %s | Notifier: %s | %s |\n", figures, figures, ratio);
  std::printf("|---|---|---|---|\n");
}

// One figure of both programs side by side; the ratio is Notifier's median over the baseline's.
void PrintComparison(const char* what, const std::vector<double>& baseline,
                     const std::vector<double>& notifier)
{
  const Spread b = SpreadOf(baseline);
  const Spread n = SpreadOf(notifier);
  std::printf("| %s |", what);
  for (const Spread& spread : {b, n})
    std::printf(" %.1f ms (%.1f-%.1f) |", spread.Median, spread.Min, spread.Max);
  if (b.Median != 0)
    std::printf(" %.3f |\n", n.Median / b.Median);
  else
    std::printf(" %s |\n", n.Median == 0 ? "equal" : "n/a");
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
    if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic, sizeof basic,
                                  &length) != 0)
      return std::nullopt;
    std::uint64_t table = 0;
    const auto* peb = reinterpret_cast<const char*>(basic.PebBaseAddress);
    if (!ReadProcessMemory(process, peb + PebTableOffset, &table, sizeof table, nullptr) ||
        table == 0)
      return std::nullopt;
    std::vector<Entry> entries(Capacity);
    if (!ReadProcessMemory(process, reinterpret_cast<const void*>(table), entries.data(),
                           entries.size() * sizeof(Entry), nullptr))
      return std::nullopt;
    return static_cast<size_t>(std::count_if(entries.begin(), entries.end(),
                                             [](const Entry& entry) { return entry.Type != 0; }));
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
  probe::Require(
      GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                           sizeof counters),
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
    {"GDI objects in the process's handle table",
     [](const Usage& u) { return AsFigure(u.GdiTableObjects); }},
};

// ---- the process seen from Linux -----------------------------------------------------------

// Each Windows process under Wine is one Linux process; "Z:" reaches its /proc entries.
std::string ReadUnixFile(const std::string& path)
{
  const std::wstring name = probe::WindowsPath(path);
  HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return {};
  std::string text;
  char buffer[4096];
  DWORD read = 0;
  while (ReadFile(file, buffer, sizeof buffer, &read, nullptr) && read > 0)
    text.append(buffer, read);
  CloseHandle(file);
  return text;
}

std::vector<std::string> UnixDirectory(const std::string& path)
{
  std::vector<std::string> names;
  WIN32_FIND_DATAW found{};
  HANDLE search = FindFirstFileW((probe::WindowsPath(path) + L"\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE)
    return names;
  do {
    const std::string name = probe::Narrow(found.cFileName);
    if (!name.empty() &&
        std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
      names.push_back(name);
  } while (FindNextFileW(search, &found));
  FindClose(search);
  return names;
}

// The Linux process whose command line starts with the program: its own path, as Wine sets it.
std::string UnixPidOf(const std::string& unixExe)
{
  for (const std::string& pid : UnixDirectory("/proc")) {
    const std::string line = ReadUnixFile("/proc/" + pid + "/cmdline");
    const std::string first = line.substr(0, line.find('\0'));
    if (first == unixExe || probe::Narrow(probe::WindowsPath(unixExe)) == first)
      return pid;
  }
  probe::Fail("no Linux process runs " + unixExe);
}

// CPU time (schedstat) and context switches (status) summed over the process's threads.
struct Activity {
  double CpuMillis = 0;
  long long Switches = 0;
};

Activity ActivityOf(const std::string& pid)
{
  Activity activity;
  for (const std::string& task : UnixDirectory("/proc/" + pid + "/task")) {
    const std::string base = "/proc/" + pid + "/task/" + task;
    activity.CpuMillis += std::strtod(ReadUnixFile(base + "/schedstat").c_str(), nullptr) / 1e6;
    const std::string status = ReadUnixFile(base + "/status");
    for (const char* key : {"voluntary_ctxt_switches:", "nonvoluntary_ctxt_switches:"}) {
      const size_t at = status.find(std::string("\n") + key);
      probe::Require(at != std::string::npos, "no " + std::string(key) + " in " + base + "/status");
      activity.Switches += std::strtoll(status.c_str() + at + 1 + std::strlen(key), nullptr, 10);
    }
  }
  return activity;
}

// The modules a process has mapped, from Linux's view of it: Wine maps each DLL it loads, its
// own and the system's, as a file, so the file names in /proc/PID/maps are the loaded modules.
std::set<std::string> ModulesOf(const std::string& pid)
{
  std::set<std::string> modules;
  const std::string maps = ReadUnixFile("/proc/" + pid + "/maps");
  probe::Require(!maps.empty(), "cannot read /proc/" + pid + "/maps");
  size_t start = 0;
  while (start < maps.size()) {
    size_t end = maps.find('\n', start);
    if (end == std::string::npos)
      end = maps.size();
    const std::string line = maps.substr(start, end - start);
    start = end + 1;
    const size_t slash = line.rfind('/');
    if (slash == std::string::npos)
      continue;
    std::string name = line.substr(slash + 1);
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const auto endsWith = [&](const char* suffix) {
      const size_t length = std::strlen(suffix);
      return name.size() > length && name.compare(name.size() - length, length, suffix) == 0;
    };
    if (endsWith(".dll") || endsWith(".drv"))
      modules.insert(name);
  }
  return modules;
}

std::string JoinedOrNone(const std::vector<std::string>& names)
{
  if (names.empty())
    return "none";
  std::string text;
  for (const std::string& name : names)
    text += (text.empty() ? "" : ", ") + name;
  return text;
}

// Both programs' modules in three rows: those both load, and those only one of them loads.
void PrintModules(const std::set<std::string>& baseline, const std::set<std::string>& notifier)
{
  std::vector<std::string> both, onlyBaseline, onlyNotifier;
  std::set_intersection(baseline.begin(), baseline.end(), notifier.begin(), notifier.end(),
                        std::back_inserter(both));
  std::set_difference(baseline.begin(), baseline.end(), notifier.begin(), notifier.end(),
                      std::back_inserter(onlyBaseline));
  std::set_difference(notifier.begin(), notifier.end(), baseline.begin(), baseline.end(),
                      std::back_inserter(onlyNotifier));
  std::printf("### Loaded modules: the DLLs each process has mapped after all toggles\n\n");
  std::printf("| modules | count | names |\n|---|---|---|\n");
  std::printf("| loaded by both | %zu | %s |\n", both.size(), JoinedOrNone(both).c_str());
  std::printf("| loaded by the baseline only | %zu | %s |\n", onlyBaseline.size(),
              JoinedOrNone(onlyBaseline).c_str());
  std::printf("| loaded by Notifier only | %zu | %s |\n\n", onlyNotifier.size(),
              JoinedOrNone(onlyNotifier).c_str());
}

// ---- the benchmarks -------------------------------------------------------------------------

struct Subject {
  const char* Name;
  std::wstring Exe;
  std::string UnixExe;
  std::vector<double> Icon, Visible, Exit, Hide, Show;
};

// Alternates the programs so that the machine's moods hit both alike: A B, B A, A B, ...
void StartUp(Bench& bench, Subject (&subjects)[2], int rounds)
{
  for (Subject& subject : subjects) {
    Started program(bench, subject.Exe);
    program.Close();
  }
  for (int round = 0; round < rounds; ++round) {
    for (int turn = 0; turn < 2; ++turn) {
      Subject& subject = subjects[(round + turn) % 2];
      Started program(bench, subject.Exe);
      subject.Icon.push_back(MillisBetween(program.StartedAt(), program.IconAt()));
      subject.Visible.push_back(MillisBetween(program.StartedAt(), program.VisibleAt()));
      Pause(50ms);
      subject.Exit.push_back(program.Close());
      Pause(100ms);
    }
  }
  PrintHeader("Start and close: " + std::to_string(rounds) +
              " rounds, the programs alternating, a first start of each not counted");
  PrintComparison("start to tray icon registered", subjects[0].Icon, subjects[1].Icon);
  PrintComparison("start to \"Form1\" visible", subjects[0].Visible, subjects[1].Visible);
  PrintComparison("close (`WM_CLOSE`) to process exit", subjects[0].Exit, subjects[1].Exit);
  std::printf("\n");
}

// Toggles the form through its tray icon, noting how long each click took to show or hide it.
void Toggle(const Started& program, int toggles, Subject& subject)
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
    (wasVisible ? subject.Hide : subject.Show).push_back(MillisBetween(clicked, Clock::now()));
  }
}

void Running(Bench& bench, Subject (&subjects)[2], int toggles, int idleSeconds)
{
  const GdiTable table;
  // Both run at once, each idle while the other is clicked: alternating blocks of clicks.
  Started baseline(bench, subjects[0].Exe);
  Started notifier(bench, subjects[1].Exe);
  const Started* programs[2] = {&baseline, &notifier};
  const auto usage = [&](int which) {
    return SettledUsage(programs[which]->Handle(), programs[which]->Pid(), table);
  };
  Usage seen[2][3];
  for (int which = 0; which < 2; ++which)
    seen[which][0] = usage(which);

  // Idle: nothing is sent to either program; a loop that blocks is neither scheduled nor charged.
  std::string pids[2];
  Activity before[2], after[2];
  for (int which = 0; which < 2; ++which) {
    pids[which] = UnixPidOf(subjects[which].UnixExe);
    before[which] = ActivityOf(pids[which]);
  }
  Pause(std::chrono::seconds(idleSeconds));
  for (int which = 0; which < 2; ++which)
    after[which] = ActivityOf(pids[which]);

  constexpr int Block = 10;
  for (int which = 0; which < 2; ++which)
    Toggle(*programs[which], 2, subjects[which]);
  for (int which = 0; which < 2; ++which)
    seen[which][1] = usage(which);
  for (int done = 2, block = 0; done < toggles; done += Block, ++block)
    for (int turn = 0; turn < 2; ++turn) {
      const int which = (block + turn) % 2;
      Toggle(*programs[which], std::min(Block, toggles - done), subjects[which]);
    }
  for (int which = 0; which < 2; ++which)
    seen[which][2] = usage(which);
  const auto baselineModules = ModulesOf(pids[0]);
  const auto notifierModules = ModulesOf(pids[1]);
  for (const Started* program : programs)
    probe::Require(IsWindowVisible(program->Form()) != FALSE,
                   "an even number of toggles left a form hidden");

  PrintHeader("Tray clicks: " + std::to_string(toggles) +
              " toggles each, in alternating blocks of " + std::to_string(Block));
  PrintComparison("tray click to window hidden", subjects[0].Hide, subjects[1].Hide);
  PrintComparison("tray click to window shown", subjects[0].Show, subjects[1].Show);
  std::printf("\n");

  std::printf("### Idle: %d s after start-up, both programs at once\n\n", idleSeconds);
  std::printf("| figure | baseline | Notifier |\n|---|---|---|\n");
  std::printf("| CPU time | %.3f ms | %.3f ms |\n", after[0].CpuMillis - before[0].CpuMillis,
              after[1].CpuMillis - before[1].CpuMillis);
  std::printf("| wake-ups (context switches) | %lld | %lld |\n",
              after[0].Switches - before[0].Switches, after[1].Switches - before[1].Switches);
  std::printf("| threads | %zu | %zu |\n\n", UnixDirectory("/proc/" + pids[0] + "/task").size(),
              UnixDirectory("/proc/" + pids[1] + "/task").size());

  PrintHeader("Memory: settled after start-up, after the first hide and show, after all " +
                  std::to_string(toggles) + " toggles",
              "start-up / after 2 / after all", "Notifier / baseline at start-up");
  for (const auto& row : UsageRows) {
    std::printf("| %s |", row.What);
    for (int which = 0; which < 2; ++which)
      std::printf(" %s / %s / %s |", Figure(row.Read(seen[which][0])).c_str(),
                  Figure(row.Read(seen[which][1])).c_str(),
                  Figure(row.Read(seen[which][2])).c_str());
    const auto b = row.Read(seen[0][0]), n = row.Read(seen[1][0]);
    if (b && n && *b != 0)
      std::printf(" %.3f |\n", static_cast<double>(*n) / static_cast<double>(*b));
    else
      std::printf(" n/a |\n");
  }
  std::printf("\n");
  if (!seen[0][0].UserObjects || !seen[0][0].GdiObjects)
    std::printf(
        "n/a: `GetGuiResources` is not implemented here (Wine); the windows and the "
        "handle table stand in.\n\n");
  if (!table.Usable())
    std::printf(
        "n/a: this Wine's GDI handle table has another layout than the one the count "
        "reads.\n\n");
  PrintModules(baselineModules, notifierModules);

  notifier.Close();
  baseline.Close();
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
  if (argc < 3 || argc > 6) {
    std::fprintf(
        stderr,
        "usage: program_bench BASELINE.exe NOTIFIER.exe [ROUNDS [TOGGLES [IDLE_SECONDS]]]\n");
    return 2;
  }
  const int rounds = argc > 3 ? std::stoi(argv[3]) : 30;
  const int toggles = argc > 4 ? std::stoi(argv[4]) : 1000;
  const int idle = argc > 5 ? std::stoi(argv[5]) : 10;
  if (rounds < 1 || toggles < 2 || toggles % 2 != 0 || idle < 1) {
    std::fprintf(stderr,
                 "ROUNDS and IDLE_SECONDS must be at least 1, TOGGLES even and at least 2\n");
    return 2;
  }
  try {
    Bench bench;
    Subject subjects[2] = {{"baseline", {}, probe::Narrow(argv[1]), {}, {}, {}, {}, {}},
                           {"Notifier", {}, probe::Narrow(argv[2]), {}, {}, {}, {}, {}}};
    for (Subject& subject : subjects)
      subject.Exe = probe::WindowsPath(subject.UnixExe);
    StartUp(bench, subjects, rounds);
    std::fflush(stdout);
    Running(bench, subjects, toggles, idle);
  } catch (const std::exception& failure) {
    std::fflush(stdout);
    std::fprintf(stderr, "program_bench: %s\n", failure.what());
    return 1;
  }
  return 0;
}
