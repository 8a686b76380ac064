// UTF-8 to UTF-16.
#include "Text.h"

std::u16string Utf8ToUtf16(std::string_view text, std::size_t* firstInvalid)
{
  std::u16string out;
  out.reserve(text.size());
  if (firstInvalid)
    *firstInvalid = std::string_view::npos;
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t start = i;
    const auto lead = static_cast<unsigned char>(text[i++]);
    int extra = 0;
    char32_t code = lead;
    char32_t minimum = 0;
    if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, code = lead & 0x07u, minimum = 0x10000;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, code = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, code = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0x80) {
      code = 0xFFFFFFFF;
    }
    for (; extra > 0 && code != 0xFFFFFFFF; --extra) {
      if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
        code = 0xFFFFFFFF;
      else
        code = (code << 6) | (static_cast<unsigned char>(text[i++]) & 0x3Fu);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      if (firstInvalid && *firstInvalid == std::string_view::npos)
        *firstInvalid = start;
      code = 0xFFFD;
    }
    if (code < 0x10000) {
      out += static_cast<char16_t>(code);
    } else {
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
  }
  return out;
}
