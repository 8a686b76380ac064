// The notification-area icon's rules.
#include "TrayRules.h"

#include <iterator>

#include "Messages.h"
#include "Text.h"
#include "WindowSystem.h"

bool TrayClickRule::Notify(std::uint32_t notification, std::uint32_t time,
                           std::uint32_t doubleClickTime) noexcept
{
  if (notification == nin::KeySelect) {
    // Unsigned, the difference is right across the tick count's wrap.
    const bool samePress = keyHeard_ && time - lastKey_ < doubleClickTime;
    keyHeard_ = true;
    // Stored even when the press is swallowed, so the interval slides: with 500 ms, notifications
    // at 0, 400 and 800 make one click.
    lastKey_ = time;
    return !samePress;
  }
  if (notification == msg::LButtonDown) {
    pressed_ = true;
  } else if (notification == msg::LButtonUp && pressed_) {
    // Cleared so that another button-up without its own button-down raises no click.
    pressed_ = false;
    return true;
  }
  return false;
}

std::u16string TrayTip(std::u16string_view text)
{
  return std::u16string(CutAtCharacter(text, MaxTrayTipLength));
}

std::uint32_t TrayRetrySchedule::NextWait() noexcept
{
  constexpr std::uint32_t Waits[] = {1000, 2000, 4000, 8000, 16000, 30000};
  // tries_ stops at 5, the last index, so the lookup stays in bounds; a seventh call gets 30000
  // again.
  const std::uint32_t wait = Waits[tries_];
  if (tries_ + 1 < std::size(Waits))  // the last wait repeats
    ++tries_;
  return wait;
}
