/*
 * Samples the smoothed array along one of the document's profile lines, renders the samples as
 * bars into m_Cache and paints a draggable marker over the result. RenderBase fills the sample
 * arrays through DrawProfile and SampleLine; Draw, the label and the double click then read those
 * arrays, so they depend on an earlier render. Sample 0 sits at the left or, in the vertical
 * display, at the bottom, while the marker and the pointer are measured from the top, which is why
 * the vertical paths reverse the direction.
 */
#include "ProfileDisplay.h"

#include "DisplayDocument.h"
#include "sys/format.h"
#include "sys/utf8.h"
#include "ui/wnd.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr COLORREF kMarkerOuter = RGB(50, 200, 50);
constexpr COLORREF kMarkerInner = RGB(50, 230, 50);
constexpr double kMarkerAlpha = 0.7;
constexpr COLORREF kBlack = RGB(0, 0, 0);

} // namespace

cProfileDisplay::cProfileDisplay(BOOL horizontal) : m_bHorizontal(horizontal) {
    m_Font.SetFaceName(L"Arial");
    m_Font.SetBold(true);
    m_Font.SetHeight(m_nFontHeight);
    m_hSizeCursor = LoadCursor(nullptr, horizontal ? IDC_SIZEWE : IDC_SIZENS);
    m_hArrowCursor = LoadCursor(nullptr, IDC_ARROW);
    std::fill(std::begin(m_Samples), std::end(m_Samples), 0);
    std::fill(std::begin(m_SampleX), std::end(m_SampleX), 0);
    std::fill(std::begin(m_SampleY), std::end(m_SampleY), 0);
}

cProfileDisplay::~cProfileDisplay() = default;

// Setting m_nRedrawPending also keeps a marker drag from asking for a redraw of its own until Draw
// resets it, so a paint has to follow.
void cProfileDisplay::InvalidateProfile() {
    m_nRedrawPending = 1;
    m_bDirty = true;
}

void cProfileDisplay::SetClipRect(const RECT* clip) {
    if (!clip) return;
    m_ClipRect = *clip;
    m_bDirty = true;
}

// ------------------------------------------------------------------------------------------- sampling

void cProfileDisplay::AddSample(int x, int y, int value) {
    if (m_nSamples >= kMaxSamples) return;
    m_nSampleMin = std::min(m_nSampleMin, value);
    m_nSampleMax = std::max(m_nSampleMax, value);
    m_SampleX[m_nSamples] = x;
    m_SampleY[m_nSamples] = y;
    m_Samples[m_nSamples] = value;
    ++m_nSamples;
}

void cProfileDisplay::SampleLine(int x0, int y0, int x1, int y1) {
    // The end points come from the document's lines and the clip rectangle; keep them inside the array.
    x0 = std::clamp(x0, 0, kDezWidth - 1);
    x1 = std::clamp(x1, 0, kDezWidth - 1);
    y0 = std::clamp(y0, 0, kDezHeight - 1);
    y1 = std::clamp(y1, 0, kDezHeight - 1);
    // Cleared before the array is checked: without smoothed values the count stays 0, and
    // DrawProfile, Draw and the double click all stop on that.
    m_nSamples = 0;
    m_nSampleMin = 64000;
    m_nSampleMax = -64000;
    const int* smoothed = m_pImage ? m_pImage->GetSmoothed() : nullptr;
    if (!smoothed) return;
    auto at = [smoothed](int x, int y) { return smoothed[y * kDezWidth + x]; };

    int x = x0, y = y0;
    AddSample(x, y, at(x, y));
    const int dx = x1 - x0, dy = y1 - y0;
    const int sx = dx >= 0 ? 1 : -1, sy = dy >= 0 ? 1 : -1;
    const int ax = std::abs(dx), ay = std::abs(dy);
    // Bresenham stepping along the longer axis, which visits max(ax, ay) + 1 points. From (0, 0)
    // to (4, 2), e starts at 0 and the points are (0, 0), (1, 1), (2, 1), (3, 2) and (4, 2). On a
    // tie the second branch steps along y.
    if (2 * ax > 2 * ay) {
        int e = 2 * ay - ax;
        while (x != x1) {
            if (e >= 0) {
                y += sy;
                e -= 2 * ax;
            }
            x += sx;
            e += 2 * ay;
            AddSample(x, y, at(x, y));
        }
    } else {
        int e = 2 * ax - ay;
        while (y != y1) {
            if (e >= 0) {
                x += sx;
                e -= 2 * ay;
            }
            y += sy;
            e += 2 * ax;
            AddSample(x, y, at(x, y));
        }
    }
}

// -------------------------------------------------------------------------------------------- drawing

int cProfileDisplay::Level(int value) const {
    // Needs a snapshot, which RenderBase checks before drawing. With a span of 1000 to 1510 the
    // value 1255 gives 127; results outside the palette are clamped to 0 or 255.
    const int low = m_pImage->m_nSpanLow, high = m_pImage->m_nSpanHigh;
    if (high == low) return 0;
    const double level = (value - low) * (255.0 / (high - low));
    return static_cast<int>(std::clamp(level, 0.0, 255.0));
}

void cProfileDisplay::DrawProfile() {
    if (m_W < 10 || m_H < 10) return;

    const S_ProfileLine* lines = m_pDoc->GetProfileLines();
    const S_ProfileLine& lh = lines[0];
    const S_ProfileLine& lv = lines[1];
    const RECT& c = m_ClipRect;
    const int o = m_pImage->m_nOrientation & 3;
    // Which line runs in this display's direction on the screen, and which way.
    static constexpr bool kUsesHorizontal[2][4] = {{false, true, false, true}, {true, false, true, false}};
    static constexpr bool kBackward[2][4] = {{false, true, true, false}, {false, false, true, true}};
    const int d = m_bHorizontal ? 1 : 0;
    if (kUsesHorizontal[d][o]) {
        const int ax = std::max(lh.X0, int(c.left)), ay = lh.Y0;
        const int bx = std::min(lh.X1, int(c.right)), by = lh.Y1;
        kBackward[d][o] ? SampleLine(bx, by, ax, ay) : SampleLine(ax, ay, bx, by);
    } else {
        const int ax = lv.X0, ay = std::max(lv.Y0, int(c.top));
        const int bx = lv.X1, by = std::min(lv.Y1, int(c.bottom));
        kBackward[d][o] ? SampleLine(bx, by, ax, ay) : SampleLine(ax, ay, bx, by);
    }
    if (m_nSamples == 0) return;

    // Length along the display and extent across it: columns x rows, or rows x columns.
    const int length = m_bHorizontal ? m_W : m_H;
    const int across = m_bHorizontal ? m_H : m_W;
    const double step = double(m_nSamples) / length;
    // With across 100 the lowest sample gets extent 10 and the highest at most 99. A flat profile
    // takes scale 0, which avoids a division by zero and gives all bars the same extent.
    const double scale =
        m_nSampleMax == m_nSampleMin ? 0.0 : double(across - 11) / (m_nSampleMax - m_nSampleMin);
    auto extent = [&](int v) {
        // Never past the last row or column, also for an extent axis of exactly 10 pixels.
        return std::min(static_cast<int>((v - m_nSampleMin) * scale) + 10, across - 1);
    };
    // Line along the extent axis at position `at` of the length axis.
    auto line = [&](int at, int from, int to, COLORREF colour) {
        if (m_bHorizontal)
            m_Cache.Line(at, from, at, to, colour);
        else
            m_Cache.Line(from, at, to, at, colour);
    };
    const DWORD black = 0;

    int p = extent(m_Samples[0]);
    for (int i = 0; i < length; ++i) {
        const int s = std::min(static_cast<int>(i * step), m_nSamples - 1);
        const int v = m_Samples[s];
        const int e = extent(v);
        if (e > 0) line(i, 5, e - 1, m_Palette.GetColour(static_cast<std::uint8_t>(Level(v))));
        if (m_bHorizontal)
            m_Cache.SetPixel(i, e, black);
        else
            m_Cache.SetPixel(e, i, black);
        // Closes the outline where neighbouring bars differ, in the column of the shorter bar: a
        // fall from 30 to 20 fills 21 to 29 at i, a rise from 20 to 30 fills 20 to 29 at i - 1.
        if (p > e)
            line(i, e + 1, p - 1, kBlack);
        else if (p < e && i > 0)
            line(i - 1, p, e - 1, kBlack);
        p = e;
    }
}

Bitmap* cProfileDisplay::RenderBase(CDC* dc, int w, int h) {
    return RenderFromCache(dc, w, h, false, [&] {
        if (m_pImage && m_pImage->m_bLoaded && m_pDoc) DrawProfile();
        return true;
    });
}

bool cProfileDisplay::Draw(CDC* dc) {
    m_LabelText.clear();
    if (!m_pImage || m_W <= 20 || m_H <= 20 || m_nSamples == 0) return true;
    const COLORREF colours[3] = {kMarkerOuter, kMarkerInner, kMarkerOuter};
    if (m_bHorizontal) {
        // The marker is three pixels wide, and the upper limit m_W - 4 keeps the third one inside.
        // With m_W 200 and the marker at 0.5 it covers columns 99 to 101.
        const int c = std::clamp(static_cast<int>(m_W * m_dMarker) - 1, 1, m_W - 4);
        for (int k = 0; k < 3; ++k) {
            const RECT r{c + k, m_H - 1, c + k, 0};
            m_Output.AlphaFill(&r, colours[k], kMarkerAlpha);
        }
    } else {
        // Bitmap rows count from the bottom but the marker from the top, hence 1.0 - m_dMarker:
        // 0.25 of a height of 200 gives rows 149 to 151.
        const int r0 = std::clamp(static_cast<int>((1.0 - m_dMarker) * m_H) - 1, 0, m_H - 4);
        for (int k = 0; k < 3; ++k) {
            const RECT r{0, r0 + k, m_W - 1, r0 + k};
            m_Output.AlphaFill(&r, colours[k], kMarkerAlpha);
        }
    }
    if (dc) DrawMarkerLabel(dc);
    m_nRedrawPending.exchange(0);
    return true;
}

void cProfileDisplay::DrawMarkerLabel(CDC* dc) {
    CFont* oldFont = dc->SelectObject(&m_Font);
    dc->SetTextColor(kBlack);
    dc->SetBkMode(OPAQUE);
    dc->SetBkColor(GetSysColor(COLOR_BTNFACE));

    // Without the clamp a marker at 1.0 would point one past the last sample. With 120 samples and
    // the marker at 0.25, this is 30; the vertical display then reads index 89 because its sample
    // 0 is at the bottom.
    const int at = std::clamp(static_cast<int>(m_nSamples * m_dMarker), 0, m_nSamples - 1);
    const int index = m_bHorizontal ? at : m_nSamples - 1 - at;
    const std::wstring text = WideFromUtf8(
        FormatText("%.1f %s", m_pImage->ToTemperature(m_Samples[index]), m_pImage->m_strUnitLabel));
    RECT r{0, 0, 0, 0};
    dc->DrawText(text, &r, DT_CALCRECT | DT_RIGHT);
    const int tw = r.right - r.left, th = r.bottom - r.top;
    // A label that does not fit is left out, and m_LabelText stays empty because Draw cleared it
    // beforehand.
    if (tw + 10 < m_W && th + 10 < m_H) {
        int ox = 0, oy = 0;
        if (m_bHorizontal) {
            const int d = static_cast<int>(m_W * m_dMarker) - tw;
            ox = d > 6 ? d - 5 : 2;
            oy = 4;
        } else {
            const int d = static_cast<int>(m_H * m_dMarker) - th;
            ox = m_W - tw - 4;
            oy = d > 6 ? d - 4 : 0;
        }
        OffsetRect(&r, ox, oy);
        dc->DrawText(text, &r, 0);
        m_LabelText = text;
        m_LabelRect = r;
    }
    dc->SelectObject(oldFont);
}

// ---------------------------------------------------------------------------------------------- mouse

double cProfileDisplay::PointerPos(int x, int y) const {
    return m_bHorizontal ? double(x) / m_W : double(y) / m_H;
}

void cProfileDisplay::SetViewerCursor(HCURSOR cursor) {
    if (m_pViewer && m_pViewer->GetSafeHwnd())
        SetClassLongW(m_pViewer->GetSafeHwnd(), GCL_HCURSOR,
                      static_cast<LONG>(reinterpret_cast<std::intptr_t>(cursor)));
}

int cProfileDisplay::OnMouseMove(UINT, int x, int y) {
    // With an empty area no coordinate passes, so the divisions by m_W and m_H below never see
    // zero.
    if (x < 0 || y < 0 || x >= m_W || y >= m_H) return 0;
    const double p = PointerPos(x, y);
    if (m_bDragging) {
        m_dMarker = p;
        // Drag moves leave at most one redraw outstanding: until Draw resets the flag, further
        // moves only update m_dMarker, and the paint picks up the latest position.
        if (m_nRedrawPending.exchange(1) == 0) Redraw();
        return 0;
    }
    const double tolerance = 5.0 / (m_bHorizontal ? m_W : m_H);
    const int near = m_dMarker - tolerance <= p && p <= m_dMarker + tolerance ? 1 : 0;
    if (near != m_bNearMarker) {
        SetViewerCursor(near ? m_hSizeCursor : m_hArrowCursor);
        m_bNearMarker = near;
    }
    return 0;
}

int cProfileDisplay::OnLButtonDown(UINT, int x, int y) {
    if (x < 0 || y < 0 || x >= m_W || y >= m_H) return 0;
    // Relies on an earlier OnMouseMove having found the pointer near the marker; the press itself
    // does not test the distance.
    if (!m_bNearMarker) return 0;
    m_bDragging = true;
    m_dMarker = PointerPos(x, y);
    Redraw();
    return 0;
}

int cProfileDisplay::OnLButtonUp(UINT, int, int) {
    if (m_bDragging) {
        m_bDragging = false;
        Redraw();
    }
    return 0;
}

int cProfileDisplay::OnMouseLeave() {
    m_bNearMarker = 0;
    SetViewerCursor(m_hArrowCursor);
    if (m_bDragging) {
        m_bDragging = false;
        Redraw();
    }
    return 0;
}

int cProfileDisplay::OnLButtonDblClk(UINT, int x, int y) {
    if (x < 0 || y < 0 || x >= m_W || y >= m_H) return 0;
    // The samples outlive a detached snapshot: without one there is nothing to read the orientation from.
    if (!m_pDoc || !m_pImage || m_nSamples == 0) return 0;
    const bool rotated = m_pImage->m_nOrientation == 1 || m_pImage->m_nOrientation == 3;
    const double f = m_bHorizontal ? double(x) / m_W : 1.0 - double(y) / m_H;
    const int i = std::clamp(static_cast<int>(f * m_nSamples), 0, m_nSamples - 1);
    S_ProfileLine* lines = m_pDoc->GetProfileLines();
    if ((m_bHorizontal != FALSE) == rotated) {
        lines[0].Y0 = lines[0].Y1 = m_SampleY[i];
    } else {
        lines[1].X0 = lines[1].X1 = m_SampleX[i];
    }
    m_pDoc->OnProfilesChanged(TRUE);
    return 0;
}
