// The notification-area icon's rules: what counts as a click, and how long a tooltip may be.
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

// The shell keeps tooltips of at most 127 characters; a cut never leaves half a surrogate pair.
inline constexpr std::size_t MaxTrayTipLength = 127;
std::u16string TrayTip(std::u16string_view text);
