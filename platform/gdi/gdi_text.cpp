// Text output: TextOut, DrawText, extents and metrics. Layout is ours; glyph coverage comes from the backend.
#include "gdi/gdi_internal.h"

#include <algorithm>
#include <cwchar>

namespace {

// Turns wide text into code points, so that measuring and drawing handle one element per
// character. Where wchar_t has 16 bits, a surrogate pair is joined: D83D DE00 becomes 0x10000 +
// (0x3D << 10) + 0x200 = 0x1F600. A surrogate without its partner is passed on unchanged.
std::u32string ToU32(std::wstring_view s) {
    std::u32string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = static_cast<char32_t>(s[i]);
        if constexpr (sizeof(wchar_t) == 2) {
            if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000)
                c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(s[++i]) - 0xDC00);
        }
        out.push_back(c);
    }
    return out;
}

// A negative count means the text ends at its NUL. Any other count is taken as given, without
// looking for a NUL, so the caller's buffer must hold that many characters. A null pointer gives
// an empty view whatever the count.
std::wstring_view View(LPCTSTR s, int count) {
    if (!s) return {};
    return count < 0 ? std::wstring_view(s) : std::wstring_view(s, static_cast<size_t>(count));
}

// The sum runs in 64 bits and is capped at 1 << 30, so a very long text cannot overflow the int
// result.
int Width(S_FontObj& font, std::u32string_view s) {
    long long w = 0;
    for (char32_t c : s) w += TextAdvance(font, c);
    return static_cast<int>(std::min<long long>(w, 1 << 30));
}

// Also the distance from one line to the next in DrawText; no extra leading is added.
int LineHeight(const S_FontObj& font) {
    return font.metrics.ascent + font.metrics.descent;
}

// Draws one line with its cell's top-left at device (left, top): the opaque background fills the text cell
// (advance width x line height) only. `extra` further limits the drawing (DrawText's rectangle).
void DrawLine(const S_DCState& st, S_FontObj& font, std::u32string_view text, int left, int top,
              const RECT* extra) {
    S_Surface s = st.Surface();
    if (!s.top || st.clip.empty()) return;
    // Both pixel loops below visit only rectangles cut from this clip and make no bounds check of
    // their own.
    std::vector<RECT> clip = extra ? RegionIntersect(st.clip, *extra) : st.clip;
    if (clip.empty()) return;
    const int width = Width(font, text);
    // The background goes first because the glyphs are blended with whatever the pixels hold by
    // then.
    if (st.bkMode == OPAQUE) {
        RECT cell{left, top, left + width, top + LineHeight(font)};
        const COLORREF c = st.bkColour;
        for (const RECT& q : RegionIntersect(clip, cell))
            for (int y = q.top; y < q.bottom; ++y)
                for (int x = q.left; x < q.right; ++x) {
                    BYTE* p = s.Pixel(x, y);
                    // Pixels hold blue, green, red in that order, the reverse of COLORREF's low
                    // bytes.
                    p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
                }
    }
    S_GlyphMask mask;
    // Text that yields no mask still keeps the background painted above.
    if (!RasteriseText(font, text, mask)) return;
    // The mask is placed relative to the cell's corner and may reach outside the cell; ink there
    // is limited by the clip, not by the cell.
    const int mx = left + mask.left, my = top + mask.top;
    const COLORREF c = st.textColour;
    const int ink[3] = {GetBValue(c), GetGValue(c), GetRValue(c)};
    for (const RECT& q : RegionIntersect(clip, RECT{mx, my, mx + mask.width, my + mask.height}))
        for (int y = q.top; y < q.bottom; ++y) {
            // Coverage is stored row by row, mask.width bytes each. The intersection with the
            // mask's rectangle keeps y - my and x - mx inside it.
            const std::uint8_t* cov = &mask.coverage[static_cast<size_t>(y - my) * mask.width];
            for (int x = q.left; x < q.right; ++x) {
                int a = cov[x - mx];
                if (!a) continue;
                BYTE* p = s.Pixel(x, y);
                // Blends ink over the pixel by coverage, with 127 added to round to nearest. Black
                // ink on 255 at coverage 128 gives (0 + 255 * 127 + 127) / 255 = 127; coverage 255
                // gives exactly the ink.
                for (int k = 0; k < 3; ++k)
                    p[k] = static_cast<BYTE>((ink[k] * a + p[k] * (255 - a) + 127) / 255);
            }
        }
}

// DrawText's lines: prefix characters resolved ("&x" shows x, "&&" shows &) unless DT_NOPREFIX; lines end at
// line feeds unless DT_SINGLELINE, where line breaks are dropped.
std::vector<std::u32string> Lines(std::wstring_view s, UINT format) {
    std::u32string text = ToU32(s);
    if (!(format & DT_NOPREFIX)) {
        std::u32string t;
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == U'&') {
                // The character after '&' is taken literally, whatever it is, so "a&&b" gives
                // "a&b". A lone '&' at the end is dropped.
                if (i + 1 < text.size()) t.push_back(text[++i]);
                continue;
            }
            t.push_back(text[i]);
        }
        text = std::move(t);
    }
    // Starting with one line means an empty text still counts as a line, and DrawText gives it a
    // line's height.
    std::vector<std::u32string> lines(1);
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c == U'\r' || c == U'\n') {
            if (!(format & DT_SINGLELINE)) {
                // CR LF is one break, so "a\r\nb" gives two lines, but "a\n\rb" gives three. A
                // break at the very end leaves an empty last line, which adds to the height.
                if (c == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
                lines.emplace_back();
            }
            continue;
        }
        lines.back().push_back(c);
    }
    return lines;
}

} // namespace

// Measures the text as a single line: '&' and line breaks are counted as ordinary characters,
// unlike in DrawText. Empty text has width 0 but the full line height.
CSize CDC::GetTextExtent(std::wstring_view s) const {
    if (!m_state || !m_state->font) return CSize();
    S_FontObj& font = *m_state->font;
    return CSize(Width(font, ToU32(s)), LineHeight(font));
}

CSize CDC::GetTextExtent(LPCTSTR s, int count) const {
    return GetTextExtent(View(s, count));
}

BOOL CDC::GetTextMetrics(LPTEXTMETRICW tm) const {
    if (!m_state || !m_state->font || !tm) return FALSE;
    S_FontObj& font = *m_state->font;
    const LOGFONTW& lf = font.lf;
    *tm = TEXTMETRICW{};
    tm->tmAscent = font.metrics.ascent;
    tm->tmDescent = font.metrics.descent;
    tm->tmHeight = LineHeight(font);
    // The part of the line height beyond the em size: ascent 15, descent 4 and em 16 give 3. Never
    // negative.
    tm->tmInternalLeading = std::max(0, tm->tmHeight - font.metrics.em);
    int average = 0, maximum = 0;
    FontWidths(font, average, maximum);
    tm->tmAveCharWidth = average;
    tm->tmMaxCharWidth = maximum;
    // A weight of 0 in a LOGFONT means "don't care", so it is reported as normal.
    tm->tmWeight = lf.lfWeight ? lf.lfWeight : FW_NORMAL;
    tm->tmDigitizedAspectX = tm->tmDigitizedAspectY = 96;
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFFFC;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = lf.lfItalic;
    tm->tmUnderlined = lf.lfUnderline;
    tm->tmStruckOut = lf.lfStrikeOut;
    // Families other than Serif and Mono are reported as FF_SWISS. With the low bits, Serif gives
    // 0x10 | 0x06 | 0x01 = 0x17 and Mono 0x30 | 0x06 = 0x36.
    E_FontFamily family = FontFamilyFor(lf);
    BYTE familyBits = family == E_FontFamily::Serif  ? FF_ROMAN
                      : family == E_FontFamily::Mono ? FF_MODERN
                                                     : FF_SWISS;
    // Low bits: 0x01 set means variable pitch; 0x02 vector, 0x04 TrueType.
    tm->tmPitchAndFamily = static_cast<BYTE>(familyBits | 0x06 | (family == E_FontFamily::Mono ? 0 : 0x01));
    tm->tmCharSet = lf.lfCharSet;
    return TRUE;
}

// Turns the reference point into the cell's top-left corner according to the alignment, then draws
// one line. With TA_UPDATECP the current point replaces x and y. TRUE means there was a font, even
// if clipping hid all the text.
BOOL CDC::TextOut(int x, int y, std::wstring_view s) {
    if (!m_state || !m_state->font) return FALSE;
    S_DCState& st = *m_state;
    S_FontObj& font = *st.font;
    std::u32string text = ToU32(s);
    const int width = Width(font, text);
    const UINT align = st.textAlign;
    if (align & TA_UPDATECP) x = st.current.x, y = st.current.y;
    int left = x;
    // TA_CENTER (6) contains the bit of TA_RIGHT (2), so it must be compared whole and tested
    // first. TA_BASELINE (24) and TA_BOTTOM (8) below are related in the same way.
    if ((align & TA_CENTER) == TA_CENTER)
        left = x - width / 2;
    else if (align & TA_RIGHT)
        left = x - width;
    int top = y;
    if ((align & TA_BASELINE) == TA_BASELINE)
        top = y - font.metrics.ascent;
    else if (align & TA_BOTTOM)
        top = y - LineHeight(font);
    // The origin is added only for drawing; the current point updated below stays in logical
    // coordinates.
    POINT d{left + st.origin.x, top + st.origin.y};
    DrawLine(st, font, text, d.x, d.y, nullptr);
    if (align & TA_UPDATECP) {
        // Centred text leaves the current point alone. From x = 100 with a width of 30,
        // left-aligned text moves it to 130 and right-aligned text to 70. Its y never changes.
        if ((align & TA_CENTER) == TA_CENTER) {
        } else if (align & TA_RIGHT)
            st.current.x = left;
        else
            st.current.x = left + width;
    }
    return TRUE;
}

BOOL CDC::TextOut(int x, int y, LPCTSTR s, int count) {
    return TextOut(x, y, View(s, count));
}

// Splits the text with Lines, measures each line, then draws or, with DT_CALCRECT, only sizes the
// rectangle. Lines are never wrapped to the rectangle's width.
int CDC::DrawText(std::wstring_view s, LPRECT r, UINT format) {
    if (!m_state || !m_state->font || !r) return 0;
    S_DCState& st = *m_state;
    S_FontObj& font = *st.font;
    const int lineHeight = LineHeight(font);
    std::vector<std::u32string> lines = Lines(s, format);
    std::vector<int> widths;
    int maxWidth = 0;
    for (const auto& l : lines) {
        widths.push_back(Width(font, l));
        maxWidth = std::max(maxWidth, widths.back());
    }
    const int total = lineHeight * static_cast<int>(lines.size());
    if (format & DT_CALCRECT) { // keeps left and top whatever the alignment; draws nothing
        r->right = r->left + maxWidth;
        r->bottom = r->top + total;
        return total;
    }
    int y = r->top;
    // Vertical alignment applies only to single-line text. In a rectangle 40 high, a line of 16
    // centred starts at 12.
    if (format & DT_SINGLELINE) {
        if (format & DT_VCENTER)
            y = r->top + (r->bottom - r->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = r->bottom - lineHeight;
    }
    // DrawLine clips in device coordinates, so the rectangle is shifted by the origin here.
    RECT clip{r->left + st.origin.x, r->top + st.origin.y, r->right + st.origin.x, r->bottom + st.origin.y};
    for (size_t i = 0; i < lines.size(); ++i) {
        int x = r->left;
        // Each line is aligned by its own width. A centred line wider than the rectangle starts
        // left of it: width 80 in 0..50 gives x = -15, and both ends are clipped unless DT_NOCLIP
        // is set.
        if (format & DT_CENTER)
            x = r->left + (r->right - r->left - widths[i]) / 2;
        else if (format & DT_RIGHT)
            x = r->right - widths[i];
        DrawLine(st, font, lines[i], x + st.origin.x, y + lineHeight * static_cast<int>(i) + st.origin.y,
                 (format & DT_NOCLIP) ? nullptr : &clip);
    }
    // The height from the rectangle's top to the bottom of the last line, alignment offset
    // included: 12 + 16 = 28 in the centred example above.
    return y - r->top + total;
}

int CDC::DrawText(LPCTSTR s, int count, LPRECT r, UINT format) {
    return DrawText(View(s, count), r, format);
}

int DrawTextW(HDC dc, LPCWSTR s, int count, LPRECT r, UINT format) {
    CDC* d = CDC::FromHandle(dc);
    return d ? d->DrawText(s, count, r, format) : 0;
}
