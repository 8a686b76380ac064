// Drives the program on the test run's Wine desktop like a user would, one case per run:
//   program_test CASE PROGRAM.exe SCREENSHOT.png
// Exit status 0 when the case holds; otherwise the reasons are printed and a picture of the
// screen is written to SCREENSHOT.png.
#include "Instance.h"

#include <shellapi.h>

#include <cstdio>
#include <map>
#include <memory>

namespace {

using namespace program;
using Button = probe::XInput::Button;
using probe::Clock;
using probe::fail;
using probe::operator==;
using probe::require;
using probe::waitFor;

// Collects every mismatch of one look at the program, so that a failure shows them all.
class Expect {
public:
    void operator()(bool condition, const std::string& problem)
    {
        if (!condition)
            problems_.push_back(problem);
    }
    void verify(const std::string& context) const
    {
        if (problems_.empty())
            return;
        std::string message = context + ":";
        for (const auto& problem : problems_)
            message += "\n  - " + problem;
        fail(message);
    }

private:
    std::vector<std::string> problems_;
};

std::string yesNo(bool value)
{
    return value ? "yes" : "no";
}

// Every show and hide of a window, seen by sampling it at each poll of the waits.
class VisibilityLog {
public:
    explicit VisibilityLog(HWND window) : window_(window), visible_(IsWindowVisible(window) != FALSE) {}
    size_t changes() const { return changes_; }
    bool visible() const { return visible_; }

private:
    void sample()
    {
        const bool now = IsWindowVisible(window_) != FALSE;
        if (now != visible_) {
            visible_ = now;
            ++changes_;
        }
    }
    HWND window_;
    bool visible_;
    size_t changes_ = 0;
    probe::Sampler sampler_{[this] { sample(); }};
};

void awaitHidden(const Instance& app, const std::string& after)
{
    app.await([&] { return !app.visible(); }, "the form to hide after " + after);
}

void awaitShown(const Instance& app, const std::string& after)
{
    app.await([&] { return app.visible(); }, "the form to show after " + after);
}

// Hidden as the minimize box hides it: not minimized, no taskbar button, icon still there.
void expectHiddenToTray(const Instance& app, const std::string& after)
{
    awaitHidden(app, after);
    probe::waitUntil([&] { return !probe::hasTaskbarButton(app.form()); }, deadline);
    Expect expect;
    expect(!app.iconic(), "the form is minimized (IsIconic), expected only hidden");
    expect(!probe::hasTaskbarButton(app.form()), "the taskbar still shows a button for the form");
    expect(!probe::windowsWouldShowButton(app.form()), "Windows would show a taskbar button for the form");
    expect(app.iconPresent(), "the tray icon is gone");
    expect(app.process().running(), "the program ended");
    expect.verify("after " + after + " (" + app.describe() + ")");
}

// Minimized the ordinary way: iconic, still visible, with its taskbar button.
void expectMinimizedToTaskbar(const Instance& app, const std::string& after)
{
    app.await([&] { return app.iconic(); }, "the form to be minimized after " + after);
    app.await([&] { return probe::hasTaskbarButton(app.form()); }, "a taskbar button for the minimized form after " + after);
    Expect expect;
    expect(app.visible(), "the minimized form is not visible (hidden instead of minimized)");
    expect(probe::windowsWouldShowButton(app.form()), "Windows would show no taskbar button for the form");
    expect.verify("after " + after + " (" + app.describe() + ")");
}

// ---- cases --------------------------------------------------------------------------------

void windowCase(Session& session)
{
    Instance app(session);
    const HWND form = app.form();
    app.await([&] { return probe::hasTaskbarButton(form); }, "a taskbar button for the form");

    Expect expect;
    const RECT client = probe::clientRect(form);
    expect(client.right == 286 && client.bottom == 75,
           "client area is " + std::to_string(client.right) + "x" + std::to_string(client.bottom) + ", expected 286x75");
    const LONG_PTR style = probe::style(form);
    const struct {
        LONG_PTR bits;
        const char* name;
    } styles[] = {{WS_CAPTION, "WS_CAPTION"},         {WS_SYSMENU, "WS_SYSMENU"},
                  {WS_THICKFRAME, "WS_THICKFRAME"},   {WS_MINIMIZEBOX, "WS_MINIMIZEBOX"},
                  {WS_MAXIMIZEBOX, "WS_MAXIMIZEBOX"}};
    for (const auto& s : styles)
        expect((style & s.bits) == s.bits, std::string("style lacks ") + s.name + " (style " + probe::hex(static_cast<UINT_PTR>(style)) + ")");
    expect((probe::exStyle(form) & WS_EX_APPWINDOW) != 0, "extended style lacks WS_EX_APPWINDOW");

    // The caption shows the application's icon: a program that set none shows a stock one.
    const RECT frame = probe::windowRect(form);
    const LONG captionBottom = frame.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
    const RECT captionStart{frame.left, frame.top, frame.left + 2 * GetSystemMetrics(SM_CYCAPTION), captionBottom};
    const SIZE smallIcon{GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)};
    expect(probe::waitUntil([&] { return probe::screenShowsIcon(captionStart, session.exe, L"MAINICON", smallIcon); }, 5s),
           "the title bar does not show the MAINICON icon at " + probe::describe(captionStart));

    expect(probe::hasTaskbarButton(form), "the taskbar shows no button for the form");
    expect(probe::windowsWouldShowButton(form), "Windows would show no taskbar button for the form");

    // The form's face is painted with the button face colour.
    RECT inside = probe::clientRect(form);
    POINT centre{inside.right / 2, inside.bottom / 2};
    ClientToScreen(form, &centre);
    HDC screen = GetDC(nullptr);
    COLORREF seen = CLR_INVALID;
    probe::waitUntil([&] { return (seen = GetPixel(screen, centre.x, centre.y)) == GetSysColor(COLOR_BTNFACE); }, 5s);
    ReleaseDC(nullptr, screen);
    expect(seen == GetSysColor(COLOR_BTNFACE), "the client area is painted " + probe::hex(seen) +
                                                    ", expected the button face colour " +
                                                    probe::hex(GetSysColor(COLOR_BTNFACE)));

    // The application's own window and the tray's callback window stay off the taskbar.
    bool sawToolWindow = false;
    for (HWND window : probe::topLevelWindows(app.pid())) {
        if (window == form)
            continue;
        const std::string name = "window " + probe::hex(reinterpret_cast<UINT_PTR>(window)) + " \"" +
                                 probe::narrow(probe::windowText(window)) + "\" (" +
                                 probe::narrow(probe::className(window)) + ")";
        if (probe::windowText(window).empty() && (probe::exStyle(window) & WS_EX_TOOLWINDOW))
            sawToolWindow = true;
        expect(!probe::hasTaskbarButton(window), name + " has a taskbar button");
        expect(!probe::windowsWouldShowButton(window), "Windows would show a taskbar button for " + name);
    }
    expect(sawToolWindow, "the process has no tool window with empty text (the application's own window)");
    expect(!IsWindowVisible(app.icon().window), "the tray callback window is visible");
    expect.verify("the form as started (" + app.describe() + ")");
}

void placementCase(Session& session)
{
    for (POINT at : {POINT{123, 77}, POINT{301, 211}}) {
        Instance app(session, probe::StartOptions::at(at));
        const RECT r = probe::windowRect(app.form());
        require(r.left == at.x && r.top == at.y,
                "started with STARTF_USEPOSITION at (" + std::to_string(at.x) + "," + std::to_string(at.y) +
                    ") the form's top-left is (" + std::to_string(r.left) + "," + std::to_string(r.top) +
                    "): it is not placed by default");
    }
}

void showStateCase(Session& session)
{
    const struct {
        WORD show;
        bool zoomed;
        bool iconic;
    } rows[] = {
        {SW_SHOWMAXIMIZED, true, false},     {SW_SHOWMINNOACTIVE, false, true}, {SW_SHOWNORMAL, false, false},
        {SW_SHOWMINIMIZED, false, false},    {SW_HIDE, false, false},
    };
    for (const auto& row : rows) {
        Instance app(session, probe::StartOptions::shown(row.show));
        app.await([&] { return probe::hasTaskbarButton(app.form()); }, "a taskbar button for the form");
        Expect expect;
        expect(app.zoomed() == row.zoomed, "maximized: " + yesNo(app.zoomed()) + ", expected " + yesNo(row.zoomed));
        expect(app.iconic() == row.iconic, "minimized: " + yesNo(app.iconic()) + ", expected " + yesNo(row.iconic));
        expect(app.visible(), "the form is not visible");
        expect(probe::windowsWouldShowButton(app.form()), "Windows would show no taskbar button for the form");
        expect.verify("started with wShowWindow " + std::to_string(row.show) + " (" + app.describe() + ")");
    }
}

void closeCase(Session& session)
{
    const struct {
        const char* how;
        void (*close)(Session&, Instance&);
    } ways[] = {
        {"a click on the close box", [](Session&, Instance& app) { app.clickCaption(HTCLOSE); }},
        {"Alt+F4",
         [](Session& s, Instance& app) {
             s.input.click(captionPoint(app.form(), HTCAPTION));
             app.await([&] { return GetForegroundWindow() == app.form(); }, "the clicked form to be active");
             s.input.key("alt+F4");
         }},
        {"a posted WM_CLOSE", [](Session&, Instance& app) { PostMessageW(app.form(), WM_CLOSE, 0, 0); }},
    };
    for (const auto& way : ways) {
        Instance app(session);
        session.spy.ensureFirst();
        way.close(session, app);
        const auto status = app.process().waitExit(deadline);
        require(status.has_value(), std::string("the program still runs after ") + way.how + " (" + app.describe() + ")");
        Expect expect;
        expect(*status == 0, "exit status " + std::to_string(*status) + ", expected 0");
        expect(session.spy.last(NIM_DELETE, app.icon().window).has_value(),
               "the program did not remove its tray icon (no NIM_DELETE) before it ended");
        app.await([&] { return !app.tip().shown(); }, "the icon to leave the taskbar");
        expect(!probe::trayHolds(app.icon()), "the tray still holds the icon");
        expect.verify(std::string("after ") + way.how);
    }
}

// A copy of the executable under another name, removed again at the end of the case.
class RenamedCopy {
public:
    RenamedCopy(const std::wstring& exe, const std::wstring& name)
    {
        wchar_t temp[MAX_PATH] = {};
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"notifier-names-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(folder_.c_str(), nullptr);
        path_ = folder_ + L"\\" + name;
        require(CopyFileW(exe.c_str(), path_.c_str(), FALSE) != FALSE,
                "cannot copy the program to " + probe::narrow(path_) + " (error " + std::to_string(GetLastError()) + ")");
    }
    ~RenamedCopy()
    {
        DeleteFileW(path_.c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    RenamedCopy(const RenamedCopy&) = delete;
    RenamedCopy& operator=(const RenamedCopy&) = delete;
    const std::wstring& path() const { return path_; }

private:
    std::wstring folder_;
    std::wstring path_;
};

void tooltipCase(Session& session)
{
    const std::wstring longTail(140, L'X');
    const std::wstring smiley = L"\U0001F600";  // two UTF-16 units
    const struct {
        std::wstring file;
        std::wstring tooltip;
    } names[] = {
        {L"Notifier.exe", L"Notifier"},
        {L"NOTIFIER.Win32.exe", L"Notifier"},
        {L"notifier.exe", L"notifier"},
        // Cut at 127 units.
        {L"L" + longTail + L".exe", L"L" + std::wstring(126, L'x')},
        // Cutting at 127 would split the pair at units 126 and 127: it goes whole.
        {L"S" + std::wstring(125, L'Z') + smiley + L"END.exe", L"S" + std::wstring(125, L'z')},
        // Nothing before the first dot: no tooltip at all.
        {L".exe", L""},
    };
    for (const auto& name : names) {
        RenamedCopy copy(session.exe, name.file);
        Instance app(session, {}, copy.path());
        const bool registered = (app.addRequest().flags & NIF_TIP) != 0;
        require(registered == !name.tooltip.empty(),
                "started as \"" + probe::narrow(name.file) + "\", the icon was added " +
                    (registered ? "with" : "without") + " a tooltip (NIF_TIP)");
        const std::wstring seen = app.tip().text;
        require(seen == name.tooltip, "started as \"" + probe::narrow(name.file) + "\", the tray tooltip is \"" +
                                          probe::narrow(seen) + "\" (" + std::to_string(seen.size()) +
                                          " units), expected \"" + probe::narrow(name.tooltip) + "\" (" +
                                          std::to_string(name.tooltip.size()) + " units)");
    }
}

void trayIconCase(Session& session)
{
    Instance app(session);
    Expect expect;
    expect(!app.addRequest().senderShowedWindow, "the icon was added after the form was shown");
    expect(app.iconPresent(), "the icon is not in the tray");
    expect.verify("the tray icon (" + app.describe() + ")");
}

void minimizeCase(Session& session)
{
    const struct {
        const char* how;
        void (*minimize)(Session&, Instance&);
    } ways[] = {
        {"a click on the minimize box", [](Session&, Instance& app) { app.clickCaption(HTMINBUTTON); }},
        {"Minimize in the system menu",
         [](Session& s, Instance& app) {
             s.input.click(captionPoint(app.form(), HTCAPTION));
             app.await([&] { return GetForegroundWindow() == app.form(); }, "the clicked form to be active");
             s.input.key("alt+space");
             s.input.key("n");
         }},
    };
    for (const auto& way : ways) {
        Instance app(session);
        way.minimize(session, app);
        expectHiddenToTray(app, way.how);
    }
}

void trayRestoreCase(Session& session)
{
    for (const bool maximized : {false, true}) {
        probe::StartOptions options;
        if (maximized)
            options.showWindow = SW_SHOWMAXIMIZED;
        Instance app(session, options);
        const RECT before = probe::windowRect(app.form());
        require(app.zoomed() == maximized, "the form did not start " + std::string(maximized ? "maximized" : "normal"));
        app.clickCaption(HTMINBUTTON);
        expectHiddenToTray(app, "a click on the minimize box");
        app.clickIcon();
        awaitShown(app, "a click on the tray icon");
        app.sync();
        app.await([&] { return probe::hasTaskbarButton(app.form()); }, "the taskbar button to come back");
        Expect expect;
        // The click made the taskbar the foreground window; a form that asks for activation
        // as it shows takes that over.
        expect(GetForegroundWindow() != app.form(), "the form became the active window: it asked for activation");
        const RECT after = probe::windowRect(app.form());
        expect(after == before, "the form moved: it was at " + probe::describe(before) + ", now " + probe::describe(after));
        expect(app.zoomed() == maximized, "maximized: " + yesNo(app.zoomed()) + ", expected " + yesNo(maximized));
        expect(!app.iconic(), "the form came back minimized");
        expect(app.iconPresent(), "the tray icon is gone");
        expect.verify(std::string("shown again from the tray, ") + (maximized ? "maximized" : "normal") + " (" +
                      app.describe() + ")");
    }
}

// The shows and hides the earlier clicks caused. One more single click on the icon marks their
// end: clicks are handled in order, so once its change is seen every earlier click has acted.
size_t changesBeforeMarkerClick(Session& session, Instance& app, const VisibilityLog& log)
{
    session.input.awaitClickGap();
    const size_t before = log.changes();
    const bool wasVisible = app.visible();
    app.clickIcon();
    app.await([&] { return log.changes() > before; },
              std::string("a single click on the tray icon to ") + (wasVisible ? "hide" : "show") + " the form");
    return before;
}

void trayDoubleClickCase(Session& session)
{
    Instance app(session);
    VisibilityLog log(app.form());
    app.clickIcon(Button::left, 2);
    const size_t changes = changesBeforeMarkerClick(session, app, log);
    require(changes == 1, "a double click on the tray icon showed or hid the form " + std::to_string(changes) +
                              " times, expected once (" + app.describe() + ")");
    require(log.visible(), "the form is hidden after a double click and a single click");
}

void trayOtherButtonsCase(Session& session)
{
    Instance app(session);
    VisibilityLog log(app.form());
    app.clickIcon(Button::right);
    app.clickIcon(Button::middle);
    const size_t changes = changesBeforeMarkerClick(session, app, log);
    require(changes == 0, "right and middle clicks on the tray icon showed or hid the form " +
                              std::to_string(changes) + " times (" + app.describe() + ")");
    require(!log.visible(), "a single click did not hide the form");
}

void otherSysCommandCase(Session& session)
{
    Instance app(session);
    for (const WPARAM command : {WPARAM{0xF021}, WPARAM{0xF02F}}) {
        PostMessageW(app.form(), WM_SYSCOMMAND, command, 0);
        expectMinimizedToTaskbar(app, "a posted WM_SYSCOMMAND " + probe::hex(command));
        ShowWindowAsync(app.form(), SW_RESTORE);
        app.await([&] { return !app.iconic() && app.visible(); }, "the form to be restored");
    }
}

void startMinimizedCase(Session& session)
{
    Instance app(session, probe::StartOptions::shown(SW_SHOWMINNOACTIVE));
    expectMinimizedToTaskbar(app, "a start with wShowWindow 7");
    app.clickIcon();
    awaitHidden(app, "a click on the tray icon");
    require(app.iconPresent(), "the tray icon is gone (" + app.describe() + ")");
}

// A topmost window of the test's own over the form.
class Cover {
public:
    explicit Cover(RECT area)
    {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = L"ProgramTestCover";
        RegisterClassW(&wc);
        window_ = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"Cover", WS_POPUP, area.left, area.top,
                                  area.right - area.left, area.bottom - area.top, nullptr, nullptr, wc.hInstance,
                                  nullptr);
        require(window_ != nullptr, "cannot create the covering window");
        ShowWindow(window_, SW_SHOW);
        SetForegroundWindow(window_);
    }
    ~Cover() { DestroyWindow(window_); }
    Cover(const Cover&) = delete;
    Cover& operator=(const Cover&) = delete;
    HWND window() const { return window_; }

private:
    HWND window_ = nullptr;
};

void coveredCase(Session& session)
{
    Instance app(session);
    RECT area = probe::windowRect(app.form());
    InflateRect(&area, 20, 20);
    Cover cover(area);
    const RECT form = probe::windowRect(app.form());
    const POINT middle{(form.left + form.right) / 2, (form.top + form.bottom) / 2};
    waitFor([&] { return WindowFromPoint(middle) == cover.window(); }, deadline, "the form to be covered");
    app.clickIcon();
    awaitHidden(app, "a click on the tray icon while the form is covered");
}

void twoInstancesCase(Session& session)
{
    auto first = std::make_unique<Instance>(session);
    Instance second(session);
    Expect both;
    both(first->tooltipWindow() != second.tooltipWindow(), "both programs share one tray icon");
    both(first->iconPresent(), "the first program's icon is not in the tray");
    both(second.iconPresent(), "the second program's icon is not in the tray");
    both(first->form() != second.form(), "both programs share one form");
    both.verify("two programs running");

    session.spy.ensureFirst();
    PostMessageW(first->form(), WM_CLOSE, 0, 0);
    const auto status = first->process().waitExit(deadline);
    require(status == DWORD{0}, "the first program did not end with status 0 after WM_CLOSE");
    first->await([&] { return !first->tip().shown(); }, "the first program's icon to leave the tray");
    Expect expect;
    expect(second.process().running(), "the second program ended too");
    expect(second.iconPresent(), "the second program's icon left the tray with the first one's");
    expect(second.visible(), "the second program's form is no longer visible");
    expect.verify("after closing the first of two programs (" + second.describe() + ")");
}

void shellRestartCase(Session& session)
{
    Instance app(session);
    // A new shell starts with an empty tray.
    session.spy.ensureFirst();
    require(probe::removeTrayIcon(app.icon()), "the tray refused to remove the program's icon");
    app.await([&] { return !app.tip().shown(); }, "the removed icon to leave the tray");
    const auto tooltips = currentTooltips();
    const auto since = Clock::now();
    const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
    require(PostMessageW(HWND_BROADCAST, taskbarCreated, 0, 0) != FALSE, "cannot broadcast TaskbarCreated");
    app.awaitReadded(since, tooltips);
    require(app.iconPresent(), "the re-added icon is not in the tray (" + app.describe() + ")");
    app.clickIcon();
    awaitHidden(app, "a click on the re-added tray icon");
}

void endSessionCase(Session& session)
{
    Instance app(session);
    const HWND tray = app.icon().window;
    DWORD_PTR answer = 0;
    require(SendMessageTimeoutW(tray, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer) != 0,
            "the tray window did not answer WM_QUERYENDSESSION");
    require(answer != 0, "the tray window answered WM_QUERYENDSESSION with 0: it would stop the log-off");
    const auto since = Clock::now();
    session.spy.ensureFirst();
    SendMessageTimeoutW(tray, WM_ENDSESSION, 1, 0, SMTO_ABORTIFHUNG, 10000, &answer);
    app.await(
        [&] {
            const auto removal = session.spy.last(NIM_DELETE, tray);
            return removal && removal->at >= since;
        },
        "the program to remove its tray icon (NIM_DELETE) after WM_ENDSESSION");
    app.await([&] { return !app.tip().shown(); }, "the icon to leave the tray");
    require(!probe::trayHolds(app.icon()), "the tray still holds the icon");
}

const std::map<std::string, void (*)(Session&)> cases = {
    {"window", windowCase},
    {"placement", placementCase},
    {"showstate", showStateCase},
    {"close", closeCase},
    {"tooltip", tooltipCase},
    {"tray_icon", trayIconCase},
    {"minimize", minimizeCase},
    {"tray_restore", trayRestoreCase},
    {"tray_double_click", trayDoubleClickCase},
    {"tray_other_buttons", trayOtherButtonsCase},
    {"other_syscommand", otherSysCommandCase},
    {"start_minimized", startMinimizedCase},
    {"covered", coveredCase},
    {"two_instances", twoInstancesCase},
    {"shell_restart", shellRestartCase},
    {"end_session", endSessionCase},
};

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: program_test CASE PROGRAM.exe SCREENSHOT.png\n");
        return 2;
    }
    const std::string name = probe::narrow(argv[1]);
    const auto found = cases.find(name);
    if (found == cases.end()) {
        std::fprintf(stderr, "unknown case \"%s\"\n", name.c_str());
        return 2;
    }
    const std::string program = probe::narrow(argv[2]);
    const std::string shot = probe::narrow(argv[3]);
    const auto started = Clock::now();
    bool pictured = false;
    probe::onFirstFailure([&] {
        DeleteFileW(probe::windowsPath(shot).c_str());
        pictured = probe::screenshot(shot);
    });
    int status = 0;
    try {
        Session session{probe::windowsPath(program), {}, {}};
        std::printf("case %s against %s\n", name.c_str(), program.c_str());
        std::fflush(stdout);
        found->second(session);
    } catch (const std::exception& failure) {
        std::printf("FAILED: %s\n", failure.what());
        if (pictured)
            std::printf("screenshot: %s\n", shot.c_str());
        status = 1;
    }
    const auto took = std::chrono::duration_cast<probe::Millis>(Clock::now() - started).count();
    std::printf("case %s %s in %lld ms\n", name.c_str(), status == 0 ? "passed" : "failed", static_cast<long long>(took));
    return status;
}
