// The one UTF-8 <-> wide text conversion. Standard C++ only.
#pragma once

#include <string>
#include <string_view>

// Invalid input becomes U+FFFD: bad or cut-off byte sequences, overlong forms and surrogates on the
// way in; surrogates and values past U+10FFFF on the way out.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view text);
// Every value is a Unicode scalar value, so Utf8FromWide changes nothing.
bool IsValidWide(std::wstring_view wide);
