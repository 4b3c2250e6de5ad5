// The one UTF-8 <-> wide text conversion. Standard C++ only.
#pragma once

#include <string>
#include <string_view>

// Bytes round-trip: file names on Linux are bytes, not always UTF-8, and must be opened, listed and stored
// again exactly. So each byte of an invalid sequence (a bad or cut-off sequence, an overlong form, an encoded
// surrogate) comes in as the escape U+DC80 + byte (a lone low surrogate, which no valid text holds), and an
// escape goes out as that byte again: Utf8FromWide(WideFromUtf8(bytes)) == bytes for any bytes. Other
// surrogates and values past U+10FFFF become U+FFFD on the way out. Wherever a text is shown, ShownText turns
// the escapes into U+FFFD.
std::wstring WideFromUtf8(std::string_view utf8);
std::string Utf8FromWide(std::wstring_view wide);

// The escapes of bytes 0x80..0xFF that are no part of valid UTF-8.
inline constexpr wchar_t kEscapedByteBase = 0xDC00;
inline bool IsEscapedByte(wchar_t c) {
    return c >= 0xDC80 && c <= 0xDCFF;
}
// The text as it is shown: every escaped byte as U+FFFD.
std::wstring ShownText(std::wstring_view wide);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool IsValidUtf8(std::string_view text);
// Utf8FromWide loses nothing: every value is a Unicode scalar value or an escaped byte.
bool IsValidWide(std::wstring_view wide);
