// The monitors, read once and kept until they change.
#include "Monitors.h"

#include <algorithm>

namespace {

// Fills the places made for the monitors, as many as there are room for.
struct MonitorList {
  MonitorArea* Next;
  MonitorArea* End;
};

BOOL CALLBACK AddMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM areas) noexcept
{
  auto& list = *reinterpret_cast<MonitorList*>(areas);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (list.Next != list.End && GetMonitorInfoW(monitor, &info))
    *list.Next++ = {monitor, info.rcMonitor, info.rcWork};
  return TRUE;
}

long long Overlap(const RECT& a, const RECT& b) noexcept
{
  const long long width = std::min(a.right, b.right) - std::max(a.left, b.left);
  const long long height = std::min(a.bottom, b.bottom) - std::max(a.top, b.top);
  return width > 0 && height > 0 ? width * height : 0;
}

// The square of the gap between two rectangles that do not overlap.
long long Gap(const RECT& a, const RECT& b) noexcept
{
  const long long dx = std::max({0L, b.left - a.right, a.left - b.right});
  const long long dy = std::max({0L, b.top - a.bottom, a.top - b.bottom});
  return dx * dx + dy * dy;
}

}  // namespace

std::vector<MonitorArea> ReadMonitors()
{
  std::vector<MonitorArea> areas(
      static_cast<std::size_t>(std::max(GetSystemMetrics(SM_CMONITORS), 1)));
  MonitorList list{areas.data(), areas.data() + areas.size()};
  EnumDisplayMonitors(nullptr, nullptr, AddMonitor, reinterpret_cast<LPARAM>(&list));
  areas.erase(areas.begin() + (list.Next - areas.data()), areas.end());
  return areas;
}

const std::vector<MonitorArea>& Monitors::All()
{
  if (!known_ || !listening_) {
    all_ = read_();
    known_ = true;
  }
  return all_;
}

MonitorArea Monitors::Nearest(const RECT& frame) noexcept
{
  try {
    const std::vector<MonitorArea>& all = All();
    const MonitorArea* best = nullptr;
    long long bestOverlap = 0, bestGap = 0;
    for (const MonitorArea& monitor : all) {
      const long long overlap = Overlap(frame, monitor.Screen);
      const long long gap = overlap ? 0 : Gap(frame, monitor.Screen);
      if (!best || overlap > bestOverlap || (!bestOverlap && !overlap && gap < bestGap)) {
        best = &monitor;
        bestOverlap = overlap;
        bestGap = gap;
      }
    }
    if (best)
      return *best;
  } catch (...) {
    // Out of memory for the list: the system is asked for this one.
  }
  MonitorArea area;
  area.Handle = MonitorFromRect(&frame, MONITOR_DEFAULTTONEAREST);
  MONITORINFO info{};
  info.cbSize = sizeof info;
  if (GetMonitorInfoW(area.Handle, &info)) {
    area.Screen = info.rcMonitor;
    area.Work = info.rcWork;
  }
  return area;
}
