// The program's icon, loaded at a size the system names.
#include "ApplicationIcon.h"

#include "Win32Error.h"

// Not shared (LR_SHARED): a shared icon comes back at the size of its first load, whatever
// size a later load asks for.
UniqueIcon ApplicationIcon(int metricX, int metricY)
{
  const auto icon =
      static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), L"MAINICON", IMAGE_ICON,
                                    GetSystemMetrics(metricX), GetSystemMetrics(metricY), 0));
  // Without it the tray would show an empty place the user cannot recognise.
  if (!icon)
    ThrowLastError("LoadImageW(MAINICON)");
  return UniqueIcon(icon);
}
