// Restored frames between the screen and the system's coordinates, against a stand-in system
// that answers as Windows does (workspace coordinates: a taskbar along the top or left edge of
// a frame's monitor left out) or as Wine does (screen coordinates), and how often it probes.
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "Check.h"
#include "RestoredFrames.h"

namespace {

// Checks RestoredFrames' arithmetic and its number of probes without touching the real desktop.
// wmain runs a table through Converts, each row with a fresh StandIn and RestoredFrames, then
// KeepsWhatItFound makes several calls on one converter to see what it remembers. StandIn answers
// a probe from its own Kept, so the expected numbers follow from the monitors given to it, and its
// Probes counter shows when the converter had to ask.
enum class Convention { Workspace, Screen };

class StandIn final : public PlacementSystem {
 public:
  StandIn(Convention convention, std::vector<Monitor> monitors)
      : convention_(convention), monitors_(std::move(monitors))
  {
  }

  // The frame's centre decides, so a frame across two monitors belongs to one. PtInRect leaves out
  // the right and bottom edges: a centre at x 1024 is on the right-hand screen, not the left.
  Monitor MonitorOf(const RECT& frame) noexcept override
  {
    const POINT centre{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
    for (const Monitor& monitor : monitors_)
      if (PtInRect(&monitor.Screen, centre))
        return monitor;
    // A centre on no monitor falls back to the first, so the list must never be empty.
    return monitors_.front();
  }
  bool Probe(const RECT& frame, RECT& restored) noexcept override
  {
    // Counted before the failure is decided, so failed attempts show in the count too.
    ++Probes;
    if (Fails)
      return false;
    restored = Kept(frame);
    return true;
  }
  // Where the system keeps a frame that stands at `screen`.
  RECT Kept(const RECT& screen) noexcept
  {
    if (convention_ == Convention::Screen)
      return screen;
    const Monitor monitor = MonitorOf(screen);
    // Only a work area that starts right of or below its screen's corner gives an offset; a
    // taskbar at the bottom gives 0,0.
    const LONG x = monitor.Work.left - monitor.Screen.left;
    const LONG y = monitor.Work.top - monitor.Screen.top;
    // All four edges shift alike, so the size stays. With the taskbar at the top, y is 40 and
    // 100,100,402,208 is kept at 100,60,402,168.
    return {screen.left - x, screen.top - y, screen.right - x, screen.bottom - y};
  }

  // Handed out by reference so that a test can change the desktop under a converter already in
  // use.
  std::vector<Monitor>& Monitors() { return monitors_; }
  int Probes = 0;
  bool Fails = false;

 private:
  Convention convention_;
  std::vector<Monitor> monitors_;
};

std::string Describe(const RECT& r)
{
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) +
         "," + std::to_string(r.bottom);
}

bool Same(const RECT& a, const RECT& b) { return EqualRect(&a, &b) != FALSE; }

// Made-up handles that StandIn never passes to Windows; they only have to differ.
const HMONITOR First = reinterpret_cast<HMONITOR>(1);
const HMONITOR Second = reinterpret_cast<HMONITOR>(2);
constexpr RECT Screen{0, 0, 1024, 768};
constexpr RECT RightScreen{1024, 0, 2048, 768};
const PlacementSystem::Monitor TopTaskbar{First, Screen, {0, 40, 1024, 768}};
const PlacementSystem::Monitor LeftTaskbar{First, Screen, {60, 0, 1024, 768}};
const PlacementSystem::Monitor BottomTaskbar{First, Screen, {0, 0, 1024, 728}};
// The offset is counted from the monitor's own corner: 1084 - 1024 = 60, not 1084.
const PlacementSystem::Monitor RightWithLeftTaskbar{Second, RightScreen, {1084, 0, 2048, 768}};

struct Case {
  const char* Name;
  Convention System;
  std::vector<PlacementSystem::Monitor> Monitors;
  RECT Kept;
  RECT OnScreen;
  // 0 where work area and screen share their top-left corner, since both conventions then agree; 1
  // means the second conversion reuses what the first found.
  int Probes;  // for both conversions
};

void Converts(const Case& c)
{
  StandIn system(c.System, c.Monitors);
  RestoredFrames frames(system);
  const std::string name = std::string(c.Name) + ": ";
  const RECT screen = frames.ToScreen(c.Kept);
  Check(Same(screen, c.OnScreen), name + "kept at " + Describe(c.Kept) + ", it is read at " +
                                      Describe(screen) + ", not " + Describe(c.OnScreen));
  const RECT kept = frames.ToKept(c.OnScreen);
  Check(Same(kept, c.Kept), name + "to stand at " + Describe(c.OnScreen) + ", it is written as " +
                                Describe(kept) + ", not " + Describe(c.Kept));
  Check(system.Probes == c.Probes,
        name + std::to_string(system.Probes) + " probes, not " + std::to_string(c.Probes));
}

// A relation found is kept while its monitor and work area stay, and found again when they
// change; one read from the window itself needs no probe; a failed probe is not kept.
void KeepsWhatItFound()
{
  const RECT kept{100, 60, 402, 168};
  {
    StandIn system(Convention::Workspace, {TopTaskbar});
    RestoredFrames frames(system);
    frames.ToScreen(kept);
    frames.ToScreen(kept);
    Check(system.Probes == 1, "the work area unchanged, the relation is kept");
    // The monitor handle stays First, so only the changed work area can reveal that the old
    // relation is stale.
    system.Monitors() = {LeftTaskbar};
    const RECT moved = frames.ToScreen(kept);
    // The new offset is 60 across and 0 down: 100,60 becomes 160,60.
    Check(system.Probes == 2 && Same(moved, {160, 60, 462, 168}),
          "the taskbar moved to the left, the relation is found again: " + Describe(moved));
  }
  {
    StandIn system(Convention::Workspace, {TopTaskbar, RightWithLeftTaskbar});
    RestoredFrames frames(system);
    const RECT frame{200, 300, 502, 408};
    // The pair differs by 40 in height only, which is enough to read 100,60 as 100,100 below.
    frames.Learn(frame, system.Kept(frame));
    const RECT read = frames.ToScreen(kept);
    Check(system.Probes == 0 && Same(read, {100, 100, 402, 208}),
          "read from the window itself, no probe: " + Describe(read));
    // This frame's centre, x 1251, lies on the second monitor, about which nothing was learned.
    frames.ToScreen({1100, 100, 1402, 208});
    Check(system.Probes == 1, "what the window said holds for its own monitor only");
  }
  {
    StandIn system(Convention::Workspace, {TopTaskbar});
    system.Fails = true;
    RestoredFrames frames(system);
    const RECT read = frames.ToScreen(kept);
    Check(Same(read, kept), "a failed probe leaves the frame as kept: " + Describe(read));
    frames.ToScreen(kept);
    Check(system.Probes == 2, "and is not kept");
  }
}

}  // namespace

int wmain()
{
  // The Wine row has the first row's monitor but equal frames, and still costs a probe: the work
  // area alone cannot tell which convention holds.
  const Case cases[] = {
      {"Windows, taskbar at the top",
       Convention::Workspace,
       {TopTaskbar},
       {100, 60, 402, 168},
       {100, 100, 402, 208},
       1},
      {"Windows, taskbar at the left",
       Convention::Workspace,
       {LeftTaskbar},
       {40, 100, 342, 208},
       {100, 100, 402, 208},
       1},
      {"Windows, taskbar at the bottom",
       Convention::Workspace,
       {BottomTaskbar},
       {100, 100, 402, 208},
       {100, 100, 402, 208},
       0},
      {"Wine, panel at the top",
       Convention::Screen,
       {TopTaskbar},
       {100, 100, 402, 208},
       {100, 100, 402, 208},
       1},
      {"Windows, second monitor with its taskbar at its left",
       Convention::Workspace,
       {BottomTaskbar, RightWithLeftTaskbar},
       {1100, 100, 1402, 208},
       {1160, 100, 1462, 208},
       1},
      {"Windows, the first of two monitors",
       Convention::Workspace,
       {BottomTaskbar, RightWithLeftTaskbar},
       {100, 100, 402, 208},
       {100, 100, 402, 208},
       0},
  };
  for (const Case& c : cases)
    Converts(c);
  KeepsWhatItFound();
  std::puts("restored frames convert");
  return 0;
}
