// A form's window on Win32.
#include "Win32FormWindow.h"

#include "ApplicationIcon.h"
#include "Rects.h"

namespace {

static_assert(msg::WindowPosChanged == WM_WINDOWPOSCHANGED &&
              msg::EnterSizeMove == WM_ENTERSIZEMOVE);

// Windows Vista's report of a title bar's parts; the headers declare it only for Vista's builds.
constexpr UINT GetTitleBarInfoEx = 0x033F;  // WM_GETTITLEBARINFOEX
struct TitleBarInfoEx {
  DWORD cbSize;
  RECT rcTitleBar;
  DWORD rgstate[CCHILDREN_TITLEBAR + 1];
  RECT rgrect[CCHILDREN_TITLEBAR + 1];
};

}  // namespace

Win32FormWindow::Win32FormWindow(const WindowSettings& settings, MessageTarget& form,
                                 ExceptionSink& sink, Monitors& monitors)
    : icon_(ApplicationIcon(SM_CXICON, SM_CYICON)),
      smallIcon_(ApplicationIcon(SM_CXSMICON, SM_CYSMICON)),
      window_(settings, form, sink),
      placementSystem_(monitors)
{
  SendMessageW(window_.Handle(), WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_.Get()));
  SendMessageW(window_.Handle(), WM_SETICON, ICON_SMALL,
               reinterpret_cast<LPARAM>(smallIcon_.Get()));
}

void Win32FormWindow::Show(ShowCommand command)
{
  ShowWindow(window_.Handle(), [command] {
    switch (command) {
      case ShowCommand::Hide: return SW_HIDE;
      case ShowCommand::Show: return SW_SHOW;
      case ShowCommand::ShowNoActivate: return SW_SHOWNA;
      case ShowCommand::Maximize: return SW_SHOWMAXIMIZED;
      case ShowCommand::MinimizeNoActivate: return SW_SHOWMINNOACTIVE;
    }
    return SW_SHOW;
  }());
}

bool Win32FormWindow::Visible() const noexcept
{
  return IsWindowVisible(window_.Handle()) != FALSE;
}

// Moving the window is a courtesy to the user: if the system will not say or do it, the window
// still shows.
WindowPlace Win32FormWindow::Place() const noexcept
{
  const WINDOWPLACEMENT placement = Placement();
  WindowPlace place;
  const RECT border = Border();
  place.TitleTop = border.bottom;
  place.TitleBottom = -border.top;
  place.Minimized = placement.showCmd == SW_SHOWMINIMIZED;
  place.Maximized = placement.showCmd == SW_SHOWMAXIMIZED;
  const RECT frame = Frame();
  place.Frame = FromRECT(frame);
  // Shown or hidden, a window neither minimized nor maximized stands where it is restored to.
  if (place.Minimized || place.Maximized) {
    place.Normal = FromRECT(frames_.ToScreen(placement.rcNormalPosition));
  } else {
    frames_.Learn(frame, placement.rcNormalPosition);
    place.Normal = place.Frame;
  }
  place.ButtonsWidth = ButtonsWidth(border);
  return place;
}

void Win32FormWindow::Move(const TRect& normal, const TRect* maximizeIn) noexcept
{
  const HWND hwnd = window_.Handle();
  WINDOWPLACEMENT placement = Placement();
  const bool maximized = placement.showCmd == SW_SHOWMAXIMIZED;
  const RECT frame = Frame();
  placement.rcNormalPosition = frames_.ToKept(ToRECT(normal));
  placement.flags &= ~static_cast<UINT>(WPF_SETMINPOSITION);
  // Leaves the window as it is seen: hidden, minimized on its button, or shown as it stands.
  placement.showCmd = !IsWindowVisible(hwnd)                  ? SW_HIDE
                      : placement.showCmd == SW_SHOWMINIMIZED ? SW_SHOWMINNOACTIVE
                                                              : SW_SHOWNA;
  SetWindowPlacement(hwnd, &placement);
  if (!maximized)
    return;
  // Wine moves a maximized window to its maximized position: it is put back, or where it is
  // to be maximized, its borders just outside that work area.
  RECT target = frame;
  if (maximizeIn) {
    const RECT border = Border();
    target = {maximizeIn->Left + border.left, maximizeIn->Top - border.bottom,
              maximizeIn->Right + border.right, maximizeIn->Bottom + border.bottom};
  }
  SetWindowPos(hwnd, nullptr, target.left, target.top, target.right - target.left,
               target.bottom - target.top, SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_NOACTIVATE);
}

// How far the frame reaches beyond the client area on each side (left and top negative).
RECT Win32FormWindow::Border() const noexcept
{
  const HWND hwnd = window_.Handle();
  RECT border{};
  AdjustWindowRectEx(&border, static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE)));
  return border;
}

RECT Win32FormWindow::Frame() const noexcept
{
  RECT frame{};
  GetWindowRect(window_.Handle(), &frame);
  return frame;
}

// As Windows Vista and later report them, else as wide as the system draws each. The form's
// window has all three, the minimize button leftmost.
int Win32FormWindow::ButtonsWidth(const RECT& border) const noexcept
{
  TitleBarInfoEx info{};
  info.cbSize = sizeof info;
  SendMessageW(window_.Handle(), GetTitleBarInfoEx, 0, reinterpret_cast<LPARAM>(&info));
  const RECT frame = Frame();
  const LONG left = info.rgrect[2].left;
  if (left > frame.left && left < frame.right)
    return static_cast<int>(frame.right - left);
  return 3 * GetSystemMetrics(SM_CXSIZE) + border.right;
}

WINDOWPLACEMENT Win32FormWindow::Placement() const noexcept
{
  WINDOWPLACEMENT placement{};
  placement.length = sizeof placement;
  GetWindowPlacement(window_.Handle(), &placement);
  return placement;
}
