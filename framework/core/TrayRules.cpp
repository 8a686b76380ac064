// The notification-area icon's rules.
#include "TrayRules.h"

#include "Messages.h"
#include "Text.h"

bool TrayClickMark::Notify(std::uint32_t mouseMessage) noexcept
{
  if (mouseMessage == msg::LButtonDown) {
    pressed_ = true;
  } else if (mouseMessage == msg::LButtonUp && pressed_) {
    pressed_ = false;
    return true;
  }
  return false;
}

std::u16string TrayTip(std::u16string_view text) { return std::u16string(CutAtCharacter(text, MaxTrayTipLength)); }
