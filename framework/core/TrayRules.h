// The notification-area icon's rules: what counts as a click, how long a tooltip may be, and how
// long to wait before asking a refusing shell again.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A click is a left-button press followed by its release; a double click's own notification
// marks nothing, so a double click raises one click, not two. The selection the shell reports
// after the button-up of a click is the same click. An activation from the keyboard is a click
// too, but Windows reports one press of Enter twice: one that follows the previous within the
// double-click time is taken as part of it, as the second half of a double click is.
class TrayClickRule {
 public:
  // Takes one notification from the shell, heard at `time` (milliseconds, wrapping); true when
  // it completes a click.
  bool Notify(std::uint32_t notification, std::uint32_t time,
              std::uint32_t doubleClickTime) noexcept;

 private:
  bool pressed_ = false;
  bool keyHeard_ = false;
  std::uint32_t lastKey_ = 0;
};

// The tooltip the shell can keep (MaxTrayTipLength characters, WindowSystem.h); a cut never
// leaves half a surrogate pair.
std::u16string TrayTip(std::u16string_view text);

// The waits between tries while the shell refuses the icon: soon at first, as a shell that is
// starting up is soon ready, then longer, up to a steady pace that costs next to nothing.
class TrayRetrySchedule {
 public:
  // Milliseconds to wait before the next try; each call is one try further on.
  std::uint32_t NextWait() noexcept;
  // The next wait is the first again.
  void Reset() noexcept { tries_ = 0; }

 private:
  std::uint32_t tries_ = 0;
};
