// The monitors are read once and kept while the application window hears of changes: a display
// change or a setting change (a moved taskbar) has them read again; without that window they are
// read at each call. The nearest monitor is MonitorFromRect's choice: the largest overlap, else
// the smallest gap.
#include <windows.h>

#include <string>
#include <vector>

#include "Check.h"
#include "Win32WindowSystem.h"

namespace {

const HMONITOR Left = reinterpret_cast<HMONITOR>(1);
const HMONITOR Right = reinterpret_cast<HMONITOR>(2);
int reads = 0;

// Two monitors side by side, the taskbar of the left one along its top.
std::vector<MonitorArea> TwoMonitors()
{
  ++reads;
  return {{Left, {0, 0, 1024, 768}, {0, 40, 1024, 768}},
          {Right, {1024, 0, 2048, 768}, {1024, 0, 2048, 728}}};
}

void Reads(int expected, const std::string& when)
{
  Check(reads == expected, when + ": " + std::to_string(reads) + " readings of the monitors, not " +
                               std::to_string(expected));
}

struct NearestCase {
  const char* Name;
  RECT Frame;
  HMONITOR Expected;
};

}  // namespace

int wmain()
{
  {
    Monitors monitors(TwoMonitors);
    monitors.All();
    monitors.All();
    Reads(2, "nobody listening");
    monitors.Listen();
    monitors.All();
    monitors.All();
    Reads(3, "listening");
    monitors.Changed();
    monitors.All();
    Reads(4, "after a change");

    const NearestCase cases[] = {
        {"within the left", {100, 100, 400, 200}, Left},
        {"mostly on the right", {900, 100, 1200, 200}, Right},
        {"mostly on the left", {800, 100, 1100, 200}, Left},
        {"off the left edge", {-500, 100, -200, 200}, Left},
        {"off the right edge, below", {2100, 900, 2300, 1000}, Right},
        {"above, nearer the left", {900, -300, 1100, -200}, Left},
    };
    for (const NearestCase& c : cases)
      Check(monitors.Nearest(c.Frame).Handle == c.Expected,
            std::string(c.Name) + ": another monitor");
    Reads(4, "the nearest monitors, from what is kept");
  }

  // The window system's application window hears the system's broadcasts.
  reads = 0;
  Win32WindowSystem windows(TwoMonitors);
  windows.WorkAreas();
  windows.WorkAreas();
  Reads(2, "before the application window");
  windows.CreateApplicationWindow();
  windows.WorkAreas();
  const std::vector<TRect> areas = windows.WorkAreas();
  Reads(3, "with the application window");
  Check(areas.size() == 2 && areas[0] == TRect{0, 40, 1024, 768} &&
            areas[1] == TRect{1024, 0, 2048, 728},
        "the work areas are the monitors'");
  const HWND application = FindWindowW(L"TApplication", nullptr);
  Check(application != nullptr, "the application window exists");
  SendMessageW(application, WM_SETTINGCHANGE, SPI_SETWORKAREA, 0);
  windows.WorkAreas();
  windows.WorkAreas();
  Reads(4, "after a moved taskbar");
  SendMessageW(application, WM_DISPLAYCHANGE, 32, MAKELPARAM(800, 600));
  windows.WorkAreas();
  Reads(5, "after a display change");
  std::puts("the monitors are kept until they change");
  return 0;
}
