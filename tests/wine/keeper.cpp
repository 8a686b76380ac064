// Holds the test run's Wine desktop open: Wine closes a desktop, and its taskbar and tray, once
// the last ordinary process on it has gone. It prints "ready" when the taskbar exists, then
// blocks until the session is stopped with wineserver -k.
#include <windows.h>

#include <cstdio>

int main()
{
  for (int tries = 0; tries < 600; ++tries) {
    if (FindWindowW(L"Shell_TrayWnd", nullptr) != nullptr) {
      std::printf("ready\n");
      std::fflush(stdout);
      for (;;)
        Sleep(INFINITE);
    }
    Sleep(100);
  }
  std::printf("no taskbar appeared on this desktop\n");
  return 1;
}
