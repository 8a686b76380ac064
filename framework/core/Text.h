// UTF-8 to UTF-16, for the definition's strings and exception messages.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// Invalid sequences (stray or missing continuation bytes, overlong forms, surrogates) become
// U+FFFD; `firstInvalid`, when given, receives the byte offset of the first one or npos.
std::u16string Utf8ToUtf16(std::string_view text, std::size_t* firstInvalid = nullptr);
