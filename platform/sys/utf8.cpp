/*
 * Converts between UTF-8 bytes and wide strings without failing on malformed input. DecodeAt reads
 * one character at a time for both WideFromUtf8 and IsValidUtf8. Bytes that don't decode become
 * escape characters in the wide string, and Utf8FromWide turns those back into single bytes.
 * ShownText replaces the escapes for display.
 */
#include "sys/utf8.h"

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Excludes the surrogates, which UTF-8 may not encode, and values beyond the last Unicode code
// point.
bool IsValidScalar(char32_t c) {
    return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
}

struct S_Decoded {
    char32_t c;
    std::size_t length; // bytes consumed, at least one
    bool valid;
};

// One character at s[i]. A bad lead byte consumes itself; a cut-off sequence consumes the
// continuation bytes it has.
S_Decoded DecodeAt(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int extra = 0;
    char32_t c = 0;
    if (b0 < 0x80) return {b0, 1, true};
    // C0 and C1 could only start overlong forms, and leads above F4 only values past 0x10FFFF, so
    // neither is accepted.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        extra = 1, c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2, c = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3, c = b0 & 0x07;
    } else {
        return {kReplacement, 1, false};
    }
    std::size_t j = i + 1;
    for (int k = 0; k < extra; ++k, ++j) {
        if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) break;
        c = (c << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
    }
    const bool complete = j - i == static_cast<std::size_t>(extra) + 1;
    // Smallest value that needs each number of continuation bytes. E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong with all three bytes consumed.
    static constexpr char32_t kMinimum[] = {0, 0x80, 0x800, 0x10000};
    if (!complete || c < kMinimum[extra] || !IsValidScalar(c)) return {kReplacement, j - i, false};
    return {c, j - i, true};
}

} // namespace

std::wstring WideFromUtf8(std::string_view s) {
    std::wstring out;
    // Enough for any input, since each byte yields at most one wide character.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const S_Decoded d = DecodeAt(s, i);
        if (d.valid) {
            out.push_back(static_cast<wchar_t>(d.c));
        } else {
            // Every byte of an invalid sequence is 0x80 or above: each is kept as its escape.
            for (std::size_t k = 0; k < d.length; ++k)
                out.push_back(static_cast<wchar_t>(kEscapedByteBase + static_cast<unsigned char>(s[i + k])));
        }
        i += d.length;
    }
    return out;
}

// One-way: the replaced escapes no longer hold their bytes, so convert the original string, not
// this one, back to UTF-8.
std::wstring ShownText(std::wstring_view w) {
    std::wstring out(w);
    for (wchar_t& c : out)
        if (IsEscapedByte(c)) c = static_cast<wchar_t>(kReplacement);
    return out;
}

bool IsValidUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const S_Decoded d = DecodeAt(s, i);
        if (!d.valid) return false;
        i += d.length;
    }
    return true;
}

std::string Utf8FromWide(std::wstring_view w) {
    std::string out;
    out.reserve(w.size());
    for (const wchar_t wc : w) {
        // Tested before the scalar check, which could otherwise replace an escape and lose its
        // byte. The result may therefore be invalid UTF-8.
        if (IsEscapedByte(wc)) {
            out.push_back(static_cast<char>(wc - kEscapedByteBase));
            continue;
        }
        // A negative wchar_t becomes a huge value here and is replaced as well.
        char32_t c = static_cast<char32_t>(wc);
        if (!IsValidScalar(c)) c = kReplacement;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // 0x20AC gives E2, 82, AC: the top 4 bits, then two groups of 6.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

// True exactly when Utf8FromWide would substitute no replacement character.
bool IsValidWide(std::wstring_view w) {
    for (const wchar_t wc : w)
        if (!IsValidScalar(static_cast<char32_t>(wc)) && !IsEscapedByte(wc)) return false;
    return true;
}
