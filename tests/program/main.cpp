// Drives the program on the test run's Wine desktop like a user would, one case per run:
//   program_test CASE PROGRAM.exe SCREENSHOT.png [OUTPUT_FOLDER]
// (OUTPUT_FOLDER is where a case that makes files, such as the pictures in docs/, writes them.)
// Exit status 0 when the case holds; otherwise the reasons are printed and a picture of the
// screen is written to SCREENSHOT.png.
#include "Instance.h"

#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <optional>

namespace {

using namespace program;
using Button = probe::XInput::Button;
using probe::Clock;
using probe::Fail;
using probe::operator==;
using probe::Require;
using probe::WaitFor;

std::string YesNo(bool value) { return value ? "yes" : "no"; }

// Every show and hide of a window, seen by sampling it at each poll of the waits.
class VisibilityLog {
 public:
  explicit VisibilityLog(HWND window) : window_(window), visible_(IsWindowVisible(window) != FALSE)
  {
  }
  size_t Changes() const { return changes_; }
  bool Visible() const { return visible_; }

 private:
  void Sample()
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
  probe::Sampler sampler_{[this] { Sample(); }};
};

// A window of the test's own just below the form in the z-order: the form's window, hidden or
// minimized while active, hands the activation to it, and the system waits for this thread to
// take it. What the form looks like at that moment shows a hide that a minimize then undoes,
// which a look at the form afterwards could not see.
class NextInLine {
 public:
  explicit NextInLine(HWND form) : form_(form)
  {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW wc{};
    wc.lpfnWndProc = &Procedure;
    wc.hInstance = instance;
    wc.lpszClassName = L"NotifierTestNextInLine";
    RegisterClassW(&wc);  // fails harmlessly when registered before
    window_ = CreateWindowExW(0, wc.lpszClassName, L"next in line", WS_POPUP | WS_VISIBLE, 600, 300,
                              40, 40, nullptr, nullptr, instance, nullptr);
    Require(window_ != nullptr, "cannot create the window next in line");
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~NextInLine() { DestroyWindow(window_); }
  NextInLine(const NextInLine&) = delete;
  NextInLine& operator=(const NextInLine&) = delete;

  // Puts this window just below the form, which must be the one active.
  void LineUp()
  {
    Require(SetForegroundWindow(form_) != FALSE, "cannot activate the form");
    SetWindowPos(window_, form_, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    seen_.clear();
  }
  // Whether the form was visible each time this window took the activation since LineUp (a
  // minimized window stays active under Wine; a hidden one hands the activation on).
  const std::vector<bool>& FormVisibleWhenActivated() const { return seen_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam,
                                    LPARAM lParam) noexcept
  {
    auto* self = reinterpret_cast<NextInLine*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE && self) {
      try {
        self->seen_.push_back(IsWindowVisible(self->form_) != FALSE);
      } catch (...) {
      }
    }
    return DefWindowProcW(window, message, wParam, lParam);
  }
  HWND form_;
  HWND window_ = nullptr;
  std::vector<bool> seen_;
};

void AwaitHidden(const Instance& app, const std::string& after)
{
  app.Await([&] { return !app.Visible(); }, "the form to hide after " + after);
}

void AwaitShown(const Instance& app, const std::string& after)
{
  app.Await([&] { return app.Visible(); }, "the form to show after " + after);
}

// Hidden as the minimize box hides it: not minimized, no taskbar button, icon still there.
void ExpectHiddenToTray(const Instance& app, const std::string& after)
{
  AwaitHidden(app, after);
  probe::WaitUntil([&] { return !probe::HasTaskbarButton(app.Form()); }, Deadline);
  Expect expect;
  expect(!app.Iconic(), "the form is minimized (IsIconic), expected only hidden");
  expect(!probe::HasTaskbarButton(app.Form()), "the taskbar still shows a button for the form");
  expect(!probe::WindowsWouldShowButton(app.Form()),
         "Windows would show a taskbar button for the form");
  expect(app.IconPresent(), "the tray icon is gone");
  expect(app.Process().Running(), "the program ended");
  expect.Verify("after " + after + " (" + app.Describe() + ")");
}

// Minimized the ordinary way: iconic, still visible, with its taskbar button.
void ExpectMinimizedToTaskbar(const Instance& app, const std::string& after)
{
  app.Await([&] { return app.Iconic(); }, "the form to be minimized after " + after);
  app.Await([&] { return probe::HasTaskbarButton(app.Form()); },
            "a taskbar button for the minimized form after " + after);
  Expect expect;
  expect(app.Visible(), "the minimized form is not visible (hidden instead of minimized)");
  expect(probe::WindowsWouldShowButton(app.Form()),
         "Windows would show no taskbar button for the form");
  expect.Verify("after " + after + " (" + app.Describe() + ")");
}

// The caption shows the application's icon: a program that set none shows a stock one.
bool CaptionShowsIcon(const Session& session, HWND form)
{
  const RECT frame = probe::WindowRect(form);
  const LONG captionBottom =
      frame.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
  const RECT captionStart{frame.left, frame.top, frame.left + 2 * GetSystemMetrics(SM_CYCAPTION),
                          captionBottom};
  const SIZE smallIcon{GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON)};
  return probe::WaitUntil(
      [&] { return probe::ScreenShowsIcon(captionStart, session.Exe, L"MAINICON", smallIcon); },
      Deadline);
}

int CALLBACK FontFound(const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) noexcept
{
  *reinterpret_cast<bool*>(found) = true;
  return 0;
}

// ---- cases --------------------------------------------------------------------------------

void WindowCase(Session& session)
{
  Instance app(session);
  const HWND form = app.Form();
  app.Await([&] { return probe::HasTaskbarButton(form); }, "a taskbar button for the form");

  Expect expect;
  const RECT client = probe::ClientRect(form);
  expect(client.right == 286 && client.bottom == 75,
         "client area is " + std::to_string(client.right) + "x" + std::to_string(client.bottom) +
             ", expected 286x75");
  const LONG_PTR style = probe::Style(form);
  const struct {
    LONG_PTR Bits;
    const char* Name;
  } styles[] = {{WS_CAPTION, "WS_CAPTION"},
                {WS_SYSMENU, "WS_SYSMENU"},
                {WS_THICKFRAME, "WS_THICKFRAME"},
                {WS_MINIMIZEBOX, "WS_MINIMIZEBOX"},
                {WS_MAXIMIZEBOX, "WS_MAXIMIZEBOX"}};
  for (const auto& s : styles)
    expect((style & s.Bits) == s.Bits, std::string("style lacks ") + s.Name + " (style " +
                                           probe::Hex(static_cast<UINT_PTR>(style)) + ")");
  expect((probe::ExStyle(form) & WS_EX_APPWINDOW) != 0, "extended style lacks WS_EX_APPWINDOW");

  expect(CaptionShowsIcon(session, form), "the title bar does not show the MAINICON icon");

  expect(probe::HasTaskbarButton(form), "the taskbar shows no button for the form");
  expect(probe::WindowsWouldShowButton(form), "Windows would show no taskbar button for the form");

  // The form's face is painted with the button face colour.
  RECT inside = probe::ClientRect(form);
  POINT centre{inside.right / 2, inside.bottom / 2};
  ClientToScreen(form, &centre);
  HDC screen = GetDC(nullptr);
  COLORREF seen = CLR_INVALID;
  probe::WaitUntil(
      [&] { return (seen = GetPixel(screen, centre.x, centre.y)) == GetSysColor(COLOR_BTNFACE); },
      Deadline);
  ReleaseDC(nullptr, screen);
  expect(seen == GetSysColor(COLOR_BTNFACE), "the client area is painted " + probe::Hex(seen) +
                                                 ", expected the button face colour " +
                                                 probe::Hex(GetSysColor(COLOR_BTNFACE)));

  // The application's own window and the tray's callback window stay off the taskbar.
  bool sawToolWindow = false;
  for (HWND window : probe::TopLevelWindows(app.Pid())) {
    if (window == form)
      continue;
    const std::string name = "window " + probe::Hex(reinterpret_cast<UINT_PTR>(window)) + " \"" +
                             probe::Narrow(probe::WindowText(window)) + "\" (" +
                             probe::Narrow(probe::ClassName(window)) + ")";
    if (probe::WindowText(window).empty() && (probe::ExStyle(window) & WS_EX_TOOLWINDOW))
      sawToolWindow = true;
    expect(!probe::HasTaskbarButton(window), name + " has a taskbar button");
    expect(!probe::WindowsWouldShowButton(window),
           "Windows would show a taskbar button for " + name);
  }
  expect(sawToolWindow,
         "the process has no tool window with empty text (the application's own window)");
  expect(!IsWindowVisible(app.Icon().Window), "the tray callback window is visible");
  expect.Verify("the form as started (" + app.Describe() + ")");
}

void PlacementCase(Session& session)
{
  for (POINT at : {POINT{123, 77}, POINT{301, 211}}) {
    Instance app(session, probe::StartOptions::At(at));
    const RECT r = probe::WindowRect(app.Form());
    Require(r.left == at.x && r.top == at.y,
            "started with STARTF_USEPOSITION at (" + std::to_string(at.x) + "," +
                std::to_string(at.y) + ") the form's top-left is (" + std::to_string(r.left) + "," +
                std::to_string(r.top) + "): it is not placed by default");
  }
}

void ShowStateCase(Session& session)
{
  const struct {
    WORD Show;
    bool Zoomed;
    bool Iconic;
  } rows[] = {
      {SW_SHOWMAXIMIZED, true, false}, {SW_SHOWMINNOACTIVE, false, true},
      {SW_SHOWNORMAL, false, false},   {SW_SHOWMINIMIZED, false, false},
      {SW_HIDE, false, false},
  };
  for (const auto& row : rows) {
    Instance app(session, probe::StartOptions::Shown(row.Show));
    app.Await([&] { return probe::HasTaskbarButton(app.Form()); }, "a taskbar button for the form");
    Expect expect;
    expect(app.Zoomed() == row.Zoomed,
           "maximized: " + YesNo(app.Zoomed()) + ", expected " + YesNo(row.Zoomed));
    expect(app.Iconic() == row.Iconic,
           "minimized: " + YesNo(app.Iconic()) + ", expected " + YesNo(row.Iconic));
    expect(app.Visible(), "the form is not visible");
    expect(probe::WindowsWouldShowButton(app.Form()),
           "Windows would show no taskbar button for the form");
    expect.Verify("started with wShowWindow " + std::to_string(row.Show) + " (" + app.Describe() +
                  ")");
  }
}

void CloseCase(Session& session)
{
  const struct {
    const char* How;
    void (*Close)(Session&, Instance&);
  } ways[] = {
      {"a click on the close box", [](Session&, Instance& app) { app.ClickCaption(HTCLOSE); }},
      {"Alt+F4",
       [](Session& s, Instance& app) {
         s.Input.Click(CaptionPoint(app.Form(), HTCAPTION));
         app.Await([&] { return GetForegroundWindow() == app.Form(); },
                   "the clicked form to be active");
         s.Input.Key("alt+F4");
       }},
      {"a posted WM_CLOSE",
       [](Session&, Instance& app) { PostMessageW(app.Form(), WM_CLOSE, 0, 0); }},
  };
  for (const auto& way : ways) {
    Instance app(session);
    session.Spy.EnsureFirst();
    way.Close(session, app);
    const auto status = app.Process().WaitExit(Deadline);
    Require(status.has_value(),
            std::string("the program still runs after ") + way.How + " (" + app.Describe() + ")");
    Expect expect;
    expect(*status == 0, "exit status " + std::to_string(*status) + ", expected 0");
    // Wine drops a dead window's icon by itself: only the request shows the program removed it.
    expect(session.Spy.Last(NIM_DELETE, app.Icon().Window).has_value(),
           "the program did not remove its tray icon (no NIM_DELETE) before it ended");
    expect.Verify(std::string("after ") + way.How);
  }
}

void TooltipCase(Session& session)
{
  const std::wstring longTail(140, L'X');
  const std::wstring smiley = L"\U0001F600";  // two UTF-16 units
  const struct {
    std::wstring File;
    std::wstring Tooltip;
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
    RenamedCopy copy(session.Exe, name.File);
    Instance app(session, {}, copy.Path());
    const bool registered = (app.AddRequest().Flags & NIF_TIP) != 0;
    Require(registered == !name.Tooltip.empty(),
            "started as \"" + probe::Narrow(name.File) + "\", the icon was added " +
                (registered ? "with" : "without") + " a tooltip (NIF_TIP)");
    const std::wstring seen = app.Tip().Text;
    Require(seen == name.Tooltip, "started as \"" + probe::Narrow(name.File) +
                                      "\", the tray tooltip is \"" + probe::Narrow(seen) + "\" (" +
                                      std::to_string(seen.size()) + " units), expected \"" +
                                      probe::Narrow(name.Tooltip) + "\" (" +
                                      std::to_string(name.Tooltip.size()) + " units)");
  }
}

void TrayIconCase(Session& session)
{
  Instance app(session);
  Expect expect;
  expect(!app.AddRequest().SenderShowedWindow, "the icon was added after the form was shown");
  expect(app.IconPresent(), "the icon is not in the tray");
  expect.Verify("the tray icon (" + app.Describe() + ")");
}

void MinimizeCase(Session& session)
{
  const struct {
    const char* How;
    void (*Minimize)(Session&, Instance&);
  } ways[] = {
      {"a click on the minimize box",
       [](Session&, Instance& app) { app.ClickCaption(HTMINBUTTON); }},
      {"Minimize in the system menu",
       [](Session& s, Instance& app) {
         s.Input.Click(CaptionPoint(app.Form(), HTCAPTION));
         app.Await([&] { return GetForegroundWindow() == app.Form(); },
                   "the clicked form to be active");
         s.Input.Key("alt+space");
         s.Input.Key("n");
       }},
  };
  for (const auto& way : ways) {
    Instance app(session);
    way.Minimize(session, app);
    ExpectHiddenToTray(app, way.How);
  }
}

void TrayRestoreCase(Session& session)
{
  for (const bool maximized : {false, true}) {
    probe::StartOptions options;
    if (maximized)
      options.ShowState = SW_SHOWMAXIMIZED;
    Instance app(session, options);
    const RECT before = probe::WindowRect(app.Form());
    Require(app.Zoomed() == maximized,
            "the form did not start " + std::string(maximized ? "maximized" : "normal"));
    app.ClickCaption(HTMINBUTTON);
    ExpectHiddenToTray(app, "a click on the minimize box");
    app.ClickIcon();
    AwaitShown(app, "a click on the tray icon");
    app.Sync();
    app.Await([&] { return probe::HasTaskbarButton(app.Form()); },
              "the taskbar button to come back");
    Expect expect;
    // The click made the taskbar the foreground window; a form that asks for activation
    // as it shows takes that over.
    expect(GetForegroundWindow() != app.Form(),
           "the form became the active window: it asked for activation");
    const RECT after = probe::WindowRect(app.Form());
    expect(after == before, "the form moved: it was at " + probe::Describe(before) + ", now " +
                                probe::Describe(after));
    expect(app.Zoomed() == maximized,
           "maximized: " + YesNo(app.Zoomed()) + ", expected " + YesNo(maximized));
    expect(!app.Iconic(), "the form came back minimized");
    expect(app.IconPresent(), "the tray icon is gone");
    expect.Verify(std::string("shown again from the tray, ") +
                  (maximized ? "maximized" : "normal") + " (" + app.Describe() + ")");
  }
}

// The shows and hides the earlier clicks caused. One more single click on the icon marks their
// end: clicks are handled in order, so once its change is seen every earlier click has acted.
size_t ChangesBeforeMarkerClick(Session& session, Instance& app, const VisibilityLog& log)
{
  session.Input.AwaitClickGap();
  const size_t before = log.Changes();
  const bool wasVisible = app.Visible();
  app.ClickIcon();
  app.Await([&] { return log.Changes() > before; },
            std::string("a single click on the tray icon to ") + (wasVisible ? "hide" : "show") +
                " the form");
  return before;
}

void TrayDoubleClickCase(Session& session)
{
  Instance app(session);
  VisibilityLog log(app.Form());
  app.ClickIcon(Button::Left, 2);
  // Clicks further apart than the double-click time are two clicks: on a machine too busy to
  // send them closer, either count is right.
  const auto span = session.Input.LastClickSpan();
  const bool double_ = span < Millis(GetDoubleClickTime());
  const size_t changes = ChangesBeforeMarkerClick(session, app, log);
  if (!double_) {
    std::printf("the two clicks came %lld ms apart, not a double click: not judged\n",
                static_cast<long long>(span.count()));
    Require(changes == 1 || changes == 2, "two clicks on the tray icon showed or hid the form " +
                                              std::to_string(changes) + " times");
    return;
  }
  Require(changes == 1, "a double click on the tray icon showed or hid the form " +
                            std::to_string(changes) + " times, expected once (" + app.Describe() +
                            ")");
  Require(log.Visible(), "the form is hidden after a double click and a single click");
}

void TrayOtherButtonsCase(Session& session)
{
  Instance app(session);
  VisibilityLog log(app.Form());
  app.ClickIcon(Button::Right);
  app.ClickIcon(Button::Middle);
  const size_t changes = ChangesBeforeMarkerClick(session, app, log);
  Require(changes == 0, "right and middle clicks on the tray icon showed or hid the form " +
                            std::to_string(changes) + " times (" + app.Describe() + ")");
  Require(!log.Visible(), "a single click did not hide the form");
}

void TrayKeyboardCase(Session& session)
{
  Instance app(session);
  // Without a declared version the shell tells the icon nothing of the keyboard.
  const auto declared = session.Spy.Last(NIM_SETVERSION, app.Icon().Window);
  Require(
      declared && declared->At > app.AddRequest().At && declared->Version == NOTIFYICON_VERSION,
      "the program did not declare notification version 3 (NIM_SETVERSION) after adding its icon");

  // Space sends one key selection, Enter two at once; each press shows or hides the form once.
  const DWORD gap = GetDoubleClickTime() + 250;
  const struct {
    const char* What;
    int Selections;
    DWORD Apart;
    int Toggles;
  } presses[] = {
      {"one key selection (Space)", 1, 0, 1},
      {"two key selections at once (Enter)", 2, 0, 1},
      {"two key selections further apart than the double-click time", 2, gap, 2},
  };
  for (const auto& press : presses) {
    Sleep(gap);
    int toggles = 0;
    // The program reads the clock while it handles each selection, between these two readings.
    const DWORD start = GetTickCount();
    for (int i = 0; i < press.Selections; ++i) {
      if (i > 0)
        Sleep(press.Apart);
      const bool before = app.Visible();
      app.Notify(NIN_KEYSELECT);
      toggles += app.Visible() != before ? 1 : 0;
    }
    const DWORD span = GetTickCount() - start;
    // Selections sent at once but handled further apart than the double-click time, on a busy
    // machine, are two presses: either count is right.
    if (press.Apart == 0 && press.Selections > 1 && span >= GetDoubleClickTime()) {
      std::printf("%s took %lu ms: not judged\n", press.What, span);
      continue;
    }
    Require(toggles == press.Toggles,
            std::string(press.What) + " showed or hid the form " + std::to_string(toggles) +
                " times, expected " + std::to_string(press.Toggles) + " (" + app.Describe() + ")");
  }

  // A versioned icon hears NIN_SELECT after the button-up of each click: the same click.
  VisibilityLog log(app.Form());
  session.Input.AwaitClickGap();
  const bool before = app.Visible();
  app.ClickIcon();
  app.Await([&] { return app.Visible() != before; },
            "a click on the tray icon to show or hide the form");
  app.Notify(NIN_SELECT);
  Require(app.Visible() != before, "NIN_SELECT after a click showed or hid the form again");
  const size_t changes = ChangesBeforeMarkerClick(session, app, log);
  Require(changes == 1, "a click on the tray icon showed or hid the form " +
                            std::to_string(changes) + " times, expected once (" + app.Describe() +
                            ")");
}

// An icon of the test's own. Wine's taskbar shows only while its tray holds some icon; a real
// shell's stays whatever the tray holds.
class StandInIcon {
 public:
  StandInIcon()
  {
    window_ = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                              nullptr, GetModuleHandleW(nullptr), nullptr);
    Require(window_ != nullptr, "cannot create the stand-in icon's window");
    data_.cbSize = sizeof data_;
    data_.hWnd = window_;
    data_.uID = 1;
    data_.uFlags = NIF_ICON;
    data_.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
    Require(Shell_NotifyIconW(NIM_ADD, &data_) != FALSE, "the tray refused the test's own icon");
  }
  ~StandInIcon()
  {
    Shell_NotifyIconW(NIM_DELETE, &data_);
    DestroyWindow(window_);
  }
  StandInIcon(const StandInIcon&) = delete;
  StandInIcon& operator=(const StandInIcon&) = delete;

 private:
  HWND window_ = nullptr;
  NOTIFYICONDATAW data_{};
};

// A shell that does not take the icon: the program runs without it, and a minimize leaves the
// window on the taskbar until the icon is in.
void TrayRefusedCase(Session& session)
{
  const StandInIcon taskbarKeeper;
  session.Spy.AnswerAdds(probe::TraySpy::Answer::Refuse);
  Instance app(session, {}, {}, Instance::Until::IconAsked);
  Require(!probe::TrayHolds(app.Icon()), "the tray holds an icon it refused");
  NextInLine next(app.Form());
  next.LineUp();
  app.ClickCaption(HTMINBUTTON);
  ExpectMinimizedToTaskbar(app, "a click on the minimize box while the shell refuses the icon");
  // Hidden first and then minimized by the system, it would end up looking the same.
  const auto& seen = next.FormVisibleWhenActivated();
  Require(std::find(seen.begin(), seen.end(), false) == seen.end(),
          "the minimize hid the form while the shell refused the icon");
  ShowWindowAsync(app.Form(), SW_RESTORE);
  app.Await([&] { return !app.Iconic() && app.Visible(); }, "the form to be restored");

  session.Spy.AnswerAdds(probe::TraySpy::Answer::Shell);
  const auto tooltips = CurrentTooltips();
  const auto since = Clock::now();
  session.Spy.EnsureFirst();
  Require(PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0) != FALSE,
          "cannot broadcast TaskbarCreated");
  app.AwaitReadded(since, tooltips);
  next.LineUp();
  app.ClickCaption(HTMINBUTTON);
  ExpectHiddenToTray(app, "a click on the minimize box once the icon is in");
  // The window next in line sees a hide.
  app.Await([&] { return !next.FormVisibleWhenActivated().empty(); },
            "the form to hand the activation on as it hides");
  Require(!next.FormVisibleWhenActivated().front(),
          "the form was still visible when it handed the activation on as it hid");
}

// An add that fails after the shell took it, as one that times out does: the icon there is
// the program's to remove at the end.
void TrayTimedOutCase(Session& session)
{
  session.Spy.AnswerAdds(probe::TraySpy::Answer::TimeOut);
  Instance app(session);
  session.Spy.EnsureFirst();
  PostMessageW(app.Form(), WM_CLOSE, 0, 0);
  const auto status = app.Process().WaitExit(Deadline);
  Require(status == DWORD{0},
          "the program did not end with status 0 after WM_CLOSE (" + app.Describe() + ")");
  Require(
      session.Spy.Last(NIM_DELETE, app.Icon().Window).has_value(),
      "the program did not remove the icon whose add timed out (no NIM_DELETE) before it ended");
}

// The requests the program's icon window made of the tray.
std::vector<probe::TraySpy::Request> RequestsOf(const Session& session, HWND window)
{
  std::vector<probe::TraySpy::Request> found;
  for (const auto& request : session.Spy.Requests())
    if (request.Window == window)
      found.push_back(request);
  return found;
}

// A shell that is not ready at the start and then takes the icon without announcing itself: the
// program asks again by itself, no more than once a second, and stops asking once the icon is in.
void TrayRetryCase(Session& session)
{
  const StandInIcon taskbarKeeper;
  session.Spy.AnswerAdds(probe::TraySpy::Answer::Refuse);
  const auto tooltips = CurrentTooltips();
  Instance app(session, {}, {}, Instance::Until::IconAsked);
  probe::WaitUntil([] { return false; }, 4s);
  session.Spy.AnswerAdds(probe::TraySpy::Answer::Shell);
  const auto accepted = Clock::now();

  std::vector<Clock::time_point> refused;
  for (const auto& request : RequestsOf(session, app.Icon().Window))
    if (request.Message == NIM_ADD && request.At < accepted)
      refused.push_back(request.At);
  Require(refused.size() >= 2, "the program did not ask for its refused icon again in 4 s (" +
                                   std::to_string(refused.size()) + " NIM_ADD)");
  for (size_t i = 1; i < refused.size(); ++i) {
    const auto apart = std::chrono::duration_cast<Millis>(refused[i] - refused[i - 1]);
    // A timer may come a little early by the test's clock.
    Require(apart >= 900ms, "two adds of the refused icon " + std::to_string(apart.count()) +
                                " ms apart, expected at most one a second");
  }

  app.AwaitReadded(accepted, tooltips);
  const auto in = Clock::now();
  Require(in - accepted < 20s,
          "the icon came only " +
              std::to_string(std::chrono::duration_cast<Millis>(in - accepted).count()) +
              " ms after the shell took it");
  // The add that put it in ends with the icon's version: the tray may show the icon before that
  // request has arrived.
  app.Await(
      [&] {
        const auto version = session.Spy.Last(NIM_SETVERSION, app.Icon().Window);
        return version && version->At > accepted;
      },
      "the program to declare the version of its icon that came in");
  const size_t requests = RequestsOf(session, app.Icon().Window).size();
  probe::WaitUntil([] { return false; }, 4s);
  const auto after = RequestsOf(session, app.Icon().Window);
  Require(after.size() == requests, "the program asked the tray again (" +
                                        std::to_string(after.size() - requests) +
                                        " requests) in the 4 s after its icon was in");
  app.ClickIcon();
  AwaitHidden(app, "a click on the icon that came in by itself");
}

// A window hidden to the tray whose icon a new shell then refuses has no way back but its
// taskbar button: it comes back minimized, without taking the focus, and the icon, once in
// again, still shows and hides it.
void TrayLostCase(Session& session)
{
  const StandInIcon taskbarKeeper;
  Instance app(session);
  app.ClickCaption(HTMINBUTTON);
  ExpectHiddenToTray(app, "a click on the minimize box");

  // A new shell starts with an empty tray, and this one refuses the icon.
  session.Spy.EnsureFirst();
  Require(probe::RemoveTrayIcon(app.Icon()), "the tray refused to remove the program's icon");
  app.Await([&] { return !app.Tip().Shown(); }, "the removed icon to leave the tray");
  session.Spy.AnswerAdds(probe::TraySpy::Answer::Refuse);
  const HWND active = GetForegroundWindow();
  const auto since = Clock::now();
  Require(PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0) != FALSE,
          "cannot broadcast TaskbarCreated");
  app.Await(
      [&] {
        const auto add = session.Spy.Last(NIM_ADD, app.Icon().Window);
        return add && add->At > since;
      },
      "the program to ask the new shell for its icon");
  probe::WaitFor(
      [&] { return app.Visible() && app.Iconic() && probe::HasTaskbarButton(app.Form()); }, 2s,
      "the hidden form to come back minimized on its taskbar button (" + app.Describe() + ")");
  Expect back;
  back(GetForegroundWindow() == active, "the form that came back took the focus");
  back(probe::WindowsWouldShowButton(app.Form()), "Windows would show no taskbar button");
  back.Verify("after the new shell refused the icon (" + app.Describe() + ")");

  const auto tooltips = CurrentTooltips();
  const auto accepted = Clock::now();
  session.Spy.AnswerAdds(probe::TraySpy::Answer::Shell);
  app.AwaitReadded(accepted, tooltips);
  Require(app.Visible() && app.Iconic(),
          "the form changed when the icon came back (" + app.Describe() + ")");
  app.ClickIcon();
  AwaitHidden(app, "a click on the icon that came back");
  app.ClickIcon();
  AwaitShown(app, "a second click on the icon that came back");
  Require(app.Iconic(), "the form came back from the tray not minimized, as it was when hidden (" +
                            app.Describe() + ")");
}

// The desktop at another size while this lives: Wine's virtual desktop takes any mode it lists,
// at once, and moves no window, visible or hidden. The size is put back whatever happens.
class DesktopSize {
 public:
  DesktopSize(DWORD width, DWORD height) : lost_(0)
  {
    old_.dmSize = sizeof old_;
    Require(EnumDisplaySettingsW(nullptr, ENUM_CURRENT_SETTINGS, &old_) != FALSE,
            "cannot read the desktop's size");
    lost_ = static_cast<LONG>(old_.dmPelsWidth) - static_cast<LONG>(width);
    DEVMODEW mode = old_;
    mode.dmPelsWidth = width;
    mode.dmPelsHeight = height;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    Require(ChangeDisplaySettingsW(&mode, 0) == DISP_CHANGE_SUCCESSFUL,
            "cannot make the desktop " + std::to_string(width) + "x" + std::to_string(height));
    WaitFor([&] { return GetSystemMetrics(SM_CXSCREEN) == static_cast<int>(width); }, Deadline,
            "the desktop to shrink");
  }
  ~DesktopSize()
  {
    DEVMODEW mode = old_;
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    ChangeDisplaySettingsW(&mode, 0);
    probe::WaitUntil(
        [&] { return GetSystemMetrics(SM_CXSCREEN) == static_cast<int>(old_.dmPelsWidth); },
        Deadline);
  }
  DesktopSize(const DesktopSize&) = delete;
  DesktopSize& operator=(const DesktopSize&) = delete;
  // The tray draws its icons from the right, but its tooltips keep their old places: an icon is
  // this much further left than its tooltip says.
  LONG WidthLost() const { return lost_; }

 private:
  DEVMODEW old_{};
  LONG lost_;
};

void ClickShiftedIcon(Session& session, const Instance& app, const DesktopSize& desktop)
{
  const probe::TrayTip tip = app.Tip();
  Require(tip.Shown(), "the program's tray icon is not on the taskbar, nothing to click");
  session.Input.AwaitClickGap();
  session.Input.Click({tip.Centre().x - desktop.WidthLost(), tip.Centre().y});
}

// Where a user can take hold of the window: one work area holds its title bar's height and a
// hundred pixels of its width.
void ExpectGrabbable(const Instance& app, const RECT& sizeBefore, const std::string& after)
{
  // A window being restored shows before it reaches its place.
  probe::WaitUntil(
      [&] {
        const RECT now = probe::WindowRect(app.Form());
        return now.right - now.left == sizeBefore.right - sizeBefore.left &&
               now.bottom - now.top == sizeBefore.bottom - sizeBefore.top;
      },
      Deadline);
  const RECT frame = probe::WindowRect(app.Form());
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  Require(GetMonitorInfoW(MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST), &monitor) != FALSE,
          "cannot read the monitor's work area");
  const RECT work = monitor.rcWork;
  const LONG titleBottom =
      frame.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
  const LONG shared = std::min(frame.right, work.right) - std::max(frame.left, work.left);
  Expect expect;
  expect(frame.top + GetSystemMetrics(SM_CYFRAME) >= work.top && titleBottom <= work.bottom &&
             shared >= std::min<LONG>(100, frame.right - frame.left),
         "the title bar is out of reach: the form is at " + probe::Describe(frame) +
             ", the work area " + probe::Describe(work));
  expect(frame.right - frame.left == sizeBefore.right - sizeBefore.left &&
             frame.bottom - frame.top == sizeBefore.bottom - sizeBefore.top,
         "the form's size changed: it was " + probe::Describe(sizeBefore) + ", now " +
             probe::Describe(frame));
  expect.Verify("after " + after + " (" + app.Describe() + ")");
}

// Low on the desktop, where a smaller one has no room for it.
RECT PlaceLow(const Instance& app)
{
  const RECT frame = probe::WindowRect(app.Form());
  Require(SetWindowPos(app.Form(), nullptr, 200, 620, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE,
          "cannot move the form");
  app.Await([&] { return probe::WindowRect(app.Form()).top == 620; }, "the form to move down");
  return frame;
}

// The screen shrinks while the form is hidden in the tray, as when a monitor is unplugged: the
// form comes back where its title bar can be grabbed, and its size stays.
void ScreenShrinksCase(Session& session)
{
  {
    Instance app(session);
    const RECT size = PlaceLow(app);
    app.ClickCaption(HTMINBUTTON);
    ExpectHiddenToTray(app, "a click on the minimize box");
    const DesktopSize smaller(800, 600);
    ClickShiftedIcon(session, app, smaller);
    AwaitShown(app, "a click on the tray icon");
    ExpectGrabbable(app, size, "the screen shrank while the form was hidden");
    ClickShiftedIcon(session, app, smaller);
    AwaitHidden(app, "a second click on the tray icon");
  }
  {
    Instance app(session);
    const RECT size = PlaceLow(app);
    app.ClickCaption(HTMAXBUTTON);
    app.Await([&] { return app.Zoomed(); }, "the form to maximize");
    app.ClickCaption(HTMINBUTTON);
    ExpectHiddenToTray(app, "a click on the minimize box of the maximized form");
    const DesktopSize smaller(800, 600);
    ClickShiftedIcon(session, app, smaller);
    AwaitShown(app, "a click on the tray icon");
    app.Sync();
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    GetMonitorInfoW(MonitorFromWindow(app.Form(), MONITOR_DEFAULTTONEAREST), &monitor);
    const RECT maximized = probe::WindowRect(app.Form());
    // Maximized, its borders lie just outside the work area it fills.
    RECT border{};
    AdjustWindowRectEx(&border, static_cast<DWORD>(GetWindowLongW(app.Form(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongW(app.Form(), GWL_EXSTYLE)));
    const RECT work = monitor.rcWork;
    const RECT filled{work.left + border.left, work.top - border.bottom, work.right + border.right,
                      work.bottom + border.bottom};
    Require(app.Zoomed() && EqualRect(&maximized, &filled),
            "the form did not come back maximized on the smaller screen: it is at " +
                probe::Describe(maximized) + ", not " + probe::Describe(filled) +
                ", the work area " + probe::Describe(work) + " (" + app.Describe() + ")");
    PostMessageW(app.Form(), WM_SYSCOMMAND, SC_RESTORE, 0);
    app.Await([&] { return !app.Zoomed(); }, "the form to be restored");
    app.Sync();
    ExpectGrabbable(app, size, "the maximized form came back on a smaller screen and was restored");
  }
  {
    const StandInIcon taskbarKeeper;
    Instance app(session);
    const RECT size = PlaceLow(app);
    app.ClickCaption(HTMINBUTTON);
    ExpectHiddenToTray(app, "a click on the minimize box");
    session.Spy.EnsureFirst();
    Require(probe::RemoveTrayIcon(app.Icon()), "the tray refused to remove the program's icon");
    session.Spy.AnswerAdds(probe::TraySpy::Answer::Refuse);
    Require(PostMessageW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0) != FALSE,
            "cannot broadcast TaskbarCreated");
    app.Await([&] { return app.Visible() && app.Iconic(); },
              "the hidden form to come back minimized when its icon was lost");
    const DesktopSize smaller(800, 600);
    // What the taskbar's button sends; Wine's taskbar shows none for this window.
    PostMessageW(app.Form(), WM_SYSCOMMAND, SC_RESTORE, 0);
    app.Await([&] { return app.Visible() && !app.Iconic(); }, "the minimized form to be restored");
    ExpectGrabbable(app, size, "the screen shrank while the form was minimized");
    session.Spy.AnswerAdds(probe::TraySpy::Answer::Shell);
  }
}

// Run above the shell's integrity level, the program hears the shell's "TaskbarCreated" only if
// its icon's window lets it through. Wine has no integrity levels and its filter does nothing,
// so what can be seen is the call itself, in Wine's relay trace limited to the two functions.
class RelayTrace {
 public:
  explicit RelayTrace(const std::wstring& functions)
  {
    Require(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Wine\\Debug", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key_, nullptr) == ERROR_SUCCESS,
            "cannot open HKCU\\Software\\Wine\\Debug");
    wchar_t old[1024] = {};
    DWORD size = sizeof old - sizeof(wchar_t);
    if (RegQueryValueExW(key_, Value, nullptr, nullptr, reinterpret_cast<BYTE*>(old), &size) ==
        ERROR_SUCCESS)
      old_ = old;
    Require(Set(functions), "cannot set RelayInclude");
  }
  ~RelayTrace()
  {
    if (old_)
      Set(*old_);
    else
      RegDeleteValueW(key_, Value);
    RegCloseKey(key_);
  }
  RelayTrace(const RelayTrace&) = delete;
  RelayTrace& operator=(const RelayTrace&) = delete;

 private:
  static constexpr const wchar_t* Value = L"RelayInclude";
  bool Set(const std::wstring& functions) const
  {
    return RegSetValueExW(key_, Value, 0, REG_SZ, reinterpret_cast<const BYTE*>(functions.data()),
                          static_cast<DWORD>((functions.size() + 1) * sizeof(wchar_t))) ==
           ERROR_SUCCESS;
  }
  HKEY key_ = nullptr;
  std::optional<std::wstring> old_;
};

// The program started with some of Wine's traces (WINEDEBUG `channels`), which Wine writes to
// the Unix standard error: a process inherits that from whoever started it, so a shell starts it
// with the traces going to a file. Closed at the end; Text() then reads what it traced.
class TracedProgram {
 public:
  TracedProgram(Session& session, const std::string& channels)
      : trace_(probe::UnixScratch("trace.txt"))
  {
    std::string exe = probe::Narrow(session.Exe.substr(2));  // the Unix path behind "Z:"
    std::replace(exe.begin(), exe.end(), '\\', '/');
    session.Spy.EnsureFirst();
    const auto since = Clock::now();
    Require(probe::RunUnix("WINEDEBUG=" + channels + " /usr/lib/wine/wine64 start /unix '" + exe +
                           "' 2>" + trace_) == 0,
            "cannot start " + exe + " with Wine's traces " + channels);
    probe::WaitFor(
        [&] {
          for (const auto& request : session.Spy.Requests()) {
            DWORD sender = 0;
            GetWindowThreadProcessId(request.Window, &sender);
            if (request.Message == NIM_ADD && request.At > since &&
                sender != GetCurrentProcessId()) {
              icon_ = request.Window;
              pid_ = sender;
              return true;
            }
          }
          return false;
        },
        Deadline, "the traced program to add its tray icon");
    process_ = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE, FALSE, pid_);
  }
  ~TracedProgram()
  {
    Close();
    if (process_)
      CloseHandle(process_);
    DeleteFileW(probe::WindowsPath(trace_).c_str());
  }
  void Close()
  {
    for (HWND window : probe::TopLevelWindows(pid_))
      if (probe::WindowText(window) == L"Form1")
        PostMessageW(window, WM_CLOSE, 0, 0);
    if (process_ &&
        !probe::WaitUntil([&] { return WaitForSingleObject(process_, 0) == WAIT_OBJECT_0; },
                          Deadline))
      TerminateProcess(process_, 1);
  }
  std::string Text() const
  {
    std::string text;
    if (FILE* file = _wfopen(probe::WindowsPath(trace_).c_str(), L"rb")) {
      char buffer[4096];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;)
        text.append(buffer, n);
      std::fclose(file);
    }
    Require(!text.empty(), "Wine's traces did not reach " + trace_);
    return text;
  }
  TracedProgram(const TracedProgram&) = delete;
  TracedProgram& operator=(const TracedProgram&) = delete;
  HWND Icon() const { return icon_; }

 private:
  std::string trace_;
  HWND icon_ = nullptr;
  DWORD pid_ = 0;
  HANDLE process_ = nullptr;
};

void MessageFilterCase(Session& session)
{
  const RelayTrace relay(L"user32.ChangeWindowMessageFilterEx;user32.ChangeWindowMessageFilter");
  const TracedProgram app(session, "+relay");
  const std::string text = app.Text();
  Require(text.find("RelayInclude") != std::string::npos,
          "Wine's relay trace is not in the traces");
  const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  const std::string perWindow = "Call user32.ChangeWindowMessageFilterEx(";
  const std::string perProcess = "Call user32.ChangeWindowMessageFilter(";
  const size_t at = text.find(perWindow);
  Require(at != std::string::npos,
          "the program did not call ChangeWindowMessageFilterEx, which this Wine has");
  unsigned long long window = 0, message = 0, action = 0, info = 1;
  Require(std::sscanf(text.c_str() + at + perWindow.size(), "%llx,%llx,%llx,%llx", &window,
                      &message, &action, &info) == 4,
          "cannot read the call: " + text.substr(at, 120));
  Expect expect;
  expect(reinterpret_cast<HWND>(static_cast<UINT_PTR>(window)) == app.Icon(),
         "the filter was changed for window " + probe::Hex(static_cast<UINT_PTR>(window)) +
             ", not the icon's " + probe::Hex(reinterpret_cast<UINT_PTR>(app.Icon())));
  expect(message == taskbarCreated, "the message let through is " +
                                        probe::Hex(static_cast<UINT_PTR>(message)) +
                                        ", not TaskbarCreated " + probe::Hex(taskbarCreated));
  expect(action == MSGFLT_ALLOW, "the action is " + std::to_string(action) + ", not MSGFLT_ALLOW");
  expect(info == 0, "the call passed a CHANGEFILTERSTRUCT");
  expect(text.find(perProcess) == std::string::npos,
         "the program also changed the whole process's filter (ChangeWindowMessageFilter)");
  expect.Verify("the program's message filter calls");
}

// Windows 2000 and XP know the icon's data up to its version 2 fields, and the program uses no
// later one: every call gives that size. Wine traces the size each call gives (+systray).
void TrayDataSizeCase(Session& session)
{
  TracedProgram app(session, "+systray");
  app.Close();
  const std::string text = app.Text();
  DWORD type = 0;
  Require(GetBinaryTypeW(session.Exe.c_str(), &type) != FALSE, "cannot tell the program's width");
  // The version 2 fields as a 32-bit program lays them out: two pointers and two paddings less.
  constexpr unsigned V2Size32 = 936;
  const unsigned expected = type == SCS_64BIT_BINARY ? NOTIFYICONDATAW_V2_SIZE : V2Size32;
  const std::string label = "nid->cbSize=";
  int calls = 0;
  for (size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
    ++calls;
    const unsigned size =
        static_cast<unsigned>(std::strtoul(text.c_str() + at + label.size(), nullptr, 10));
    Require(size == expected, "a call to Shell_NotifyIconW gave cbSize " + std::to_string(size) +
                                  ", expected " + std::to_string(expected) + " (version 2)");
  }
  // Add, version, removal at least.
  Require(calls >= 3, "Wine traced " + std::to_string(calls) + " calls to Shell_NotifyIconW");
}

void OtherSysCommandCase(Session& session)
{
  Instance app(session);
  for (const WPARAM command : {WPARAM{0xF021}, WPARAM{0xF02F}}) {
    PostMessageW(app.Form(), WM_SYSCOMMAND, command, 0);
    ExpectMinimizedToTaskbar(app, "a posted WM_SYSCOMMAND " + probe::Hex(command));
    ShowWindowAsync(app.Form(), SW_RESTORE);
    app.Await([&] { return !app.Iconic() && app.Visible(); }, "the form to be restored");
  }
}

void StartMinimizedCase(Session& session)
{
  Instance app(session, probe::StartOptions::Shown(SW_SHOWMINNOACTIVE));
  ExpectMinimizedToTaskbar(app, "a start with wShowWindow 7");
  app.ClickIcon();
  AwaitHidden(app, "a click on the tray icon");
  Require(app.IconPresent(), "the tray icon is gone (" + app.Describe() + ")");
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
    window_ = CreateWindowExW(WS_EX_TOPMOST, wc.lpszClassName, L"Cover", WS_POPUP, area.left,
                              area.top, area.right - area.left, area.bottom - area.top, nullptr,
                              nullptr, wc.hInstance, nullptr);
    Require(window_ != nullptr, "cannot create the covering window");
    ShowWindow(window_, SW_SHOW);
    SetForegroundWindow(window_);
  }
  ~Cover() { DestroyWindow(window_); }
  Cover(const Cover&) = delete;
  Cover& operator=(const Cover&) = delete;
  HWND Window() const { return window_; }

 private:
  HWND window_ = nullptr;
};

void CoveredCase(Session& session)
{
  Instance app(session);
  RECT area = probe::WindowRect(app.Form());
  InflateRect(&area, 20, 20);
  Cover cover(area);
  const RECT form = probe::WindowRect(app.Form());
  const POINT middle{(form.left + form.right) / 2, (form.top + form.bottom) / 2};
  WaitFor([&] { return WindowFromPoint(middle) == cover.Window(); }, Deadline,
          "the form to be covered");
  app.ClickIcon();
  AwaitHidden(app, "a click on the tray icon while the form is covered");
}

void TwoInstancesCase(Session& session)
{
  auto first = std::make_unique<Instance>(session);
  Instance second(session);
  Expect both;
  both(first->TooltipWindow() != second.TooltipWindow(), "both programs share one tray icon");
  both(first->IconPresent(), "the first program's icon is not in the tray");
  both(second.IconPresent(), "the second program's icon is not in the tray");
  both(first->Form() != second.Form(), "both programs share one form");
  both.Verify("two programs running");

  session.Spy.EnsureFirst();
  PostMessageW(first->Form(), WM_CLOSE, 0, 0);
  const auto status = first->Process().WaitExit(Deadline);
  Require(status == DWORD{0}, "the first program did not end with status 0 after WM_CLOSE");
  first->Await([&] { return !first->Tip().Shown(); }, "the first program's icon to leave the tray");
  Expect expect;
  expect(second.Process().Running(), "the second program ended too");
  expect(second.IconPresent(), "the second program's icon left the tray with the first one's");
  expect(second.Visible(), "the second program's form is no longer visible");
  expect.Verify("after closing the first of two programs (" + second.Describe() + ")");
}

void ShellRestartCase(Session& session)
{
  Instance app(session);
  const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  // The shell also says so when the display's scaling changes while it still holds the icon:
  // the program must update the icon it has there, not leave it stale.
  {
    const auto since = Clock::now();
    session.Spy.EnsureFirst();
    Require(PostMessageW(HWND_BROADCAST, taskbarCreated, 0, 0) != FALSE,
            "cannot broadcast TaskbarCreated");
    app.Await(
        [&] {
          const auto update = session.Spy.Last(NIM_MODIFY, app.Icon().Window);
          return update && update->At >= since;
        },
        "the program to update the icon the shell still holds (NIM_MODIFY)");
    Require(app.IconPresent(),
            "the icon left the tray after TaskbarCreated (" + app.Describe() + ")");
  }
  // A new shell starts with an empty tray.
  session.Spy.EnsureFirst();
  Require(probe::RemoveTrayIcon(app.Icon()), "the tray refused to remove the program's icon");
  app.Await([&] { return !app.Tip().Shown(); }, "the removed icon to leave the tray");
  const auto tooltips = CurrentTooltips();
  const auto since = Clock::now();
  Require(PostMessageW(HWND_BROADCAST, taskbarCreated, 0, 0) != FALSE,
          "cannot broadcast TaskbarCreated");
  app.AwaitReadded(since, tooltips);
  Require(app.IconPresent(), "the re-added icon is not in the tray (" + app.Describe() + ")");
  app.ClickIcon();
  AwaitHidden(app, "a click on the re-added tray icon");
}

// The session's end removes the icon for good: a new shell announced while the removal is in
// progress, or later, does not bring it back.
void EndSessionCase(Session& session)
{
  Instance app(session);
  const HWND tray = app.Icon().Window;
  DWORD_PTR answer = 0;
  Require(
      SendMessageTimeoutW(tray, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 10000, &answer) != 0,
      "the tray window did not answer WM_QUERYENDSESSION");
  Require(answer != 0,
          "the tray window answered WM_QUERYENDSESSION with 0: it would stop the log-off");
  const UINT taskbarCreated = RegisterWindowMessageW(L"TaskbarCreated");
  bool announced = false;
  session.Spy.AfterEach([&](const probe::TraySpy::Request& request) {
    if (request.Message != NIM_DELETE || request.Window != tray || announced)
      return;
    announced = true;
    DWORD_PTR ignored = 0;
    SendMessageTimeoutW(tray, taskbarCreated, 0, 0, SMTO_NORMAL, 10000, &ignored);
  });
  const auto since = Clock::now();
  session.Spy.EnsureFirst();
  SendMessageTimeoutW(tray, WM_ENDSESSION, 1, 0, SMTO_ABORTIFHUNG, 10000, &answer);
  app.Await(
      [&] {
        const auto removal = session.Spy.Last(NIM_DELETE, tray);
        return removal && removal->At >= since;
      },
      "the program to remove its tray icon (NIM_DELETE) after WM_ENDSESSION");
  Require(announced, "no TaskbarCreated was sent during the removal");
  SendMessageTimeoutW(tray, taskbarCreated, 0, 0, SMTO_NORMAL, 10000, &answer);
  app.Sync();
  const auto removal = session.Spy.Last(NIM_DELETE, tray);
  Expect expect;
  for (const DWORD adds : {DWORD{NIM_ADD}, DWORD{NIM_MODIFY}}) {
    const auto add = session.Spy.Last(adds, tray);
    expect(!add || add->At < removal->At,
           "the program asked the tray for its icon (" +
               std::string(adds == NIM_ADD ? "NIM_ADD" : "NIM_MODIFY") +
               ") after removing it at the session's end");
  }
  expect(!probe::TrayHolds(app.Icon()), "the tray holds the icon after the session's end");
  expect.Verify("after WM_ENDSESSION and TaskbarCreated during the removal (" + app.Describe() +
                ")");
}

// What a user does first with the executable from the release package: it starts with its window
// and tray icon, a click on the icon hides the window, another brings it back, and closing the
// window ends the program cleanly.
void SmokeCase(Session& session)
{
  Instance app(session);
  app.Await([&] { return probe::HasTaskbarButton(app.Form()); }, "a taskbar button for the form");
  Expect started;
  started(CaptionShowsIcon(session, app.Form()), "the title bar does not show the MAINICON icon");
  started(app.IconPresent(), "the icon is not in the tray");
  started(app.Tip().Text == L"Notifier",
          "the tray tooltip is \"" + probe::Narrow(app.Tip().Text) + "\", expected \"Notifier\"");
  started.Verify("the program as started (" + app.Describe() + ")");

  app.ClickIcon();
  ExpectHiddenToTray(app, "a click on the tray icon");
  app.ClickIcon();
  AwaitShown(app, "a second click on the tray icon");

  session.Spy.EnsureFirst();
  app.ClickCaption(HTCLOSE);
  const auto status = app.Process().WaitExit(Deadline);
  Require(status.has_value(),
          "the program still runs after a click on the close box (" + app.Describe() + ")");
  Expect ended;
  ended(*status == 0, "exit status " + std::to_string(*status) + ", expected 0");
  ended(session.Spy.Last(NIM_DELETE, app.Icon().Window).has_value(),
        "the program did not remove its tray icon (no NIM_DELETE) before it ended");
  ended.Verify("after a click on the close box");
}

// The README's pictures, all of the desktop's lower part, where the window, the taskbar and the
// tray are: the window with the tray icon's tooltip, the tray alone after a minimize, the window
// back after a click on the icon. Each state is checked before it is pictured.
void PicturesCase(Session& session)
{
  Require(!session.Output.empty(), "no folder for the pictures given");
  const std::wstring folder = probe::WindowsPath(session.Output);
  Require(CreateDirectoryW(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS,
          "cannot make the folder " + session.Output);

  // The window goes just above the taskbar, left of the tray, so that one frame holds it all.
  // Without Marlett the caption buttons show letters instead of their symbols.
  LOGFONTW marlett{};
  marlett.lfCharSet = DEFAULT_CHARSET;
  wcscpy(marlett.lfFaceName, L"Marlett");
  HDC screenDc = GetDC(nullptr);
  bool haveMarlett = false;
  EnumFontFamiliesExW(screenDc, &marlett, FontFound, reinterpret_cast<LPARAM>(&haveMarlett), 0);
  ReleaseDC(nullptr, screenDc);
  Require(haveMarlett, "the desktop has no Marlett font: its caption buttons would show letters");

  // Wine's taskbar window tells nothing of its place, but the tray icon's tooltip does: a
  // first start finds where the tray is.
  const SIZE screen{GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  const RECT tray = Instance(session).Tip().ScreenRect;
  Require(tray.top > screen.cy / 2,
          "the tray icon is not at the screen's foot but at " + probe::Describe(tray));
  const RECT taskbar{0, tray.top - 4, screen.cx, screen.cy};
  RECT outer{0, 0, 286, 75};
  AdjustWindowRectEx(&outer, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_APPWINDOW);
  const POINT at{taskbar.right - (outer.right - outer.left) - 200,
                 taskbar.top - (outer.bottom - outer.top) - 40};
  Instance app(session, probe::StartOptions::At(at));
  app.Await([&] { return probe::HasTaskbarButton(app.Form()); }, "a taskbar button for the form");
  const RECT placed = probe::WindowRect(app.Form());
  const POINT origin = session.Input.Origin();
  const RECT frame{origin.x + taskbar.left, origin.y + placed.top - 24, origin.x + taskbar.right,
                   origin.y + taskbar.bottom};
  const auto picture = [&](const char* name) {
    const std::string path = session.Output + "/" + name;
    Require(probe::Screenshot(path, frame), "cannot write " + path);
    std::printf("picture: %s\n", path.c_str());
  };
  const POINT away{(taskbar.left + taskbar.right) / 2, 8};  // far above the pictured part
  const auto tooltipShown = [&] { return IsWindowVisible(app.TooltipWindow()) != FALSE; };

  // The tooltip shows once the pointer has come to rest on the icon. A move that a busy desktop
  // lost is made again, whole, from off the icon, a few times at most.
  bool hovered = false;
  for (int attempt = 0; attempt < 3 && !hovered; ++attempt) {
    session.Input.Move(away);
    session.Input.Move(app.Tip().Centre());
    hovered = probe::WaitUntil(tooltipShown, Deadline);
  }
  Require(hovered, "the tray icon's tooltip did not show while the pointer rested on the icon (" +
                       app.Describe() + ")");
  Require(app.Tip().Text == L"Notifier",
          "the tray tooltip is \"" + probe::Narrow(app.Tip().Text) + "\"");
  picture("window-and-tray.png");

  app.ClickCaption(HTMINBUTTON);
  ExpectHiddenToTray(app, "a click on the minimize box");
  session.Input.Move(away);
  app.Await([&] { return !tooltipShown(); }, "the tooltip to go with the pointer away");
  picture("minimized-to-tray.png");

  app.ClickIcon();
  AwaitShown(app, "a click on the tray icon");
  app.Await([&] { return probe::HasTaskbarButton(app.Form()); }, "the taskbar button to come back");
  session.Input.Move(away);
  app.Await([&] { return !tooltipShown(); }, "the tooltip to go with the pointer away");
  Require(probe::WindowRect(app.Form()) == placed,
          "the form came back elsewhere (" + app.Describe() + ")");
  picture("shown-from-tray.png");
}

// Another program (a window tool, a script) moves the shown form right after start, leaving only
// its caption buttons on the screen: the form stays where it was put.
void MovedByAnotherProgramCase(Session& session)
{
  Instance app(session);
  app.Sync();
  const RECT frame = probe::WindowRect(app.Form());
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  Require(GetMonitorInfoW(MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST), &monitor) != FALSE,
          "cannot read the monitor's work area");
  const LONG left = monitor.rcWork.right - 60;
  Require(SetWindowPos(app.Form(), nullptr, left, frame.top, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE) != FALSE,
          "cannot move the form");
  app.Sync();
  const RECT after = probe::WindowRect(app.Form());
  Require(after.left == left && after.top == frame.top,
          "moved by another program to (" + std::to_string(left) + "," + std::to_string(frame.top) +
              "), the form is at " + probe::Describe(after));
}

const std::map<std::string, void (*)(Session&)> Cases = {
    {"window", WindowCase},
    {"placement", PlacementCase},
    {"showstate", ShowStateCase},
    {"close", CloseCase},
    {"tooltip", TooltipCase},
    {"tray_icon", TrayIconCase},
    {"minimize", MinimizeCase},
    {"tray_restore", TrayRestoreCase},
    {"tray_double_click", TrayDoubleClickCase},
    {"tray_other_buttons", TrayOtherButtonsCase},
    {"tray_keyboard", TrayKeyboardCase},
    {"tray_refused", TrayRefusedCase},
    {"tray_timed_out", TrayTimedOutCase},
    {"tray_retry", TrayRetryCase},
    {"tray_lost", TrayLostCase},
    {"screen_shrinks", ScreenShrinksCase},
    {"moved_by_another_program", MovedByAnotherProgramCase},
    {"message_filter", MessageFilterCase},
    {"tray_data_size", TrayDataSizeCase},
    {"other_syscommand", OtherSysCommandCase},
    {"start_minimized", StartMinimizedCase},
    {"covered", CoveredCase},
    {"two_instances", TwoInstancesCase},
    {"shell_restart", ShellRestartCase},
    {"end_session", EndSessionCase},
    {"smoke", SmokeCase},
    {"pictures", PicturesCase},
};

}  // namespace

int wmain(int argc, wchar_t** argv)
{
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: program_test CASE PROGRAM.exe SCREENSHOT.png [OUTPUT_FOLDER]\n");
    return 2;
  }
  const std::string name = probe::Narrow(argv[1]);
  const auto found = Cases.find(name);
  if (found == Cases.end()) {
    std::fprintf(stderr, "unknown case \"%s\"\n", name.c_str());
    return 2;
  }
  const std::string program = probe::Narrow(argv[2]);
  const std::string output = argc == 5 ? probe::Narrow(argv[4]) : std::string();
  return RunCase(name, program, probe::Narrow(argv[3]), [&] {
    Session session{probe::WindowsPath(program), {}, {}, output};
    found->second(session);
  });
}
