// Where a window comes back: the title-bar rule over the monitors' work areas, and the restored
// and maximized frames of a window placed where no screen is any longer.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "CaseName.h"
#include "Placement.h"

namespace {

// A title bar 4 pixels below the frame's top edge (the sizing border), 26 high.
constexpr int TitleTop = 4;
constexpr int TitleBottom = 30;

const TRect Screen{0, 0, 1024, 738};  // taskbar at the bottom
const std::vector<TRect> OneScreen{Screen};
const std::vector<TRect> TaskbarLeft{{60, 0, 1024, 768}};               // taskbar on the left
const std::vector<TRect> TaskbarTop{{0, 30, 1024, 768}};                // taskbar at the top
const std::vector<TRect> TwoScreens{Screen, {1024, 0, 2304, 1024}};     // a second on the right
const std::vector<TRect> LeftOfPrimary{Screen, {-1280, -200, 0, 824}};  // a second on the left

struct FrameCase {
  const char* Name;
  TRect Frame;
  std::vector<TRect> WorkAreas;
  TRect Expected;
  int ButtonsWidth = 0;
};

class ReachableFrames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ReachableFrames, CanBeGrabbedByTheTitleBar)
{
  const FrameCase& c = GetParam();
  EXPECT_EQ(ReachableFrame(c.Frame, TitleTop, TitleBottom, c.ButtonsWidth, c.WorkAreas),
            c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Places, ReachableFrames,
    ::testing::Values(
        FrameCase{"InsideStays", {100, 100, 402, 208}, OneScreen, {100, 100, 402, 208}},
        // Gone past each edge: moved in by as little as it takes, its size kept.
        FrameCase{"OffTheRight", {1500, 100, 1802, 208}, OneScreen, {722, 100, 1024, 208}},
        FrameCase{"OffTheLeft", {-900, 100, -598, 208}, OneScreen, {0, 100, 302, 208}},
        FrameCase{"OffTheBottom", {100, 900, 402, 1008}, OneScreen, {100, 630, 402, 738}},
        FrameCase{"OffTheTop", {100, -500, 402, -392}, OneScreen, {100, 0, 402, 108}},
        // Partly off, but a hand can still take the title bar: not a pixel moves.
        FrameCase{"MostlyOffTheRight", {924, 100, 1226, 208}, OneScreen, {924, 100, 1226, 208}},
        FrameCase{"MostlyOffTheLeft", {-202, 100, 100, 208}, OneScreen, {-202, 100, 100, 208}},
        FrameCase{
            "BelowTheTitleOffTheBottom", {100, 700, 402, 808}, OneScreen, {100, 700, 402, 808}},
        FrameCase{"SizingBorderAboveTheTop", {100, -4, 402, 104}, OneScreen, {100, -4, 402, 104}},
        FrameCase{"NarrowAndWhole", {0, 100, 80, 208}, OneScreen, {0, 100, 80, 208}},
        // Too little of the title bar left to take hold of.
        FrameCase{"NinetyNinePixelsLeft", {925, 100, 1227, 208}, OneScreen, {722, 100, 1024, 208}},
        FrameCase{"NarrowAndCut", {-10, 100, 70, 208}, OneScreen, {0, 100, 80, 208}},
        FrameCase{"TitleBarAboveTheTop", {100, -20, 402, 88}, OneScreen, {100, 0, 402, 108}},
        FrameCase{"TitleBarUnderTheTaskbar", {100, 720, 402, 828}, OneScreen, {100, 630, 402, 738}},
        // Larger than the work area: cut to it.
        FrameCase{"LargerThanTheScreen", {-50, -50, 1300, 900}, OneScreen, Screen},
        FrameCase{"WiderThanTheScreen", {500, 800, 1700, 900}, OneScreen, {0, 638, 1024, 738}},
        // The window's monitor gone: the nearest that remains.
        FrameCase{"ItsMonitorGone", {1300, 300, 1602, 408}, OneScreen, {722, 300, 1024, 408}},
        FrameCase{"NearerTheSecond", {2400, 1100, 2702, 1208}, TwoScreens, {2002, 916, 2304, 1024}},
        FrameCase{"AcrossTwoScreens", {900, 100, 1202, 208}, TwoScreens, {900, 100, 1202, 208}},
        // The work area does not start at 0, 0.
        FrameCase{"UnderALeftTaskbar", {-400, 100, -98, 208}, TaskbarLeft, {60, 100, 362, 208}},
        FrameCase{"BehindALeftTaskbar", {0, 100, 302, 208}, TaskbarLeft, {0, 100, 302, 208}},
        FrameCase{"UnderATopTaskbar", {100, 10, 402, 118}, TaskbarTop, {100, 30, 402, 138}},
        // Negative coordinates: a monitor left of the primary.
        FrameCase{
            "OnTheLeftMonitor", {-900, 300, -598, 408}, LeftOfPrimary, {-900, 300, -598, 408}},
        FrameCase{"AboveTheLeftMonitor",
                  {-900, -600, -598, -492},
                  LeftOfPrimary,
                  {-900, -200, -598, -92}},
        FrameCase{"LeftOfTheLeftMonitor",
                  {-2000, 300, -1698, 408},
                  LeftOfPrimary,
                  {-1280, 300, -978, 408}},
        FrameCase{"NoMonitor", {5000, 5000, 5302, 5108}, {}, {5000, 5000, 5302, 5108}},
        // Caption buttons 138 pixels wide: they click, they do not drag.
        FrameCase{
            "OnlyTheButtonsOnTheScreen", {-190, 100, 112, 208}, OneScreen, {0, 100, 302, 208}, 138},
        FrameCase{
            "AHandleLeftOfTheButtons", {-64, 100, 238, 208}, OneScreen, {-64, 100, 238, 208}, 138},
        FrameCase{"NarrowButtonsAndAll", {-10, 100, 140, 208}, OneScreen, {0, 100, 150, 208}, 138}),
    CaseName());

// A window maximized on a monitor that is gone: it fills the nearest work area instead, and its
// restored frame goes there too.
struct PlaceCase {
  const char* Name;
  WindowPlace Place;
  std::vector<TRect> WorkAreas;
  std::optional<TRect> Normal;  // the restored frame moved here; nothing: nothing moves
  std::optional<TRect> MaximizeIn;
};

class ReachablePlaces : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(ReachablePlaces, MoveOnlyWhatCannotBeGrabbed)
{
  const PlaceCase& c = GetParam();
  const ReachablePlace moved = PlaceWithinReach(c.Place, c.WorkAreas);
  ASSERT_EQ(moved.Moves, c.Normal.has_value());
  if (c.Normal) {
    EXPECT_EQ(moved.Normal, *c.Normal);
  }
  ASSERT_EQ(moved.Maximize, c.MaximizeIn.has_value());
  if (c.MaximizeIn) {
    EXPECT_EQ(moved.MaximizeIn, *c.MaximizeIn);
  }
}

WindowPlace Normal(TRect frame)
{
  WindowPlace place;
  place.Normal = frame;
  place.TitleTop = TitleTop;
  place.TitleBottom = TitleBottom;
  return place;
}
WindowPlace Maximized(TRect normal, TRect frame)
{
  WindowPlace place = Normal(normal);
  place.Maximized = true;
  place.Frame = frame;
  return place;
}
WindowPlace Minimized(TRect normal)
{
  WindowPlace place = Normal(normal);
  place.Minimized = true;
  return place;
}

const TRect SecondMaximized{1020, -4, 2308, 1028};

INSTANTIATE_TEST_SUITE_P(
    Windows, ReachablePlaces,
    ::testing::Values(PlaceCase{"WithinReach", Normal({100, 100, 402, 208}), OneScreen,
                                std::nullopt, std::nullopt},
                      PlaceCase{"OutOfReach", Normal({100, 900, 402, 1008}), OneScreen,
                                TRect{100, 630, 402, 738}, std::nullopt},
                      PlaceCase{"MaximizedWithinReach",
                                Maximized({100, 100, 402, 208}, {-4, -4, 1028, 742}), OneScreen,
                                std::nullopt, std::nullopt},
                      PlaceCase{"MaximizedOnAMonitorThatIsGone",
                                Maximized({1300, 300, 1602, 408}, SecondMaximized), OneScreen,
                                TRect{722, 300, 1024, 408}, Screen},
                      PlaceCase{"MaximizedGoneRestoredFrameHeld",
                                Maximized({900, 100, 1202, 208}, SecondMaximized), OneScreen,
                                TRect{900, 100, 1202, 208}, Screen},
                      // Maximized on a screen that shrank since: it fills what is left.
                      PlaceCase{"MaximizedOnAScreenThatShrank",
                                Maximized({100, 100, 402, 208}, {-4, -4, 1028, 742}),
                                {{0, 0, 800, 570}},
                                TRect{100, 100, 402, 208},
                                TRect{0, 0, 800, 570}},
                      // Shown maximized where it can be grabbed, it would restore out of reach.
                      PlaceCase{"MaximizedRestoringOutOfReach",
                                Maximized({100, 900, 402, 1008}, {-4, -4, 1028, 742}), OneScreen,
                                TRect{100, 630, 402, 738}, std::nullopt},
                      // Maximized on a screen that grew since: it fills the whole.
                      PlaceCase{"MaximizedOnAScreenThatGrew",
                                Maximized({100, 100, 402, 208}, {-4, -4, 804, 574}), OneScreen,
                                TRect{100, 100, 402, 208}, Screen},
                      // Its monitor of the same size gone: the frame still fits the one left,
                      // but only 4 pixels of its title bar are on it.
                      PlaceCase{"MaximizedFourPixelsOnTheOneLeft",
                                Maximized({1300, 300, 1602, 408}, {1020, -4, 2052, 742}), OneScreen,
                                TRect{722, 300, 1024, 408}, Screen},
                      // Restored within reach on a larger monitor, but maximized again on the
                      // nearer: the restored frame goes with it.
                      PlaceCase{"MaximizedAgainOnTheNearer",
                                Maximized({-900, 100, -598, 208}, {1020, -4, 2052, 742}),
                                LeftOfPrimary, TRect{0, 100, 302, 208}, Screen},
                      PlaceCase{"MinimizedRestoringOutOfReach", Minimized({1300, 300, 1602, 408}),
                                OneScreen, TRect{722, 300, 1024, 408}, std::nullopt},
                      PlaceCase{"MinimizedRestoringWithinReach", Minimized({100, 100, 402, 208}),
                                OneScreen, std::nullopt, std::nullopt}),
    CaseName());

}  // namespace
