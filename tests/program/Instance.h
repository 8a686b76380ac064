// One running copy of the program under test, found on the desktop: its form, its tray icon
// and the icon's tooltip, with the actions the cases perform on them.
#pragma once

#include "probe.h"

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace program {

using probe::Millis;
using namespace std::chrono_literals;

// Generous: a 32-bit start runs emulated and takes about a second, longer on a busy machine.
constexpr Millis Deadline = 20s;

// What every case shares: the executable under test, X input and the tray spy, which must stand
// in front of the tray before any copy of the program starts.
struct Session {
  std::wstring Exe;
  probe::XInput Input;
  probe::TraySpy Spy;
  std::string Output;  // Unix folder for the files a case makes, if any
};

class Instance {
 public:
  // Whether the start waits for the icon to show in the tray, or only for the program to ask.
  enum class Until { IconShown, IconAsked };
  // Starts the program and waits until its form shows and its tray icon is on the taskbar.
  Instance(Session& session, const probe::StartOptions& options = {}, const std::wstring& exe = {},
           Until until = Until::IconShown);

  DWORD Pid() const { return process_.Pid(); }
  probe::Process& Process() { return process_; }
  const probe::Process& Process() const { return process_; }
  HWND Form() const { return form_; }
  // The window and id the program registered its icon with, as the tray received them.
  const probe::TrayIconId& Icon() const { return icon_; }
  const probe::TraySpy::Request& AddRequest() const { return added_; }
  // The icon's current tooltip, text and place; re-read each time, as icons move.
  probe::TrayTip Tip() const;
  HWND TooltipWindow() const { return tooltip_; }

  bool Visible() const { return IsWindowVisible(form_) != FALSE; }
  bool Iconic() const { return IsIconic(form_) != FALSE; }
  bool Zoomed() const { return IsZoomed(form_) != FALSE; }
  // True while the icon is both registered and drawn.
  bool IconPresent() const;
  // Returns once the program has handled what was sent to it before: a message sent to its
  // window waits behind the handler that runs now.
  void Sync() const;
  // Waits for `condition`; a failure describes the program as it is when the time is up.
  void Await(const std::function<bool()>& condition, const std::string& what) const;

  void ClickIcon(probe::XInput::Button button = probe::XInput::Button::Left, int count = 1);
  // Sends the icon's callback message with `event`, as the shell sends it to an icon of
  // version 3 (the icon's id in wParam); returns once the program has handled it.
  void Notify(LPARAM event) const;
  // Clicks the part of the title bar that answers WM_NCHITTEST with `hit` (HTCLOSE, ...).
  void ClickCaption(LRESULT hit);

  // Waits for the icon to be (re)added after `since` and picks up its new tooltip; with `text`,
  // the new tooltip showing that text, where several programs re-add theirs at once.
  void AwaitReadded(probe::Clock::time_point since, const std::set<HWND>& tooltipsBefore,
                    const std::wstring& text = {});

  std::string Describe() const;

 private:
  Session& session_;
  std::set<HWND> tooltipsAtStart_;  // taken before the start, so that the program's icon is new
  probe::Process process_;
  HWND form_ = nullptr;
  probe::TrayIconId icon_{};
  probe::TraySpy::Request added_{};
  HWND tooltip_ = nullptr;
};

// A copy of the executable under another name, removed again at the end of the case.
class RenamedCopy {
 public:
  RenamedCopy(const std::wstring& exe, const std::wstring& name);
  ~RenamedCopy();
  RenamedCopy(const RenamedCopy&) = delete;
  RenamedCopy& operator=(const RenamedCopy&) = delete;
  const std::wstring& Path() const { return path_; }

 private:
  std::wstring folder_;
  std::wstring path_;
};

// Collects every mismatch of one look at the program, so that a failure shows them all.
class Expect {
 public:
  void operator()(bool condition, const std::string& problem)
  {
    if (!condition)
      problems_.push_back(problem);
  }
  void Verify(const std::string& context) const;

 private:
  std::vector<std::string> problems_;
};

// Runs one case of a driver: a screenshot of the first failure goes to `shot`, the verdict and
// the time are printed; returns the driver's exit status.
int RunCase(const std::string& name, const std::string& program, const std::string& shot,
            const std::function<void()>& run);

std::set<HWND> CurrentTooltips();
// Where a title-bar part answering `hit` is, in desktop coordinates.
POINT CaptionPoint(HWND window, LRESULT hit);

}  // namespace program
