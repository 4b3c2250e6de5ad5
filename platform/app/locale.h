// The user's locale as a Windows locale identifier (LCID): primary language in bits 0..9, sub-language in
// bits 10..15.
#pragma once

#include "win/windef.h"

#include <string_view>

using LCID = DWORD;
using LANGID = WORD;

inline constexpr LANGID MAKELANGID(WORD primary, WORD sub) {
    return static_cast<LANGID>((sub << 10) | primary);
}
inline constexpr WORD PRIMARYLANGID(LANGID lang) {
    return static_cast<WORD>(lang & 0x3FF);
}
inline constexpr WORD SUBLANGID(LANGID lang) {
    return static_cast<WORD>(lang >> 10);
}

// US English, which also stands for the "C" and "POSIX" locales, an unset locale and a language that
// the table does not know.
inline constexpr LCID kLcidUsEnglish = 0x0409;

// The identifier of a POSIX locale name "ll[_CC][.encoding][@modifier]". A known language with a
// country the table lacks gets sub-language 2 (a country other than the language's main one); a
// language with no country gets its main country's.
LCID LcidFromLocaleName(std::string_view name);

// The user's locale: the first non-empty of LC_ALL, LC_MESSAGES and LANG.
LCID GetUserDefaultLCID();
