// Runs a copy of the program whose calls can be made to fail (InjectEntry.cpp) through a normal
// run (start, minimize box, three tray clicks, close box): once to list every point where a call
// that can fail is made, then once per point of this shard with that call failed and, where that
// ends in an error box, again with a second failure inside the report's own path. Each run is
// judged from outside; the rows go to a file for the table tool, and the run fails on any class
// that must not happen.
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Injection.h"
#include "probe.h"

namespace {

using namespace injection;
using namespace std::chrono_literals;
using probe::Millis;

constexpr UINT TrayCallback = WM_APP + 1;  // the program's icon's callback message

// How a run ended, as seen from outside. Those from Crashed on must not happen; a point of the C
// runtime's own ends as the runtime ends it.
enum class Class {
  WentOn,
  Reported,
  Degraded,
  NotReached,
  RuntimesOwn,
  Crashed,
  Hung,
  Stranded,
  EndedSilently,
  LeftItsIcon,
  WrongWords
};
constexpr const char* ClassNames[] = {
    "went on", "reported", "degraded",       "not reached",   "the C runtime's own", "crashed",
    "hung",    "stranded", "ended silently", "left its icon", "wrong words"};
bool Bad(Class c) { return c >= Class::Crashed; }

struct Outcome {
  Outcome(Class is = Class::WentOn, std::string detail = {}) : Is(is), Detail(std::move(detail)) {}
  Class Is;
  std::string Detail;
  std::wstring Box;  // the text of the last error box
};

struct Box {
  std::wstring Caption;
  std::wstring Text;
};

HWND FindBox(DWORD pid)
{
  for (HWND window : probe::TopLevelWindows(pid))
    if (probe::ClassName(window) == L"#32770" && IsWindowVisible(window))
      return window;
  return nullptr;
}

// Wine's crash dialog belongs to its debugger, another process.
HWND FindCrashDialog()
{
  HWND found = nullptr;
  EnumWindows(
      [](HWND window, LPARAM data) noexcept -> BOOL {
        wchar_t text[256] = {};
        GetWindowTextW(window, text, 256);
        if (wcsstr(text, L"Program Error")) {
          *reinterpret_cast<HWND*>(data) = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

HWND FindWindowOf(DWORD pid, const wchar_t* className)
{
  for (HWND window : probe::TopLevelWindows(pid))
    if (probe::ClassName(window) == className)
      return window;
  return nullptr;
}

// Whether the program still answers: a message sent to its window waits behind what it does now.
bool Answers(HWND window)
{
  DWORD_PTR result = 0;
  return !IsWindow(window) ||
         SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 5000, &result) != 0;
}

class Run {
 public:
  Run(const std::wstring& exe, const std::wstring& mappingName, Shared& shared, probe::TraySpy& spy)
      : exe_(exe), mappingName_(mappingName), shared_(shared), spy_(spy)
  {
  }

  Outcome Go()
  {
    spy_.EnsureFirst();
    requestsBefore_ = spy_.Requests().size();
    shared_.Phase = Start;
    SetEnvironmentVariableW(Variable, mappingName_.c_str());
    probe::Process process(exe_, {});
    SetEnvironmentVariableW(Variable, nullptr);
    process_ = &process;
    Outcome outcome = Steps();
    if (process.Running())
      process.Kill();
    process_ = nullptr;
    if (!boxes_.empty()) {
      outcome.Box = boxes_.back().Text;
      if (outcome.Detail.empty())
        outcome.Detail = "box: " + probe::Narrow(outcome.Box);
    }
    return outcome;
  }

 private:
  // What stops a step: the condition, an error box, the program's end, Wine's crash dialog.
  enum class Event { Held, Box, Ended, Crash, TimedOut };

  Event Await(const std::function<bool()>& condition, Millis timeout)
  {
    Event event = Event::TimedOut;
    probe::WaitUntil(
        [&] {
          if (FindCrashDialog())
            event = Event::Crash;
          else if (FindBox(process_->Pid()))
            event = Event::Box;
          else if (!process_->Running())
            event = Event::Ended;
          else if (condition())
            event = Event::Held;
          else
            return false;
          return true;
        },
        timeout);
    return event;
  }

  // Reads and answers the box; false when the program ended with it.
  bool AnswerBox()
  {
    HWND box = FindBox(process_->Pid());
    // A box may be seen before its text is in (its caption comes first), on a loaded machine
    // for seconds; one that has none for long has none. What it said when first read is kept: a
    // second reading, as the box goes, may find nothing.
    Box seen;
    probe::WaitUntil(
        [&] {
          if (!IsWindow(box))
            return true;
          wchar_t text[1024] = {};
          seen = {probe::WindowText(box), {}};
          if (GetDlgItemTextW(box, 0xFFFF, text, 1024) <= 0)
            return false;
          seen.Text = text;
          return true;
        },
        15s);
    // Gone unread, as a box the program took down to show it again: the next one counts.
    if (!IsWindow(box))
      return process_->Running();
    boxes_.push_back(seen);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    probe::WaitUntil([&] { return !IsWindow(box) || !process_->Running(); }, 10s);
    // A report at the end goes with the program; a handler's report lets it go on.
    return !process_->WaitExit(2s).has_value();
  }

  Outcome Ended()
  {
    const auto status = process_->WaitExit(10s);
    if (!status)
      return {Class::Hung, "it runs on after its close"};
    if (*status >= 0xC0000000)
      return {Class::Crashed, "exit status " + probe::Hex(*status)};
    if (IconLeft())
      return {Class::LeftItsIcon, "exit status " + std::to_string(*status)};
    for (const Box& box : boxes_)
      if (box.Caption.empty() || box.Text.empty())
        return {Class::EndedSilently, "a box captioned \"" + probe::Narrow(box.Caption) +
                                          "\" saying \"" + probe::Narrow(box.Text) + "\""};
    if (*status != 0)
      return boxes_.empty()
                 ? Outcome{Class::EndedSilently, "exit status " + std::to_string(*status)}
                 : Outcome{Class::Reported, {}};
    if (!closed_)
      return {Class::EndedSilently, "it ended with status 0 before its close"};
    return {degraded_.empty() ? Class::WentOn : Class::Degraded, degraded_};
  }

  // An icon the tray took from the program and that it did not remove: Wine drops a dead
  // window's icon by itself, so only the program's own removal counts.
  bool IconLeft() const
  {
    if (!iconWindow_)
      return false;
    bool held = false;
    const auto& requests = spy_.Requests();
    for (std::size_t i = requestsBefore_; i < requests.size(); ++i) {
      if (requests[i].Window != iconWindow_)
        continue;
      if (requests[i].Message == NIM_ADD)
        held = true;
      else if (requests[i].Message == NIM_DELETE)
        held = false;
    }
    return held;
  }

  // Handles an event that stopped a step; nothing when the run goes on.
  std::optional<Outcome> After(Event event, const char* step)
  {
    switch (event) {
      case Event::Held: return std::nullopt;
      case Event::Crash: {
        PostMessageW(FindCrashDialog(), WM_CLOSE, 0, 0);
        return Outcome{Class::Crashed, std::string("Wine's crash dialog at ") + step};
      }
      case Event::Box:
        if (AnswerBox())
          return std::nullopt;
        return Ended();
      case Event::Ended: return Ended();
      case Event::TimedOut: break;
    }
    for (HWND window : probe::TopLevelWindows(process_->Pid()))
      if (!Answers(window))
        return Outcome{Class::Hung, std::string("no answer at ") + step};
    return std::nullopt;
  }

  bool IconShown() const
  {
    return iconWindow_ && IsWindow(iconWindow_) && probe::TrayHolds({iconWindow_, 1});
  }

  // The user can reach the window: it shows, or the icon that brings it back is there.
  bool Reachable() const { return IsWindowVisible(form_) || IconShown(); }

  // Settles the program, then checks that it can still be reached.
  std::optional<Outcome> Settle(const char* step)
  {
    for (int tries = 0; tries < 3; ++tries) {
      const Event event = Await([&] { return Answers(form_) && Answers(iconWindow_); }, 5s);
      if (event != Event::Held)
        if (auto end = After(event, step))
          return end;
      if (event == Event::Held || event == Event::Box)
        break;
    }
    if (!Reachable())
      return Outcome{Class::Stranded, std::string("out of reach after ") + step};
    return std::nullopt;
  }

  void Enter(Phase phase) { shared_.Phase = phase; }

  Outcome Steps()
  {
    const DWORD pid = process_->Pid();
    // Started: the form shows.
    const Event started = Await(
        [&] {
          form_ = FindWindowOf(pid, L"TForm1");
          return form_ && IsWindowVisible(form_);
        },
        15s);
    if (started != Event::Held) {
      if (auto end = After(started, "start"))
        return *end;
      if (started == Event::TimedOut)
        return {Class::Stranded, "running, nothing shown"};
      form_ = FindWindowOf(pid, L"TForm1");
      if (!form_)
        return {Class::Stranded, "running after its report, no window"};
    }
    iconWindow_ = FindWindowOf(pid, L"TTrayIconWindow");
    if (auto end = Settle("start"))
      return *end;
    if (!IconShown())
      degraded_ = "no icon in the tray";

    Enter(Minimize);
    // Sent, as the clicks are: posted, it could be overtaken by the messages Settle sends to see
    // that the program answers, and the window be judged before the minimize had reached it.
    DWORD_PTR minimized = 0;
    SendMessageTimeoutW(form_, WM_SYSCOMMAND, SC_MINIMIZE, 0, SMTO_NORMAL, 5000, &minimized);
    if (auto end = Settle("the minimize"))
      return *end;
    if (IsWindowVisible(form_) && IconShown())
      degraded_ = "the minimize left the window on the screen";

    int toggled = 0;
    std::string seen;
    for (Phase click : {Click1, Click2, Click3}) {
      // A user clicks only an icon that is there: a refused one is asked for again, soon.
      Event shown = Await([&] { return IconShown(); }, 5s);
      // A handler's report answered, the program goes on: the icon is awaited again.
      for (int boxes = 0; shown == Event::Box && boxes < 3; ++boxes) {
        if (auto end = After(shown, PhaseNames[click]))
          return *end;
        shown = Await([&] { return IconShown(); }, 5s);
      }
      if (shown != Event::Held) {
        if (auto end = After(shown, PhaseNames[click]))
          return *end;
        degraded_ = "no icon to click";
        break;
      }
      Enter(click);
      DWORD_PTR result = 0;
      const bool before = IsWindowVisible(form_) != FALSE;
      for (LPARAM mouse : {WM_LBUTTONDOWN, WM_LBUTTONUP})
        SendMessageTimeoutW(iconWindow_, TrayCallback, 1, mouse, SMTO_NORMAL, 5000, &result);
      if (auto end = Settle(PhaseNames[click]))
        return *end;
      toggled += (IsWindowVisible(form_) != FALSE) != before;
      seen += std::string(before ? " shown" : " hidden") +
              (IsWindowVisible(form_) ? " to shown" : " to hidden");
    }
    // A hidden window that no click on its icon brings back is out of reach all the same.
    if (toggled == 0 && !IsWindowVisible(form_))
      return {Class::Stranded, "no click on the icon brought it back:" + seen};

    Enter(Close);
    closed_ = true;
    PostMessageW(form_, WM_CLOSE, 0, 0);
    for (;;) {
      const Event event = Await([] { return false; }, 10s);
      if (event == Event::TimedOut)
        return {Class::Hung, "it runs on after its close"};
      if (auto end = After(event, "close"))
        return *end;
    }
  }

  std::wstring exe_;
  std::wstring mappingName_;
  Shared& shared_;
  probe::TraySpy& spy_;
  probe::Process* process_ = nullptr;
  std::size_t requestsBefore_ = 0;
  HWND form_ = nullptr;
  HWND iconWindow_ = nullptr;
  bool closed_ = false;
  std::string degraded_;
  std::vector<Box> boxes_;
};

// Which shard takes a point: the same in every shard, whatever order each listed them in.
ULONG ShardOf(const Point& point, ULONG shards)
{
  return (point.Site * 31u + static_cast<ULONG>(point.Function) * 7u +
          static_cast<ULONG>(point.Phase)) %
         shards;
}

std::string Where(const Point& point)
{
  std::string frames;
  for (ULONG frame : point.Frames)
    if (frame)
      frames += (frames.empty() ? "" : ",") + probe::Hex(frame);
  if (point.Occurrence)
    frames += "#" + std::to_string(point.Occurrence);
  return frames;
}

// What the box must say when this call's failure is reported: the call's name, or for memory
// the words a user reads; nothing where the report names the call that met the failure.
const wchar_t* Words(const char* function)
{
  static const char* const named[] = {
      "AdjustWindowRectEx", "CreateWindowExW",   "FindResourceW",          "GetMessageW",
      "GetModuleFileNameW", "LoadImageW",        "LoadResource",           "LockResource",
      "RegisterClassExW",   "SetWindowLongPtrW", "RegisterWindowMessageW", "SizeofResource"};
  static wchar_t wide[64];
  for (const char* name : named)
    if (lstrcmpA(name, function) == 0) {
      MultiByteToWideChar(CP_ACP, 0, name, -1, wide, 64);
      return wide;
    }
  for (const char* allocator : {"malloc", "calloc", "realloc"})
    if (lstrcmpA(allocator, function) == 0)
      return L"Not enough memory";
  return nullptr;
}

// The calls of a report's own path that a second failure hits.
constexpr const char* SecondFailures[] = {"malloc", "calloc", "FormatMessageW", "MessageBoxW"};

LONG FunctionIndex(const char* name)
{
  for (LONG f = 0; f < FunctionCount; ++f)
    if (lstrcmpA(Functions[f].Name, name) == 0)
      return f;
  return -1;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
  if (argc != 5) {
    std::fprintf(stderr, "usage: fault_run PROGRAM.exe SHARD SHARDS ROWS.tsv\n");
    return 2;
  }
  const std::wstring exe = probe::WindowsPath(probe::Narrow(argv[1]));
  const auto shard = static_cast<ULONG>(_wtoi(argv[2]));
  const auto shards = static_cast<ULONG>(std::max(_wtoi(argv[3]), 1));
  FILE* rows = _wfopen(argv[4], L"w");
  if (!rows) {
    std::fprintf(stderr, "cannot write %s\n", probe::Narrow(argv[4]).c_str());
    return 2;
  }

  const std::wstring name = L"NotifierInject" + std::to_wstring(GetCurrentProcessId());
  HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(Shared), name.c_str());
  auto* shared =
      mapping
          ? static_cast<Shared*>(MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(Shared)))
          : nullptr;
  if (!shared) {
    std::fprintf(stderr, "cannot share the injection record (error %lu)\n", GetLastError());
    return 2;
  }
  probe::TraySpy spy;
  const auto began = probe::Clock::now();

  // The normal run lists the points; it must itself go on as a run where nothing fails does.
  ZeroMemory(shared, sizeof(Shared));
  shared->Listing = 1;
  const Outcome plain = Run(exe, name, *shared, spy).Go();
  if (!shared->Ready || plain.Is != Class::WentOn || shared->Count == 0) {
    std::fprintf(stderr, "the run without failures: %s %s, %ld points\n", ClassNames[int(plain.Is)],
                 plain.Detail.c_str(), shared->Count);
    return 1;
  }
  std::vector<Point> points(shared->Points, shared->Points + shared->Count);
  std::printf("%zu points in the normal run\n", points.size());

  int bad = 0, runs = 0;
  const auto write = [&](const Point& point, const char* second, const Outcome& outcome) {
    ++runs;
    if (Bad(outcome.Is))
      ++bad;
    std::fprintf(rows, "%s\t%s\t%s\t%s\t%s\t%s\n", PhaseNames[point.Phase],
                 Functions[point.Function].Name, Where(point).c_str(), second,
                 ClassNames[int(outcome.Is)], outcome.Detail.c_str());
    std::fflush(rows);
    if (Bad(outcome.Is))
      std::printf("FAILED: %s %s at %s%s%s: %s %s\n", PhaseNames[point.Phase],
                  Functions[point.Function].Name, Where(point).c_str(), *second ? ", then " : "",
                  second, ClassNames[int(outcome.Is)], outcome.Detail.c_str());
  };
  // NOTIFIER_FAULT_POINT picks the points whose "phase call frames" holds it, to run them alone.
  wchar_t only[256] = {};
  GetEnvironmentVariableW(L"NOTIFIER_FAULT_POINT", only, 256);
  for (const Point& point : points) {
    const std::string label = std::string(PhaseNames[point.Phase]) + " " +
                              Functions[point.Function].Name + " " + Where(point);
    if (*only ? label.find(probe::Narrow(only)) == std::string::npos
              : ShardOf(point, shards) != shard)
      continue;
    ZeroMemory(shared, sizeof(Shared));
    shared->First = point;
    shared->Second = -1;
    Outcome outcome = Run(exe, name, *shared, spy).Go();
    if (!shared->FirstFailed && !Bad(outcome.Is))
      outcome = {Class::NotReached};
    const wchar_t* words = Words(Functions[point.Function].Name);
    if (outcome.Is == Class::Reported && words && outcome.Box.find(words) == std::wstring::npos)
      outcome.Is = Class::WrongWords;
    if (point.Runtime && Bad(outcome.Is))
      outcome = {Class::RuntimesOwn, ClassNames[int(outcome.Is)] + (" " + outcome.Detail)};
    write(point, "", outcome);
    if (outcome.Is != Class::Reported)
      continue;
    for (const char* second : SecondFailures) {
      ZeroMemory(shared, sizeof(Shared));
      shared->First = point;
      shared->Second = FunctionIndex(second);
      Outcome then = Run(exe, name, *shared, spy).Go();
      if (!shared->SecondFailed && !Bad(then.Is))
        then = {Class::NotReached};
      write(point, second, then);
    }
  }
  std::fclose(rows);
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(probe::Clock::now() - began).count();
  std::printf("shard %lu of %lu: %d runs in %lld s, %d ended badly\n", shard + 1, shards, runs,
              static_cast<long long>(seconds), bad);
  return bad ? 1 : 0;
}
