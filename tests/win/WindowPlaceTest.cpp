// A form window's place: the restored frame read and written on the screen, whatever taskbar the
// desktop has, a maximized window left where it is, and the caption buttons' width.
#include <windows.h>

#include <string>

#include "Check.h"
#include "RestoredFrames.h"
#include "Win32WindowSystem.h"

namespace {

struct NoMessages final : MessageTarget {
  bool Dispatch(TMessage&) override { return false; }
};

std::string Describe(const RECT& r)
{
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}
std::string Describe(const TRect& r) { return Describe(RECT{r.Left, r.Top, r.Right, r.Bottom}); }

RECT FrameOf(HWND window)
{
  RECT frame{};
  GetWindowRect(window, &frame);
  return frame;
}

bool Same(const RECT& a, const TRect& b)
{
  return a.left == b.Left && a.top == b.Top && a.right == b.Right && a.bottom == b.Bottom;
}

// The restored frame on the screen, as the framework reads it.
TRect OnScreen(const FormWindow& window) { return window.Place().Normal; }
// Moves the restored frame to `screen`, as the framework writes it.
void MoveTo(FormWindow& window, const TRect& screen, const TRect* maximizeIn = nullptr)
{
  window.Move(screen, maximizeIn);
}

RECT PrimaryWorkArea()
{
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  const POINT origin{0, 0};
  Check(GetMonitorInfoW(MonitorFromPoint(origin, MONITOR_DEFAULTTOPRIMARY), &monitor) != FALSE,
        "the primary monitor's work area can be read");
  return monitor.rcWork;
}

// A hidden window read and moved to where it stands does not move; moved elsewhere, it stands
// there on the screen, near the work area's top-left corner where a taskbar along the top or
// left edge would shift a wrong conversion's result.
void RestoredFrameInScreenCoordinates(FormWindow& window, HWND hwnd, const RECT& work)
{
  const TRect placed{work.left + 20, work.top + 10, work.left + 322, work.top + 118};
  SetWindowPos(hwnd, nullptr, placed.Left, placed.Top, placed.Right - placed.Left,
               placed.Bottom - placed.Top, SWP_NOZORDER | SWP_NOACTIVATE);
  Check(Same(FrameOf(hwnd), placed), "the window stands at " + Describe(placed));
  const TRect read = OnScreen(window);
  Check(read == placed, "the restored frame reads " + Describe(read) + " on the screen, it is at " +
                            Describe(placed));
  MoveTo(window, read);
  Check(Same(FrameOf(hwnd), placed),
        "moved to where it stands, the window went to " + Describe(FrameOf(hwnd)));
  const TRect elsewhere{placed.Left + 30, placed.Top + 40, placed.Right + 30, placed.Bottom + 40};
  MoveTo(window, elsewhere);
  Check(Same(FrameOf(hwnd), elsewhere),
        "moved to " + Describe(elsewhere) + ", the window is at " + Describe(FrameOf(hwnd)));
  Check(!IsWindowVisible(hwnd), "a hidden window stays hidden when it moves");
}

// Hidden while maximized: moving its restored frame leaves its maximized frame to the pixel;
// maximized again in a work area, it fills that area with its borders just outside.
void MaximizedStaysWhereItIs(FormWindow& window, HWND hwnd, const RECT& work)
{
  ShowWindow(hwnd, SW_SHOWMAXIMIZED);
  ShowWindow(hwnd, SW_HIDE);
  Check(IsZoomed(hwnd) != FALSE, "the hidden window is maximized");
  const RECT maximized = FrameOf(hwnd);
  const TRect restored{work.left + 200, work.top + 150, work.left + 502, work.top + 258};
  MoveTo(window, restored);
  const RECT after = FrameOf(hwnd);
  Check(EqualRect(&maximized, &after) != FALSE, "the maximized frame was " + Describe(maximized) +
                                                    ", after its restored frame moved it is " +
                                                    Describe(after));
  Check(IsZoomed(hwnd) && !IsWindowVisible(hwnd), "it stays maximized and hidden");
  Check(OnScreen(window) == restored,
        "its restored frame is at " + Describe(OnScreen(window)) + ", not " + Describe(restored));

  const TRect smaller{work.left, work.top, work.left + 700, work.top + 500};
  MoveTo(window, restored, &smaller);
  RECT border{};
  AdjustWindowRectEx(&border, static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongW(hwnd, GWL_EXSTYLE)));
  const TRect filled{smaller.Left + border.left, smaller.Top - border.bottom,
                     smaller.Right + border.right, smaller.Bottom + border.bottom};
  Check(Same(FrameOf(hwnd), filled), "maximized in " + Describe(smaller) + ", its frame is " +
                                         Describe(FrameOf(hwnd)) + ", not " + Describe(filled));
  Check(IsZoomed(hwnd) && !IsWindowVisible(hwnd), "it is still maximized and hidden");
  ShowWindow(hwnd, SW_RESTORE);
  ShowWindow(hwnd, SW_HIDE);
}

// Shown, a moved window stays shown as it was, not minimized.
void ShownStaysShown(FormWindow& window, HWND hwnd, const RECT& work)
{
  ShowWindow(hwnd, SW_SHOWNOACTIVATE);
  const TRect to{work.left + 40, work.top + 30, work.left + 342, work.top + 138};
  MoveTo(window, to);
  Check(IsWindowVisible(hwnd) && !IsIconic(hwnd) && !IsZoomed(hwnd),
        "a shown window stays shown, neither minimized nor maximized, when it moves");
  Check(Same(FrameOf(hwnd), to),
        "moved to " + Describe(to) + ", the shown window is at " + Describe(FrameOf(hwnd)));
}

// Only left of the caption buttons can the title bar be dragged: the system's own hit test says
// where they start.
void CaptionButtons(const FormWindow& window, HWND hwnd)
{
  const WindowPlace place = window.Place();
  const RECT frame = FrameOf(hwnd);
  Check(place.ButtonsWidth > 0 && place.ButtonsWidth < frame.right - frame.left,
        "the caption buttons are " + std::to_string(place.ButtonsWidth) + " pixels wide");
  const int y = frame.top + (place.TitleTop + place.TitleBottom) / 2;
  const auto hit = [&](int x) { return SendMessageW(hwnd, WM_NCHITTEST, 0, MAKELPARAM(x, y)); };
  const int edge = frame.right - place.ButtonsWidth;
  Check(hit(edge - 2) == HTCAPTION, "left of the buttons, " + std::to_string(edge - 2) + " hits " +
                                        std::to_string(hit(edge - 2)) + ", not the caption");
  const LRESULT button = hit(edge + 2);
  Check(button == HTMINBUTTON || button == HTMAXBUTTON || button == HTCLOSE,
        "at the buttons' left, " + std::to_string(edge + 2) + " hits " + std::to_string(button) +
            ", not a button");
}

// Where nothing else can tell, a hidden window of the system's dialog class is made to read a
// restored frame back: on Wine's screen coordinates, where it stands.
void ProbeReadsTheRestoredFrame(const RECT& work)
{
  Monitors monitors;
  Win32PlacementSystem system(monitors);
  const RECT at{work.left + 10, work.top + 20, work.left + 110, work.top + 120};
  RECT restored{};
  Check(system.Probe(at, restored) != FALSE, "a probe can be made");
  // Its size is the system's to raise to a captioned window's least.
  Check(restored.left == at.left && restored.top == at.top,
        "the probe at " + Describe(at) + " reads its restored frame as " + Describe(restored));
  const PlacementSystem::Monitor monitor = system.MonitorOf(at);
  Check(EqualRect(&monitor.Work, &work) != FALSE,
        "the probe's monitor has the work area " + Describe(monitor.Work));
}

}  // namespace

int wmain()
{
  Win32WindowSystem windows;
  NoMessages target;
  FormWindowParams params;
  params.ClassName = u"TPlaceTest";
  params.Caption = u"Place test";
  params.ClientWidth = 286;
  params.ClientHeight = 75;
  params.BackgroundColor = COLOR_BTNFACE;
  params.AppWindow = true;
  const std::unique_ptr<FormWindow> window = windows.CreateFormWindow(target, params);
  const HWND hwnd = FindWindowW(L"TPlaceTest", L"Place test");
  Check(hwnd != nullptr, "the form's window exists");
  const RECT work = PrimaryWorkArea();
  RestoredFrameInScreenCoordinates(*window, hwnd, work);
  MaximizedStaysWhereItIs(*window, hwnd, work);
  ShownStaysShown(*window, hwnd, work);
  CaptionButtons(*window, hwnd);
  ProbeReadsTheRestoredFrame(work);
  return 0;
}
