// The monitors, their screens and work areas, read when first asked and kept until the system
// says they changed: a show asks for them each time, and each reading is a display query that
// Wine answers in a quarter of a millisecond or more.
#pragma once
#include <windows.h>

#include <vector>

struct MonitorArea {
  HMONITOR Handle = nullptr;
  RECT Screen{};
  RECT Work{};
};

// Every monitor, as EnumDisplayMonitors and GetMonitorInfoW tell.
std::vector<MonitorArea> ReadMonitors();

class Monitors {
 public:
  // How they are read: ReadMonitors, or a test's stand-in.
  using Reader = std::vector<MonitorArea> (*)();
  explicit Monitors(Reader read = ReadMonitors) noexcept : read_(read) {}

  // Kept only from Listen on, once a window hears the system's word of a change; until then
  // read at each call.
  const std::vector<MonitorArea>& All();
  // The monitor `frame` overlaps most, else the one nearest to it, as MonitorFromRect chooses.
  MonitorArea Nearest(const RECT& frame) noexcept;
  void Listen() noexcept
  {
    listening_ = true;
    known_ = false;  // what was read before may have changed unheard
  }
  // On WM_DISPLAYCHANGE and WM_SETTINGCHANGE (a taskbar moved: SPI_SETWORKAREA): read again at
  // the next call.
  void Changed() noexcept { known_ = false; }

 private:
  Reader read_;
  std::vector<MonitorArea> all_;
  bool known_ = false;
  bool listening_ = false;
};
