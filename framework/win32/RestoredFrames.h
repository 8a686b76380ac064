// Restored frames (WINDOWPLACEMENT's) between the screen and the coordinates the system keeps
// them in. Windows keeps them in workspace coordinates, which leave out a taskbar along the top
// or left edge of the frame's monitor; Wine keeps screen ones. Both agree where a monitor's work
// area starts at its corner; elsewhere the relation is measured, once for a monitor and its work
// area, and kept until either changes.
#pragma once
#include <windows.h>

#include "Monitors.h"

// What the conversion asks of the system; a test answers in its place.
class PlacementSystem {
 public:
  using Monitor = MonitorArea;
  // The monitor nearest `frame`, on the screen.
  virtual Monitor MonitorOf(const RECT& frame) noexcept = 0;
  // The restored frame, as kept, of a hidden window neither minimized nor maximized placed at
  // `frame` on the screen; false when no window could be made to say it.
  virtual bool Probe(const RECT& frame, RECT& restored) noexcept = 0;

 protected:
  ~PlacementSystem() = default;
};

// The real one: a probe is a hidden window of a class of its own, made only where nothing else
// can tell (no common control, whose class would load their DLL).
class Win32PlacementSystem final : public PlacementSystem {
 public:
  explicit Win32PlacementSystem(Monitors& monitors) noexcept : monitors_(monitors) {}
  Monitor MonitorOf(const RECT& frame) noexcept override { return monitors_.Nearest(frame); }
  bool Probe(const RECT& frame, RECT& restored) noexcept override;

 private:
  Monitors& monitors_;
};

class RestoredFrames {
 public:
  explicit RestoredFrames(PlacementSystem& system) noexcept : system_(system) {}

  // A window neither minimized nor maximized has its restored frame on the screen as its frame:
  // the relation on its monitor is read from it, and no probe is needed there later.
  void Learn(const RECT& frame, const RECT& restored) noexcept;
  RECT ToScreen(const RECT& kept) noexcept;
  RECT ToKept(const RECT& screen) noexcept;

 private:
  // What to add to a kept frame on `monitor` to have it on the screen.
  POINT Offset(const PlacementSystem::Monitor& monitor) noexcept;

  PlacementSystem& system_;
  // The one relation kept, and the monitor and work area it was found for.
  bool known_ = false;
  PlacementSystem::Monitor knownFor_;
  POINT knownOffset_{};
};
