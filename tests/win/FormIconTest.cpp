// The form's window carries the program's icon at both of the system's sizes, read as a shell
// reads it: the window's own icon, else its class's.
#include <windows.h>

#include <string>

#include "Application.h"
#include "Check.h"
#include "TestForm.h"
#include "TestWindows.h"
#include "Win32WindowSystem.h"

namespace {

// The handle still belongs to the window or its class, so callers must not destroy it. Null when
// neither has an icon.
HICON IconOf(HWND window, WPARAM which, int classIndex)
{
  auto icon = reinterpret_cast<HICON>(SendMessageW(window, WM_GETICON, which, 0));
  if (!icon)
    icon = reinterpret_cast<HICON>(GetClassLongPtrW(window, classIndex));
  return icon;
}

// Gives 0 for a missing or unreadable icon, which then fails the comparison with the system's
// size. GetIconInfo makes new bitmaps that the caller must delete.
int WidthOf(HICON icon)
{
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info))
    return 0;
  BITMAP bitmap{};
  // A monochrome icon has no colour bitmap; its mask holds two images stacked in height, so the
  // width is still the icon's.
  GetObjectW(info.hbmColor ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor)
    DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return bitmap.bmWidth;
}

TTestForm* form = nullptr;

}  // namespace

int wmain()
{
  Win32WindowSystem windows;
  // Application->Run is not called here: the icons are read from the form as created, without
  // entering the event loop.
  const int status = RunApplication(windows, [] {
    Application->Initialize();
    Application->CreateForm(form);
    const HWND window = WaitForWindow(GetCurrentProcessId(), L"TTestForm", L"Test form", 10000);
    Check(window != nullptr, "the test form's window exists");
    // Each row ties a WM_GETICON size to the class slot read as its fallback and to the system
    // metric its width must equal.
    const struct {
      const char* Name;
      WPARAM Which;
      int ClassIndex;
      int Metric;
    } sizes[] = {{"large", ICON_BIG, GCLP_HICON, SM_CXICON},
                 {"small", ICON_SMALL, GCLP_HICONSM, SM_CXSMICON}};
    for (const auto& size : sizes) {
      const int width = WidthOf(IconOf(window, size.Which, size.ClassIndex));
      Check(width == GetSystemMetrics(size.Metric),
            std::string("the window's ") + size.Name + " icon is " + std::to_string(width) +
                " pixels wide, expected " + std::to_string(GetSystemMetrics(size.Metric)));
    }
  });
  Check(status == 0, "the run ends normally");
  std::puts("the form's window carries the icon at both sizes");
  return 0;
}
