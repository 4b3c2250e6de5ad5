/*
 * Writes the readings panel from top to bottom: the measurement cursors, hot and cold with the
 * image mean, then the area's statistics when that is switched on. Draw keeps three column
 * rectangles, and DrawRow and Skip move their tops down together, so the order of the calls is the
 * layout. Each row drawn is also recorded in m_Rows, which therefore mirrors the last paint.
 */
#include "HotSpotDisplay.h"

#include "DisplayDocument.h"
#include "sys/format.h"
#include "sys/utf8.h"

#include <charconv>
#include <cmath>

namespace {

constexpr int kRowHeight = 15;

// The leading decimal number of a text, 0 when there is none; independent of the process locale.
double LeadingNumber(const std::string& text) {
    double v = 0.0;
    // Parsing stops at the first character that is not part of the number, so "23.4 C" gives 23.4;
    // on failure v keeps its 0.
    std::from_chars(text.data(), text.data() + text.size(), v);
    return v;
}

} // namespace

cHotSpotDisplay::cHotSpotDisplay() {
    m_Font.SetFaceName(L"Arial");
    m_Font.SetBold(true);
    m_Background = GetSysColor(COLOR_BTNFACE);
}

cHotSpotDisplay::~cHotSpotDisplay() = default;

void cHotSpotDisplay::ColumnLefts(int width, int out[3]) {
    // A width of 300 puts the columns at 2, 120 and 207.
    out[0] = 2;
    out[1] = width / 3 + 20;
    out[2] = 2 * width / 3 + 7;
}

std::string cHotSpotDisplay::FormatTemperature(double t, const std::string& unit) {
    return FormatText("%0.01f %s", t, unit);
}

std::string cHotSpotDisplay::FormatDifference(const std::string& a, const std::string& b,
                                              const std::string& unit) {
    // Subtracts the rounded texts, not the raw values, so the result agrees with the figures on
    // screen: 20.04 and 10.06 show as 20.0 and 10.1 and differ by 9.9, where the raw difference
    // would show as 10.0.
    return FormatTemperature(LeadingNumber(a) - LeadingNumber(b), unit);
}

void cHotSpotDisplay::Skip(RECT rects[3], int rowHeight) {
    for (int k = 0; k < 3; ++k) rects[k].top += rowHeight;
}

void cHotSpotDisplay::DrawRow(CDC* dc, const std::wstring& a, const std::wstring& b, const std::wstring& c,
                              RECT rects[3], int rowHeight, COLORREF colour, bool title) {
    dc->SetTextColor(colour);
    const std::wstring* texts[3] = {&a, &b, &c};
    for (int k = 0; k < 3; ++k) {
        if (texts[k]->empty()) continue;
        // DrawText takes a changeable rectangle, so it gets a copy and the column's own position
        // stays intact.
        RECT r = rects[k];
        dc->DrawText(*texts[k], &r, title && k == 0 ? DT_CENTER : 0);
    }
    // The top must be recorded before Skip moves it to the next row.
    m_Rows.push_back(S_Row{rects[0].top, {a, b, c}, colour, title});
    Skip(rects, rowHeight);
}

bool cHotSpotDisplay::Draw(CDC* dc) {
    // Cleared ahead of the checks, so a paint without an image or document leaves no stale rows
    // behind.
    m_Rows.clear();
    if (!m_pImage || !m_pDoc || !dc) return true;
    int lefts[3];
    ColumnLefts(m_W, lefts);
    RECT rects[3];
    // All three columns run to the right edge: a title centred in the first one is thus centred
    // over nearly the whole panel.
    for (int k = 0; k < 3; ++k) rects[k] = RECT{lefts[k], 0, m_W, m_H};

    m_Font.SetHeight(kRowHeight);
    CFont* oldFont = dc->SelectObject(&m_Font);
    const COLORREF text = GetSysColor(COLOR_WINDOWTEXT), grey = GetSysColor(COLOR_GRAYTEXT);
    dc->SetTextColor(text);
    dc->SetBkMode(OPAQUE);
    dc->SetBkColor(GetSysColor(COLOR_BTNFACE));

    const std::string& unit = m_pImage->m_strUnitLabel;
    auto temp = [&](double t) { return FormatTemperature(t, unit); };
    auto pos = [](const S_Cursor* c) { return WideFromUtf8(FormatText("(%d,%d)", c->X, c->Y)); };
    const std::wstring none;

    DrawRow(dc, ZidoredString(32802), none, none, rects, kRowHeight, text, true);
    DrawRow(dc, ZidoredString(1097), ZidoredString(1069), ZidoredString(1070), rects, kRowHeight, text);
    for (int i = 0; i < kMeasurementCursors; ++i) {
        const S_Cursor* c = m_pDoc->GetCursor(i);
        DrawRow(dc, c->Name, WideFromUtf8(temp(c->Temperature)), pos(c), rects, kRowHeight,
                c->Enabled ? text : grey);
    }
    Skip(rects, kRowHeight);

    const S_Cursor* c1 = m_pDoc->GetCursor(0);
    const S_Cursor* c2 = m_pDoc->GetCursor(1);
    // This block takes up space only when both cursors are enabled. The title and headings sit at
    // 0 and 15, the ten cursors at 30 to 165, and a blank row at 180; the difference then lands at
    // 195 and the next title at 225, or that title moves up to 195.
    if (c1->Enabled && c2->Enabled) {
        const std::string diff = FormatDifference(temp(c1->Temperature), temp(c2->Temperature), unit);
        DrawRow(dc, ZidoredString(1065), WideFromUtf8(diff), ZidoredString(1066), rects, kRowHeight, text);
        Skip(rects, kRowHeight);
    }

    DrawRow(dc, ZidoredString(1102), none, none, rects, kRowHeight, text, true);
    const S_Cursor* hot = m_pDoc->GetCursor(kHotCursor);
    const S_Cursor* cold = m_pDoc->GetCursor(kColdCursor);
    // The hot record's Shown flag sets the colour for the hot, cold and difference rows alike.
    const COLORREF hc = hot->Shown ? text : grey;
    DrawRow(dc, hot->Name, WideFromUtf8(temp(hot->Temperature)), pos(hot), rects, kRowHeight, hc);
    DrawRow(dc, cold->Name, WideFromUtf8(temp(cold->Temperature)), pos(cold), rects, kRowHeight, hc);
    const std::string hcDiff = FormatDifference(temp(hot->Temperature), temp(cold->Temperature), unit);
    DrawRow(dc, ZidoredString(1065), WideFromUtf8(hcDiff), ZidoredString(1067), rects, kRowHeight, hc);
    // The mean is cut to a whole raw unit before conversion, so 8000.9 is converted as 8000.
    const double mean = m_pImage->ToTemperature(static_cast<int>(m_pImage->m_dMean));
    DrawRow(dc, ZidoredString(1101), WideFromUtf8(temp(mean)), none, rects, kRowHeight, text);
    Skip(rects, kRowHeight);

    // This section comes last, so leaving it out shifts no other row.
    if (m_pDoc->m_AreaSelect == 1) {
        DrawRow(dc, ZidoredString(1098), none, none, rects, kRowHeight, text, true);
        DrawRow(dc, ZidoredString(1100), WideFromUtf8(temp(m_pImage->ToTemperature(m_pImage->m_nCentreMax))),
                none, rects, kRowHeight, text);
        DrawRow(dc, ZidoredString(1099), WideFromUtf8(temp(m_pImage->ToTemperature(m_pImage->m_nCentreMin))),
                none, rects, kRowHeight, text);
        const double areaMean = m_pImage->ToTemperature(static_cast<int>(m_pImage->m_dCentreMean));
        DrawRow(dc, ZidoredString(1101), WideFromUtf8(temp(areaMean)), none, rects, kRowHeight, text);
    }
    dc->SelectObject(oldFont);
    return true;
}
