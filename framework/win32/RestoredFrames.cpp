// Restored frames between the screen and the coordinates the system keeps them in.
#include "RestoredFrames.h"

#include "UniqueHandle.h"

namespace {

struct DestroyWindowCall {
  void operator()(HWND window) const noexcept { DestroyWindow(window); }
};

// The system's dialog class: registered by the system, and no common control.
constexpr const wchar_t* ProbeClass = L"#32770";

bool Same(const RECT& a, const RECT& b) noexcept
{
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

bool Same(const PlacementSystem::Monitor& a, const PlacementSystem::Monitor& b) noexcept
{
  return a.Handle == b.Handle && Same(a.Screen, b.Screen) && Same(a.Work, b.Work);
}

// Where the two conventions cannot differ.
bool WorkAtCorner(const PlacementSystem::Monitor& monitor) noexcept
{
  return monitor.Work.left == monitor.Screen.left && monitor.Work.top == monitor.Screen.top;
}

RECT Shifted(const RECT& r, POINT by) noexcept
{
  return {r.left + by.x, r.top + by.y, r.right + by.x, r.bottom + by.y};
}

}  // namespace

bool Win32PlacementSystem::Probe(const RECT& frame, RECT& restored) noexcept
{
  // As the form's own: Windows keeps a tool window's restored frame on the screen.
  const UniqueHandle<HWND, DestroyWindowCall> probe(CreateWindowExW(
      0, ProbeClass, L"", WS_OVERLAPPEDWINDOW, frame.left, frame.top, frame.right - frame.left,
      frame.bottom - frame.top, nullptr, nullptr, nullptr, nullptr));
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  if (!probe || !GetWindowPlacement(probe.Get(), &placement))
    return false;
  restored = placement.rcNormalPosition;
  return true;
}

void RestoredFrames::Learn(const RECT& frame, const RECT& restored) noexcept
{
  const PlacementSystem::Monitor monitor = system_.MonitorOf(frame);
  if (WorkAtCorner(monitor))
    return;
  known_ = true;
  knownFor_ = monitor;
  knownOffset_ = {frame.left - restored.left, frame.top - restored.top};
}

// A kept frame lies a taskbar's width at most from its place on the screen: on the same monitor.
RECT RestoredFrames::ToScreen(const RECT& kept) noexcept
{
  return Shifted(kept, Offset(system_.MonitorOf(kept)));
}

RECT RestoredFrames::ToKept(const RECT& screen) noexcept
{
  const POINT offset = Offset(system_.MonitorOf(screen));
  return Shifted(screen, {-offset.x, -offset.y});
}

POINT RestoredFrames::Offset(const PlacementSystem::Monitor& monitor) noexcept
{
  if (WorkAtCorner(monitor))
    return {};
  if (known_ && Same(knownFor_, monitor))
    return knownOffset_;
  // Small, in the work area's corner: on that monitor and no other.
  const RECT at{monitor.Work.left, monitor.Work.top, monitor.Work.left + 100,
                monitor.Work.top + 100};
  RECT restored{};
  if (!system_.Probe(at, restored))
    return {};
  known_ = true;
  knownFor_ = monitor;
  knownOffset_ = {at.left - restored.left, at.top - restored.top};
  return knownOffset_;
}
