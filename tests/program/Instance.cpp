#include "Instance.h"

#include <shellapi.h>

namespace program {

using probe::require;

std::set<HWND> currentTooltips()
{
    std::set<HWND> tooltips;
    for (const auto& tip : probe::trayTips())
        tooltips.insert(tip.tooltip);
    return tooltips;
}

namespace {

// Tooltips that appeared since `before` and show an icon.
std::vector<probe::TrayTip> newShownTips(const std::set<HWND>& before)
{
    std::vector<probe::TrayTip> found;
    for (const auto& tip : probe::trayTips()) {
        if (!before.count(tip.tooltip) && tip.shown())
            found.push_back(tip);
    }
    return found;
}

HWND pickNewTooltip(const std::set<HWND>& before, const std::string& what)
{
    std::vector<probe::TrayTip> found;
    probe::waitFor(
        [&] {
            found = newShownTips(before);
            return !found.empty();
        },
        deadline, what);
    if (found.size() > 1) {
        std::string texts;
        for (const auto& tip : found)
            texts += " \"" + probe::narrow(tip.text) + "\"";
        probe::fail(std::to_string(found.size()) + " new tray icons appeared, expected one:" + texts);
    }
    return found.front().tooltip;
}

// The tray as it is before a start; the spy goes in front, so that it sees the program's icon added.
std::set<HWND> beforeStart(Session& session)
{
    session.spy.ensureFirst();
    return currentTooltips();
}

}  // namespace

Instance::Instance(Session& session, const probe::StartOptions& options, std::wstring exe)
    : session_(session), tooltipsAtStart_(beforeStart(session)), process_(exe.empty() ? session.exe : exe, options)
{
    const DWORD id = process_.pid();
    probe::waitFor(
        [&] {
            for (const auto& request : session_.spy.requests()) {
                DWORD sender = 0;
                GetWindowThreadProcessId(request.window, &sender);
                if (request.message == NIM_ADD && sender == id) {
                    added_ = request;
                    return true;
                }
            }
            return !process_.running();
        },
        deadline, "the program to add its tray icon (NIM_ADD)");
    require(process_.running(), "the program ended during start-up");
    icon_ = {added_.window, added_.id};
    probe::waitFor(
        [&] {
            for (HWND window : probe::topLevelWindows(id)) {
                if (probe::windowText(window) == L"Form1" && IsWindowVisible(window)) {
                    form_ = window;
                    return true;
                }
            }
            return false;
        },
        deadline, "a visible top-level window titled \"Form1\" in the program's process");
    tooltip_ = pickNewTooltip(tooltipsAtStart_, "the program's icon to appear in the tray");
}

probe::TrayTip Instance::tip() const
{
    auto tip = probe::trayTip(tooltip_);
    require(tip.has_value(), "cannot read the tooltip of the program's tray icon");
    return *tip;
}

bool Instance::iconPresent() const
{
    return probe::trayHolds(icon_) && tip().shown();
}

void Instance::sync() const
{
    DWORD_PTR ignored = 0;
    require(SendMessageTimeoutW(icon_.window, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored) != 0,
            "the program does not answer messages");
}

void Instance::await(const std::function<bool()>& condition, const std::string& what) const
{
    if (!probe::waitUntil(condition, deadline))
        probe::fail("timed out after " + std::to_string(deadline.count()) + " ms waiting for " + what + " (" +
                    describe() + ")");
}

void Instance::clickIcon(probe::XInput::Button button, int count)
{
    const auto current = tip();
    require(current.shown(), "the program's tray icon is not on the taskbar, nothing to click");
    session_.input.click(current.centre(), button, count);
}

void Instance::clickCaption(LRESULT hit)
{
    session_.input.click(captionPoint(form_, hit));
}

void Instance::awaitReadded(probe::Clock::time_point since, const std::set<HWND>& tooltipsBefore)
{
    probe::waitFor(
        [&] {
            const auto request = session_.spy.last(NIM_ADD, icon_.window);
            return request && request->at > since;
        },
        deadline, "the program to add its tray icon again (NIM_ADD from " + probe::hex(reinterpret_cast<UINT_PTR>(icon_.window)) + ")");
    added_ = *session_.spy.last(NIM_ADD, icon_.window);
    icon_ = {added_.window, added_.id};
    tooltip_ = pickNewTooltip(tooltipsBefore, "the re-added icon to appear in the tray");
}

std::string Instance::describe() const
{
    const auto current = probe::trayTip(tooltip_);
    return "form " + probe::hex(reinterpret_cast<UINT_PTR>(form_)) + ": visible=" + std::to_string(visible()) +
           " iconic=" + std::to_string(iconic()) + " zoomed=" + std::to_string(zoomed()) +
           " rect=" + probe::describe(probe::windowRect(form_)) +
           " taskbar button=" + std::to_string(probe::hasTaskbarButton(form_)) +
           "; tray icon registered=" + std::to_string(probe::trayHolds(icon_)) +
           " drawn at " + (current ? probe::describe(current->screenRect) : std::string("?"));
}

POINT captionPoint(HWND window, LRESULT hit)
{
    const RECT r = probe::windowRect(window);
    const LONG frame = GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
    const LONG y = r.top + frame + GetSystemMetrics(SM_CYCAPTION) / 2;
    LONG first = -1;
    LONG last = -1;
    for (LONG x = r.right - 1; x >= r.left; --x) {
        DWORD_PTR answer = HTNOWHERE;
        const LPARAM at = MAKELPARAM(static_cast<WORD>(static_cast<SHORT>(x)), static_cast<WORD>(static_cast<SHORT>(y)));
        SendMessageTimeoutW(window, WM_NCHITTEST, 0, at, SMTO_ABORTIFHUNG, 2000, &answer);
        if (static_cast<LRESULT>(answer) == hit) {
            if (last < 0)
                last = x;
            first = x;
        } else if (last >= 0) {
            break;
        }
    }
    require(last >= 0, "no part of the title bar of " + probe::hex(reinterpret_cast<UINT_PTR>(window)) +
                           " answers hit-test code " + std::to_string(hit) + " (window " + probe::describe(r) + ")");
    return {(first + last) / 2, y};
}

}  // namespace program
