// Where a window comes back: somewhere a user can take hold of it by its title bar, whatever
// became of the screens since it was last seen.
#pragma once
#include <span>

#include "WindowSystem.h"

// The least width of a title bar a user can still take hold of; a narrower bar must show whole.
inline constexpr int GrabWidth = 100;

// `frame` as it stands when one work area holds its title bar (`titleTop` to `titleBottom` below
// its top edge, less the caption buttons, `buttonsWidth` from its right edge, which cannot be
// dragged) over the bar's whole height and GrabWidth of its width; else moved into the nearest
// work area (the one it overlaps most, else the closest) by as little as it takes, and cut to
// that area's size if larger.
TRect ReachableFrame(const TRect& frame, int titleTop, int titleBottom, int buttonsWidth,
                     std::span<const TRect> workAreas) noexcept;

// Where a window must be, its restored frame. A maximized one out of reach, or not the size of
// the nearest work area (a screen that shrank or grew), is maximized again in that area, and its
// restored frame goes with it.
struct ReachablePlace {
  bool Moves = false;  // false: it can show where it is
  TRect Normal;
  bool Maximize = false;  // maximized again, in:
  TRect MaximizeIn;
};
ReachablePlace PlaceWithinReach(const WindowPlace& place,
                                std::span<const TRect> workAreas) noexcept;
