/*
 * Starts a program on the desktop and ties three things to it: its form, the icon registration the
 * tray spy saw, and the tooltip window that belongs to the icon. The Instance constructor finds
 * the registration first, then the form, then the tooltip as the one that was not there before the
 * start; the actions and queries work from these stored handles. AwaitReadded replaces the
 * registration and the tooltip when the program adds its icon again, so its caller must note the
 * time and the tooltips before causing that. RunCase surrounds a whole case and turns an exception
 * into exit status 1.
 */
#include "Instance.h"

#include <shellapi.h>

#include <cstdio>

namespace program {

using probe::Require;

// Takes hidden tooltips too, so that one which existed before and is shown later does not count as
// new.
std::set<HWND> CurrentTooltips()
{
  std::set<HWND> tooltips;
  for (const auto& tip : probe::TrayTips())
    tooltips.insert(tip.Tooltip);
  return tooltips;
}

namespace {

// Tooltips that appeared since `before` and show an icon (with that text, unless empty).
std::vector<probe::TrayTip> NewShownTips(const std::set<HWND>& before, const std::wstring& text)
{
  std::vector<probe::TrayTip> found;
  for (const auto& tip : probe::TrayTips()) {
    if (!before.count(tip.Tooltip) && tip.Shown() && (text.empty() || tip.Text == text))
      found.push_back(tip);
  }
  return found;
}

// Waits until at least one new tooltip shows an icon, then insists on exactly one, as two cannot
// be told apart by their windows alone. `found` is filled by the condition itself, so the check
// below judges the same look that ended the wait.
HWND PickNewTooltip(const std::set<HWND>& before, const std::string& what,
                    const std::wstring& text = {})
{
  std::vector<probe::TrayTip> found;
  probe::WaitFor(
      [&] {
        found = NewShownTips(before, text);
        return !found.empty();
      },
      Deadline, what);
  if (found.size() > 1) {
    std::string texts;
    for (const auto& tip : found)
      texts += " \"" + probe::Narrow(tip.Text) + "\"";
    probe::Fail(std::to_string(found.size()) + " new tray icons appeared, expected one:" + texts);
  }
  return found.front().Tooltip;
}

// The tray as it is before a start; the spy goes in front, so that it sees the program's icon
// added.
std::set<HWND> BeforeStart(Session& session)
{
  session.Spy.EnsureFirst();
  return CurrentTooltips();
}

}  // namespace

// The order of the members does the work here: tooltipsAtStart_ is declared before process_, so
// BeforeStart puts the spy in front and records the tooltips before the process exists. With the
// two swapped, the program could add its icon unseen, or its tooltip could pass for an old one.
Instance::Instance(Session& session, const probe::StartOptions& options, const std::wstring& exe,
                   Until until)
    : session_(session),
      tooltipsAtStart_(BeforeStart(session)),
      process_(exe.empty() ? session.Exe : exe, options)
{
  const DWORD id = process_.Pid();
  probe::WaitFor(
      [&] {
        for (const auto& request : session_.Spy.Requests()) {
          DWORD sender = 0;
          GetWindowThreadProcessId(request.Window, &sender);
          if (request.Message == NIM_ADD && sender == id) {
            added_ = request;
            return true;
          }
        }
        // A process that has ended also ends the wait, so a failed start is reported by the next
        // check at once and not after the whole deadline.
        return !process_.Running();
      },
      Deadline, "the program to add its tray icon (NIM_ADD)");
  Require(process_.Running(), "the program ended during start-up");
  icon_ = {added_.Window, added_.Id};
  probe::WaitFor(
      [&] {
        for (HWND window : probe::TopLevelWindows(id)) {
          if (probe::WindowText(window) == L"Form1" && IsWindowVisible(window)) {
            form_ = window;
            return true;
          }
        }
        return false;
      },
      Deadline, "a visible top-level window titled \"Form1\" in the program's process");
  // With Until::IconAsked tooltip_ stays null, so a case that starts this way has no tooltip to
  // read through Tip.
  if (until == Until::IconShown)
    tooltip_ = PickNewTooltip(tooltipsAtStart_, "the program's icon to appear in the tray");
}

probe::TrayTip Instance::Tip() const
{
  auto tip = probe::TrayTipOf(tooltip_);
  Require(tip.has_value(), "cannot read the tooltip of the program's tray icon");
  return *tip;
}

// The tooltip is read only if the tray holds the icon. An unreadable tooltip fails the case in
// Tip; it does not count as "not present".
bool Instance::IconPresent() const { return probe::TrayHolds(icon_) && Tip().Shown(); }

void Instance::Sync() const
{
  DWORD_PTR ignored = 0;
  Require(SendMessageTimeoutW(icon_.Window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored) != 0,
          "the program does not answer messages");
}

// Uses WaitUntil and builds the text afterwards: a description passed to WaitFor would be made
// before the wait and show the old state.
void Instance::Await(const std::function<bool()>& condition, const std::string& what) const
{
  if (!probe::WaitUntil(condition, Deadline))
    probe::Fail("timed out after " + std::to_string(Deadline.count()) + " ms waiting for " + what +
                " (" + Describe() + ")");
}

void Instance::ClickIcon(probe::XInput::Button button, int count)
{
  const auto current = Tip();
  Require(current.Shown(), "the program's tray icon is not on the taskbar, nothing to click");
  session_.Input.Click(current.Centre(), button, count);
}

void Instance::Notify(LPARAM event) const
{
  DWORD_PTR ignored = 0;
  Require(SendMessageTimeoutW(icon_.Window, added_.CallbackMessage, icon_.Id, event, SMTO_NORMAL,
                              10000, &ignored) != 0,
          "the program did not answer the tray notification " +
              probe::Hex(static_cast<UINT_PTR>(event)));
}

void Instance::ClickCaption(LRESULT hit) { session_.Input.Click(CaptionPoint(form_, hit)); }

// Finds the new request by the old icon window, so the program must add its icon again from the
// same window; the id and the callback message may differ and are taken over. `since` must be
// earlier than the new request, as an equal time does not count.
void Instance::AwaitReadded(probe::Clock::time_point since, const std::set<HWND>& tooltipsBefore,
                            const std::wstring& text)
{
  probe::WaitFor(
      [&] {
        const auto request = session_.Spy.Last(NIM_ADD, icon_.Window);
        return request && request->At > since;
      },
      Deadline,
      "the program to add its tray icon again (NIM_ADD from " +
          probe::Hex(reinterpret_cast<UINT_PTR>(icon_.Window)) + ")");
  added_ = *session_.Spy.Last(NIM_ADD, icon_.Window);
  icon_ = {added_.Window, added_.Id};
  tooltip_ = PickNewTooltip(tooltipsBefore, "the re-added icon to appear in the tray", text);
}

std::string Instance::Describe() const
{
  // Not Tip(), which would raise a failure of its own and hide the one being described.
  const auto current = probe::TrayTipOf(tooltip_);
  return "form " + probe::Hex(reinterpret_cast<UINT_PTR>(form_)) +
         ": visible=" + std::to_string(Visible()) + " iconic=" + std::to_string(Iconic()) +
         " zoomed=" + std::to_string(Zoomed()) +
         " rect=" + probe::Describe(probe::WindowRect(form_)) +
         " taskbar button=" + std::to_string(probe::HasTaskbarButton(form_)) +
         "; tray icon registered=" + std::to_string(probe::TrayHolds(icon_)) + " drawn at " +
         (current ? probe::Describe(current->ScreenRect) : std::string("?"));
}

// Copies made by one test process share a folder named after its process id, so creating it may
// find it there already and the result is not checked. An existing file of the same name is
// overwritten.
RenamedCopy::RenamedCopy(const std::wstring& exe, const std::wstring& name)
{
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  folder_ = std::wstring(temp) + L"notifier-names-" + std::to_wstring(GetCurrentProcessId());
  CreateDirectoryW(folder_.c_str(), nullptr);
  path_ = folder_ + L"\\" + name;
  Require(CopyFileW(exe.c_str(), path_.c_str(), FALSE) != FALSE,
          "cannot copy the program to " + probe::Narrow(path_) + " (error " +
              std::to_string(GetLastError()) + ")");
}

// Windows does not delete an executable that is still running, so a copy must be declared before
// the Instance that runs it, to be destroyed after it.
RenamedCopy::~RenamedCopy()
{
  DeleteFileW(path_.c_str());
  // Fails while another copy is still in the folder; the last one removes it.
  RemoveDirectoryW(folder_.c_str());
}

// Walks along the middle of the title bar from the right edge, one pixel at a time, and asks the
// window what is there. The first unbroken run of `hit` gives the point: answers from x=780 down
// to x=760 make last=780, first=760 and the result 770.
POINT CaptionPoint(HWND window, LRESULT hit)
{
  // The hit tests below give up on a program that seems hung; one just started on a busy machine
  // (the release runs emulated) may not have reached its message loop yet.
  DWORD_PTR ignored = 0;
  SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, static_cast<UINT>(Deadline.count()),
                      &ignored);
  const RECT r = probe::WindowRect(window);
  const LONG frame = GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
  const LONG y = r.top + frame + GetSystemMetrics(SM_CYCAPTION) / 2;
  LONG first = -1;
  LONG last = -1;
  for (LONG x = r.right - 1; x >= r.left; --x) {
    // Preset so that a question left without an answer does not count as a hit.
    DWORD_PTR answer = HTNOWHERE;
    // Screen coordinates travel as signed 16-bit halves, so a window partly off the desktop still
    // works: -8 is sent as 0xFFF8.
    const LPARAM at = MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(x)),
                                 static_cast<WORD>(static_cast<SHORT>(y)));
    SendMessageTimeoutW(window, WM_NCHITTEST, 0, at, SMTO_ABORTIFHUNG, 2000, &answer);
    if (static_cast<LRESULT>(answer) == hit) {
      if (last < 0)
        last = x;
      first = x;
    } else if (last >= 0) {
      // The run has ended; going on could merge it with a separate part further left that gives
      // the same answer.
      break;
    }
  }
  Require(last >= 0, "no part of the title bar of " +
                         probe::Hex(reinterpret_cast<UINT_PTR>(window)) +
                         " answers hit-test code " + std::to_string(hit) + " (window " +
                         probe::Describe(r) + ")");
  return {(first + last) / 2, y};
}

// Raises all collected problems as one failure. Without this call, mismatches noted through
// operator() go unreported.
void Expect::Verify(const std::string& context) const
{
  if (problems_.empty())
    return;
  std::string message = context + ":";
  for (const auto& problem : problems_)
    message += "\n  - " + problem;
  probe::Fail(message);
}

int RunCase(const std::string& name, const std::string& program, const std::string& shot,
            const std::function<void()>& run)
{
  const auto started = probe::Clock::now();
  bool pictured = false;
  probe::OnFirstFailure([&] {
    // A picture left by an earlier run must not pass for this one's if the new screenshot fails.
    DeleteFileW(probe::WindowsPath(shot).c_str());
    pictured = probe::Screenshot(shot);
  });
  int status = 0;
  try {
    std::printf("case %s against %s\n", name.c_str(), program.c_str());
    std::fflush(stdout);
    run();
  } catch (const std::exception& failure) {
    std::printf("FAILED: %s\n", failure.what());
    if (pictured)
      std::printf("screenshot: %s\n", shot.c_str());
    status = 1;
  }
  const auto took =
      std::chrono::duration_cast<probe::Millis>(probe::Clock::now() - started).count();
  std::printf("case %s %s in %lld ms\n", name.c_str(), status == 0 ? "passed" : "failed",
              static_cast<long long>(took));
  return status;
}

}  // namespace program
