// The notification-area icon's rules.
#include "TrayRules.h"

#include "Messages.h"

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

std::u16string TrayTip(std::u16string_view text)
{
  std::size_t length = std::min(text.size(), MaxTrayTipLength);
  if (length < text.size() && length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF)
    --length;
  return std::u16string(text.substr(0, length));
}
