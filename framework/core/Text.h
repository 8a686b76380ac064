// UTF-8 and UTF-16: the definition's strings, exception messages and system texts, and the one
// rule for UTF-16 surrogate pairs that every cut and conversion follows.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Code units of the character that starts at `at`: 2 for a whole surrogate pair, else 1 (a lone
// surrogate counts as a character of its own).
std::size_t CharacterLength(std::u16string_view text, std::size_t at) noexcept;

// The longest start of `text` of at most `limit` code units that does not split a pair.
std::u16string_view CutAtCharacter(std::u16string_view text, std::size_t limit) noexcept;

// Invalid sequences (stray or missing continuation bytes, overlong forms, surrogates) become
// U+FFFD; `firstInvalid`, when given, receives the byte offset of the first one or npos.
std::u16string Utf8ToUtf16(std::string_view text, std::size_t* firstInvalid = nullptr);

// A lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);
