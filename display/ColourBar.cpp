/*
 * Builds the palette gradient as a cached base picture and writes the two span temperatures over
 * it at paint time. RenderBase fixes the bar rectangle and fills it row by row; Draw adds the
 * labels separately, in the margins above and below the bar.
 */
#include "ColourBar.h"

#include "DisplayDocument.h"
#include "sys/format.h"
#include "sys/utf8.h"

#include <algorithm>

cColourBar::cColourBar() = default;
cColourBar::~cColourBar() = default;

Bitmap* cColourBar::RenderBase(CDC* dc, int w, int h) {
    return RenderFromCache(dc, w, h, false, [&] {
        // A width of 60 gives columns 15 to 45 and margins of 20 rows; at a height of 40 or less
        // no rows remain and no gradient is drawn.
        m_Bar = RECT{w / 4, w / 3, w - w / 4, h - w / 3};
        DrawGradient(m_Bar);
        return true;
    });
}

int cColourBar::GradientIndex(int i, int rows) {
    // The step is a single-precision value; the product with the row number is exact.
    const float f = 255.0f / float(rows);
    // Row 99 of 100 gives 99 * 2.55 = 252.45, cut to 252; the cap keeps the index within a byte
    // should i reach or pass rows.
    return std::min(static_cast<int>(double(i) * double(f)), 255);
}

void cColourBar::DrawGradient(const RECT& bar) {
    const int r0 = bar.top, r1 = bar.bottom;
    if (r0 >= r1) return;
    for (int r = r0; r < r1; ++r) {
        const int index = GradientIndex(r - r0, r1 - r0);
        m_Cache.Line(bar.left, r, bar.right, r, m_Palette.GetColour(static_cast<std::uint8_t>(index)));
    }
}

bool cColourBar::Draw(CDC* dc) {
    if (!m_pImage || !dc) return true;
    const RECT rect{0, 0, m_W, m_H};
    DrawSpanLabels(dc, rect);
    return true;
}

void cColourBar::DrawSpanLabels(CDC* dc, const RECT& rect) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    const int fh = std::max(width / 4, 15);
    m_Font.SetFaceName(L"Arial");
    m_Font.SetBold(true);
    m_Font.SetHeight(fh);
    CFont* oldFont = dc->SelectObject(&m_Font);
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkMode(TRANSPARENT);
    const UINT oldAlign = dc->SetTextAlign(TA_CENTER);

    const int values[2] = {m_pImage->m_nSpanHigh, m_pImage->m_nSpanLow};
    const int x = width / 2;
    m_LabelOrigin[0] = POINT{x, 0};
    m_LabelOrigin[1] = POINT{x, height - fh};
    m_nLabelHeight = fh;
    for (int k = 0; k < 2; ++k) {
        m_LabelText[k] =
            WideFromUtf8(FormatText("%.1f %s", m_pImage->ToTemperature(values[k]), m_pImage->m_strUnitLabel));
        dc->TextOut(m_LabelOrigin[k].x, m_LabelOrigin[k].y, m_LabelText[k]);
    }
    // m_Font is a member, so it must not stay selected in the caller's context.
    dc->SetTextAlign(oldAlign);
    dc->SelectObject(oldFont);
}
