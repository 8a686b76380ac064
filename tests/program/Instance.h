// One running copy of the program under test, found on the desktop: its form, its tray icon
// and the icon's tooltip, with the actions the cases perform on them.
#pragma once

#include "probe.h"

#include <set>

namespace program {

using probe::Millis;
using namespace std::chrono_literals;

// Generous: a 32-bit start runs emulated and takes about a second, longer on a busy machine.
constexpr Millis deadline = 20s;

// What every case shares: the executable under test, X input and the tray spy, which must stand
// in front of the tray before any copy of the program starts.
struct Session {
    std::wstring exe;
    probe::XInput input;
    probe::TraySpy spy;
};

class Instance {
public:
    // Starts the program and waits until its form shows and its tray icon is on the taskbar.
    Instance(Session& session, const probe::StartOptions& options = {}, std::wstring exe = {});

    DWORD pid() const { return process_.pid(); }
    probe::Process& process() { return process_; }
    const probe::Process& process() const { return process_; }
    HWND form() const { return form_; }
    // The window and id the program registered its icon with, as the tray received them.
    const probe::TrayIconId& icon() const { return icon_; }
    const probe::TraySpy::Request& addRequest() const { return added_; }
    // The icon's current tooltip, text and place; re-read each time, as icons move.
    probe::TrayTip tip() const;
    HWND tooltipWindow() const { return tooltip_; }

    bool visible() const { return IsWindowVisible(form_) != FALSE; }
    bool iconic() const { return IsIconic(form_) != FALSE; }
    bool zoomed() const { return IsZoomed(form_) != FALSE; }
    // True while the icon is both registered and drawn.
    bool iconPresent() const;
    // Returns once the program has handled what was sent to it before: a message sent to its
    // window waits behind the handler that runs now.
    void sync() const;
    // Waits for `condition`; a failure describes the program as it is when the time is up.
    void await(const std::function<bool()>& condition, const std::string& what) const;

    void clickIcon(probe::XInput::Button button = probe::XInput::Button::left, int count = 1);
    // Clicks the part of the title bar that answers WM_NCHITTEST with `hit` (HTCLOSE, ...).
    void clickCaption(LRESULT hit);

    // Waits for the icon to be (re)added after `since` and picks up its new tooltip.
    void awaitReadded(probe::Clock::time_point since, const std::set<HWND>& tooltipsBefore);

    std::string describe() const;

private:
    Session& session_;
    std::set<HWND> tooltipsAtStart_;  // taken before the start, so that the program's icon is new
    probe::Process process_;
    HWND form_ = nullptr;
    probe::TrayIconId icon_{};
    probe::TraySpy::Request added_{};
    HWND tooltip_ = nullptr;
};

std::set<HWND> currentTooltips();
// Where a title-bar part answering `hit` is, in desktop coordinates.
POINT captionPoint(HWND window, LRESULT hit);

}  // namespace program
