// Where a window comes back: somewhere a user can take hold of it by its title bar.
#include "Placement.h"

#include <algorithm>

namespace {

// How much of [from, to) lies in [areaFrom, areaTo); negative: how far apart they are. Screen
// coordinates stay within 16 bits, so no difference overflows.
int Overlap(int from, int to, int areaFrom, int areaTo) noexcept
{
  return std::min(to, areaTo) - std::max(from, areaFrom);
}

int Within(int start, int length, int areaFrom, int areaTo) noexcept
{
  return std::max(areaFrom, std::min(start, areaTo - length));
}

// The part of the title bar a hand can drag: the caption buttons only click.
TRect TitleBar(const TRect& frame, int titleTop, int titleBottom, int buttonsWidth) noexcept
{
  return {frame.Left, frame.Top + titleTop, std::max(frame.Left, frame.Right - buttonsWidth),
          frame.Top + titleBottom};
}

// True when one work area holds `bar` over its whole height and over GrabWidth of its width.
bool CanGrab(const TRect& bar, std::span<const TRect> workAreas) noexcept
{
  const int needed = std::min(GrabWidth, bar.Right - bar.Left);
  return std::any_of(workAreas.begin(), workAreas.end(), [&](const TRect& area) {
    return bar.Top >= area.Top && bar.Bottom <= area.Bottom &&
           Overlap(bar.Left, bar.Right, area.Left, area.Right) >= needed;
  });
}

// The work area `frame` overlaps most, else the one closest to it; null when there is none.
const TRect* NearestWorkArea(const TRect& frame, std::span<const TRect> workAreas) noexcept
{
  // Ranked by the area shared with the frame, and by the distance (negative) where none is.
  const TRect* nearest = nullptr;
  double best = 0;
  for (const TRect& area : workAreas) {
    const double x = Overlap(frame.Left, frame.Right, area.Left, area.Right);
    const double y = Overlap(frame.Top, frame.Bottom, area.Top, area.Bottom);
    const double rank =
        x > 0 && y > 0
            ? x * y
            : -(std::min(x, 0.0) * std::min(x, 0.0) + std::min(y, 0.0) * std::min(y, 0.0));
    if (!nearest || rank > best) {
      nearest = &area;
      best = rank;
    }
  }
  return nearest;
}

}  // namespace

TRect ReachableFrame(const TRect& frame, int titleTop, int titleBottom, int buttonsWidth,
                     std::span<const TRect> workAreas) noexcept
{
  if (CanGrab(TitleBar(frame, titleTop, titleBottom, buttonsWidth), workAreas))
    return frame;
  const TRect* area = NearestWorkArea(frame, workAreas);
  if (!area)
    return frame;
  const int width = std::min(frame.Right - frame.Left, area->Right - area->Left);
  const int height = std::min(frame.Bottom - frame.Top, area->Bottom - area->Top);
  const int left = Within(frame.Left, width, area->Left, area->Right);
  const int top = Within(frame.Top, height, area->Top, area->Bottom);
  return {left, top, left + width, top + height};
}

ReachablePlace PlaceWithinReach(const WindowPlace& place, std::span<const TRect> workAreas) noexcept
{
  ReachablePlace reachable;
  const TRect* maximizeIn = nullptr;
  if (place.Maximized) {
    // Maximized, the frame's borders lie outside the work area it fills: a frame smaller than
    // the area, or larger with its borders, was maximized on a screen of another size.
    const TRect& frame = place.Frame;
    const TRect* area = NearestWorkArea(frame, workAreas);
    const auto fits = [borders = 2 * place.TitleTop](int size, int areaSize) {
      return size >= areaSize && size <= areaSize + borders;
    };
    if (area && (!fits(frame.Right - frame.Left, area->Right - area->Left) ||
                 !fits(frame.Bottom - frame.Top, area->Bottom - area->Top) ||
                 !CanGrab(TitleBar(frame, place.TitleTop, place.TitleBottom, place.ButtonsWidth),
                          workAreas)))
      maximizeIn = area;
  }
  if (maximizeIn) {
    reachable.Maximize = true;
    reachable.MaximizeIn = *maximizeIn;
    workAreas = std::span<const TRect>(maximizeIn, 1);
  }
  // Shown maximized or minimized, the window is restored to this frame later.
  reachable.Normal = ReachableFrame(place.Normal, place.TitleTop, place.TitleBottom,
                                    place.ButtonsWidth, workAreas);
  reachable.Moves = reachable.Maximize || !(reachable.Normal == place.Normal);
  return reachable;
}
