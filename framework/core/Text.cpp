// UTF-8 and UTF-16.
#include "Text.h"

namespace {

// Converts between UTF-8 and UTF-16 and cuts UTF-16 without splitting a surrogate pair.
// CharacterLength decides what counts as a pair, both for the cut and for the conversion to UTF-8.
// The conversions do not fail on malformed input: they put U+FFFD in its place and go on, and
// Utf8ToUtf16 can also report where the first such place was.
constexpr bool IsLeadSurrogate(char16_t c) noexcept { return c >= 0xD800 && c <= 0xDBFF; }
constexpr bool IsTrailSurrogate(char16_t c) noexcept { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

std::size_t CharacterLength(std::u16string_view text, std::size_t at) noexcept
{
  // The size test comes first, so a lead surrogate in the last position is not compared with a
  // unit past the end.
  return at + 1 < text.size() && IsLeadSurrogate(text[at]) && IsTrailSurrogate(text[at + 1]) ? 2
                                                                                             : 1;
}

std::u16string_view CutAtCharacter(std::u16string_view text, std::size_t limit) noexcept
{
  std::size_t end = 0;
  // With one plain unit followed by two pairs and a limit of 4, `end` goes 1, 3 and stops, since 5
  // is too many.
  while (end < text.size() && end + CharacterLength(text, end) <= limit)
    end += CharacterLength(text, end);
  return text.substr(0, end);
}

std::u16string Utf8ToUtf16(std::string_view text, std::size_t* firstInvalid)
{
  std::u16string out;
  // Enough for any input: no sequence yields more units than it has bytes, four bytes giving two
  // units at most.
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
    // `minimum` is the smallest code that needs this many bytes; a lower result is an overlong
    // form.
    if (lead >= 0xF0 && lead <= 0xF4) {
      extra = 3, code = lead & 0x07u, minimum = 0x10000;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      extra = 2, code = lead & 0x0Fu, minimum = 0x800;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      extra = 1, code = lead & 0x1Fu, minimum = 0x80;
    } else if (lead >= 0x80) {
      // Stray continuation bytes and leads that can start no valid sequence land here. The marker
      // lies above 0x10FFFF, so the range check below catches it.
      code = 0xFFFFFFFF;
    }
    for (; extra > 0 && code != 0xFFFFFFFF; --extra) {
      // The offending byte is not consumed and is read next as a lead: E2 82 41 gives U+FFFD, then
      // "A".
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
      // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200, give
      // DE00.
      code -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (code >> 10));
      out += static_cast<char16_t>(0xDC00 + (code & 0x3FF));
    }
  }
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text)
{
  std::string out;
  // Only a starting size: one unit can take three bytes, and the string grows as needed.
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = CharacterLength(text, i);
    char32_t code = text[i];
    // Undoes the split: D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600. A surrogate
    // met with length 1 has no partner.
    if (length == 2)
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00u);
    else if (IsLeadSurrogate(text[i]) || IsTrailSurrogate(text[i]))
      code = 0xFFFD;
    i += length;
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | (code >> 6));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      // U+20AC becomes E2 82 AC: four bits in the lead, then six in each byte that follows.
      out += static_cast<char>(0xE0 | (code >> 12));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (code >> 18));
      out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}
