// The notification-area icon's rules: what counts as a click, and how long a tooltip may be.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// A click is a left-button press followed by its release; a double click's own notification
// marks nothing, so a double click raises one click, not two.
class TrayClickMark {
 public:
  // Takes one mouse notification from the shell; true when it completes a click.
  bool Notify(std::uint32_t mouseMessage) noexcept;

 private:
  bool pressed_ = false;
};

// The shell keeps tooltips of at most 127 characters; a cut never leaves half a surrogate pair.
inline constexpr std::size_t MaxTrayTipLength = 127;
std::u16string TrayTip(std::u16string_view text);
