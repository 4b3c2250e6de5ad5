/*
 * Draws a histogram of the snapshot with a slider for the span and tints for two isotherm bands,
 * and turns mouse drags on them into raw values for the document. Band edges are held as fractions
 * of the width, with the snapshot's full range spread over 0.1 to 0.9. RenderBase draws bars and
 * ticks into m_Cache; Draw adds slider, labels, shading and tints on m_Output. m_nChange links the
 * mouse side to painting: 1 means the span moved and the bar colours with it, 2 only an isotherm
 * band, and Draw resets it to 0.
 */
#include "SpanSelector.h"

#include "DisplayDocument.h"
#include "sys/format.h"
#include "sys/utf8.h"
#include "ui/wnd.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace {

constexpr COLORREF kBlack = RGB(0, 0, 0);
constexpr COLORREF kTick = RGB(0, 255, 0);
constexpr COLORREF kBlueTint = RGB(0, 0, 230);
constexpr COLORREF kRedTint = RGB(230, 0, 0);
constexpr double kTintAlpha = 0.4;
constexpr double kDarkenAlpha = 0.2;
// Smallest distance an edge drag leaves between the two edges, as a fraction of the width, so that
// they cannot meet or cross.
constexpr double kSpanGap = 0.001;
constexpr double kBandGap = 0.0001;

} // namespace

cSpanSelector::cSpanSelector() {
    m_hHandCursor = LoadCursor(nullptr, IDC_HAND);
    m_hSizeCursor = LoadCursor(nullptr, IDC_SIZEWE);
    m_hArrowCursor = LoadCursor(nullptr, IDC_ARROW);
    m_Font.SetFaceName(L"Arial");
    m_Font.SetBold(true);
    m_Font.SetHeight(m_nFontHeight);
}

cSpanSelector::~cSpanSelector() = default;

// ----------------------------------------------------------------------------------------------- state

double cSpanSelector::PosFromRaw(int raw) const {
    // A flat scale would divide by zero, so it maps every value to 0. Otherwise, with a scale of
    // 1000 to 2000, raw 1000 gives 0.1, 1500 gives 0.5 and 2000 gives 0.9.
    if (m_nScaleHigh == m_nScaleLow) return 0.0;
    return double(raw - m_nScaleLow) / double(m_nScaleHigh - m_nScaleLow) * 0.8 + 0.1;
}

int cSpanSelector::RawFromPos(double pos) const {
    // A band moved whole may lie far past either end: saturate instead of overflowing the 16-bit fields.
    const double raw = m_nScaleLow + std::trunc(((pos - 0.1) * 1.25) * double(m_nScaleHigh - m_nScaleLow));
    // std::clamp lets NaN through, and converting NaN to int is undefined.
    if (std::isnan(raw)) return m_nScaleLow;
    return static_cast<int>(std::clamp(raw, -32768.0, 32767.0));
}

// The limits keep the conversion to int defined for bands far outside the window. The result may
// still be negative or beyond m_W, so code that draws with it has to clip.
int cSpanSelector::Column(double pos) const {
    return static_cast<int>(std::clamp(m_W * pos, -1.0e9, 1.0e9));
}

void cSpanSelector::GetBand(int which, double* low, double* high) const {
    const double* l = which == 1 ? &m_dBlueLow : which == 2 ? &m_dRedLow : &m_dSpanLow;
    const double* h = which == 1 ? &m_dBlueHigh : which == 2 ? &m_dRedHigh : &m_dSpanHigh;
    if (low) *low = *l;
    if (high) *high = *h;
}

void cSpanSelector::SetBand(int which, double low, double high) {
    (which == 1 ? m_dBlueLow : which == 2 ? m_dRedLow : m_dSpanLow) = low;
    (which == 1 ? m_dBlueHigh : which == 2 ? m_dRedHigh : m_dSpanHigh) = high;
}

void cSpanSelector::SetImage(cDEZ* image) {
    if (!image) return;
    m_pImage = image;
    // The scale has to be set before BuildHistogram and PosFromRaw run, as both read it.
    image->FullRange(m_nScaleLow, m_nScaleHigh);
    BuildHistogram();
    // The factors are single-precision values; their products with the width are exact in double.
    m_nHistLeft = static_cast<int>(double(0.1f) * m_W);
    m_nHistRight = static_cast<int>(double(0.9f) * m_W);
    m_dSpanLow = PosFromRaw(image->m_nSpanLow);
    m_dSpanHigh = PosFromRaw(image->m_nSpanHigh);
    m_bDirty = true;
    if (m_pDoc) {
        // A span of 0 to 0 counts as not set: the camera range is taken, or the result of
        // RobustRange when that is 0 to 0 as well, and handed to the document.
        if (image->m_nSpanLow == 0 && image->m_nSpanHigh == 0) {
            int low = image->GetCameraRangeLow(), high = image->GetCameraRangeHigh();
            if (low == 0 && high == 0) image->RobustRange(low, high);
            m_pDoc->SetSpan(low, high);
            m_pDoc->OnSpanChanged();
        }
        int low = 0, high = 0;
        m_pDoc->GetIsothermBand(1, &low, &high);
        m_dBlueLow = PosFromRaw(low);
        m_dBlueHigh = PosFromRaw(high);
        m_pDoc->GetIsothermBand(2, &low, &high);
        m_dRedLow = PosFromRaw(low);
        m_dRedHigh = PosFromRaw(high);
    }
    Redraw();
}

void cSpanSelector::UpdateSpan() {
    if (!m_pImage) return;
    m_dSpanLow = PosFromRaw(m_pImage->m_nSpanLow);
    m_dSpanHigh = PosFromRaw(m_pImage->m_nSpanHigh);
    // No redraw here; the 1 makes the next RenderBase pass true to RenderFromCache, as the bar
    // colours follow the span.
    m_nChange = 1;
}

// ------------------------------------------------------------------------------------------ histogram

void cSpanSelector::BuildHistogram() {
    if (!m_pImage) return;
    const int* smoothed = m_pImage->m_bLoaded ? m_pImage->GetSmoothed() : nullptr;
    // Without smoothed values or bins the old histogram is dropped, so DrawHistogram cannot show
    // the counts of an earlier snapshot.
    if (!smoothed || m_nBins < 1) {
        m_pHistogram.reset();
        return;
    }
    const double factor = double(m_nBins) / std::max(m_nScaleHigh - m_nScaleLow, 1);
    m_pHistogram = std::make_unique<int[]>(m_nBins);
    m_nMaxBin = 0;
    for (int i = 0; i < kDezPixels; ++i) {
        // With 200 bins and a scale of 1000 to 2000, the value 1500 falls in bin 100; 2000 would
        // give 200 and is clamped to 199.
        const double at = std::clamp((smoothed[i] - m_nScaleLow) * factor, 0.0, double(m_nBins - 1));
        const int count = ++m_pHistogram[static_cast<int>(at)];
        m_nMaxBin = std::max(m_nMaxBin, count);
    }
}

int cSpanSelector::ColourIndex(int x) const {
    if (m_dSpanHigh == m_dSpanLow) return 0;
    // Palette steps per column: with m_W 400 and a span from 0.25 to 0.75 this is 1.275, so column
    // 200 gets index 127. Columns left of the span get 0, those right of it 255.
    const double m = 255.0 / ((m_dSpanHigh - m_dSpanLow) * m_W);
    const int s = Column(m_dSpanLow);
    // An inverted span (from a file) gives a negative scale: clamp before converting.
    const double index = std::max(double(x) - s, 0.0) * m;
    return static_cast<int>(std::clamp(index, 0.0, 255.0));
}

void cSpanSelector::DrawHistogram() {
    const int left = static_cast<int>(0.1 * m_W), right = m_W - 1 - left;
    const int top = m_H - 13, bottom = 12;
    if (!m_pHistogram || top - bottom < 8 || right - left < 8 || m_nMaxBin < 1) return;
    m_nHistLeft = left;
    m_nHistRight = right;
    const double k = double(top - bottom) / m_nMaxBin;
    // Starts level with the first bar's top or one above it, so the first column never takes the
    // rising branch, which would draw at left - 1.
    int t0 = bottom + static_cast<int>(m_pHistogram[0] * k);
    for (int x = left; x < right; ++x) {
        const int i = x - left;
        if (i >= m_nBins) break;
        const int c = m_pHistogram[i];
        int b = static_cast<int>(c * k);
        if (c > 0) b = std::max(b, 1);
        const int t = bottom + std::max(b - 1, 0);
        if (b > 0)
            m_Cache.Line(x, bottom, x, t, m_Palette.GetColour(static_cast<std::uint8_t>(ColourIndex(x))));
        if (t0 > t)
            m_Cache.Line(x, t, x, t0 - 1, kBlack);
        else if (t0 < t)
            m_Cache.Line(x - 1, t0, x - 1, t - 1, kBlack);
        m_Cache.SetPixel(x, t, 0);
        t0 = t;
    }
}

Bitmap* cSpanSelector::RenderBase(CDC* dc, int w, int h) {
    return RenderFromCache(dc, w, h, m_nChange.load() == 1, [&] {
        if (m_pImage) {
            if (!m_pImage->m_bLoaded) return false;
            m_Cache.Line(0, 11, m_W - 1, 11, kBlack);
            const int left = static_cast<int>(0.1 * m_W), right = m_W - 1 - left;
            for (int x : {left - 1, left, right, right + 1}) {
                m_Cache.Line(x, 12, x, 16, kTick);
                m_Cache.Line(x, m_H - 5, x, m_H - 1, kTick);
            }
            // One bin per drawn column, so a new width needs a new count. DrawHistogram works out
            // left and right by the same formula, and the two must stay in step.
            if (m_nBins != right - left) {
                m_nBins = right - left;
                BuildHistogram();
            }
            DrawHistogram();
        }
        return true;
    });
}

// ------------------------------------------------------------------------------------------- overlay

void cSpanSelector::DrawSliderBox(int a, int b) {
    // Keeps the box at least 6 pixels wide and inside the bitmap, treating the left end before the
    // right. With m_W 400, a 398 and b 400 first become 394 and 400; then b is pulled back to 399
    // and a ends at 393.
    if (b - a < 6) a = b - 6;
    if (a < 0) {
        a = 0;
        if (b - a < 6) b = 6;
    }
    if (b > m_W - 1) {
        b = m_W - 1;
        if (b - a < 6) a = b - 6;
    }
    const int h = m_nSliderHeight;
    const POINT light[] = {{a, 1}, {a, h}, {b - 1, h}};
    const POINT highlight[] = {{a + 1, 2}, {a + 1, h - 1}, {b - 2, h - 1}};
    const POINT shadow[] = {{a + 1, 1}, {b - 1, 1}, {b - 1, h - 1}};
    const POINT dark[] = {{a, 0}, {b, 0}, {b, h}};
    m_Output.Polyline(light, 3, GetSysColor(COLOR_3DLIGHT), false);
    m_Output.Polyline(highlight, 3, GetSysColor(COLOR_BTNHIGHLIGHT), false);
    m_Output.Polyline(shadow, 3, GetSysColor(COLOR_BTNSHADOW), false);
    m_Output.Polyline(dark, 3, GetSysColor(COLOR_3DDKSHADOW), false);
}

void cSpanSelector::DrawBandLabels(CDC* dc, double low, double high, int offset, int band) {
    CFont* oldFont = dc->SelectObject(&m_Font);
    dc->SetTextColor(kBlack);
    dc->SetBkMode(OPAQUE);
    dc->SetBkColor(GetSysColor(COLOR_BTNFACE));
    auto text = [this](double pos) {
        return WideFromUtf8(
            FormatText("%.1f %s", m_pImage->ToTemperature(RawFromPos(pos)), m_pImage->m_strUnitLabel));
    };
    RECT t = m_ViewerRect;
    t.top += offset;
    const int xl = Column(low), xh = Column(high);
    auto draw = [&](int edge, const std::wstring& s, RECT r, UINT format) {
        dc->DrawText(s, &r, format);
        m_Labels[band][edge] = S_Label{s, r};
    };

    const std::wstring lowText = text(low);
    if (low < 0) {
        draw(0, lowText, RECT{t.left + 2, t.top, t.right, t.bottom}, 0);
    } else {
        RECT r{t.left, t.top, xl, t.bottom};
        // DT_CALCRECT sets r.right to where the text would end if it began at the left border. If
        // that passes xl - 2 there is no room before the edge and the text is pinned to the left;
        // otherwise it is right-aligned, ending at xl - 4.
        dc->DrawText(lowText, &r, DT_CALCRECT | DT_RIGHT);
        if (r.right > xl - 2) {
            draw(0, lowText, RECT{t.left + 2, t.top, t.right, t.bottom}, 0);
        } else {
            r.right = xl - 4;
            draw(0, lowText, r, DT_RIGHT);
        }
    }

    const std::wstring highText = text(high);
    if (high > 1) {
        draw(1, highText, RECT{t.left, t.top + m_nFontHeight, t.right - 2, t.bottom}, DT_RIGHT);
    } else {
        RECT r{xh, t.top, t.right, t.bottom};
        dc->DrawText(highText, &r, DT_CALCRECT);
        if (r.right > t.right - 2)
            draw(1, highText, RECT{t.left, t.top, t.right - 2, t.bottom}, DT_RIGHT);
        else
            draw(1, highText, r, 0);
    }
    dc->SelectObject(oldFont);
}

bool cSpanSelector::Draw(CDC* dc) {
    for (auto& band : m_Labels)
        for (auto& label : band) label = S_Label{};
    if (!m_pImage) return true;
    DrawSliderBox(Column(m_dSpanLow), Column(m_dSpanHigh));
    if (dc) {
        DrawBandLabels(dc, m_dSpanLow, m_dSpanHigh, 0, 0);
        if (m_nIsothermFlags & 1) DrawBandLabels(dc, m_dBlueLow, m_dBlueHigh, 15, 1);
        if (m_nIsothermFlags & 2) DrawBandLabels(dc, m_dRedLow, m_dRedHigh, 30, 2);
    }

    const int yc = (m_H - 1 - 12) / 2 + 12;
    // An edge inside the window shades the columns beyond it; one at or past the border gets an
    // arrow instead.
    if (m_dSpanLow > 0) {
        const RECT r{0, m_H - 1, std::min(Column(m_dSpanLow), m_W - 1), 12};
        m_Output.AlphaFill(&r, kBlack, kDarkenAlpha);
    } else {
        const POINT tri[] = {{0, yc}, {7, yc + 7}, {7, yc - 7}};
        m_Output.Polyline(tri, 3, kBlack, true);
    }
    if (m_dSpanHigh < 1) {
        const RECT r{std::max(Column(m_dSpanHigh), 0), m_H - 1, m_W - 1, 12};
        m_Output.AlphaFill(&r, kBlack, kDarkenAlpha);
    } else {
        const POINT tri[] = {{m_W - 1, yc}, {m_W - 8, yc + 7}, {m_W - 8, yc - 7}};
        m_Output.Polyline(tri, 3, kBlack, true);
    }

    const int wo = m_Output.GetWidth(), ho = m_Output.GetHeight();
    // The limit 0.9999 keeps the right column under m_W, 399 for a width of 400. Clamping to the
    // size of m_Output then holds the rectangle inside, also for bands that lie off either side.
    auto tint = [&](double low, double high, COLORREF colour) {
        const RECT r{
            std::max(std::min(Column(std::max(low, 0.0)), wo - 1), 0), std::max(std::min(m_H - 1, ho - 1), 0),
            std::max(std::min(Column(std::min(high, 0.9999)), wo - 1), 0), std::max(std::min(12, ho - 1), 0)};
        m_Output.AlphaFill(&r, colour, kTintAlpha);
    };
    if (m_nIsothermFlags & 1) tint(m_dBlueLow, m_dBlueHigh, kBlueTint);
    if (m_nIsothermFlags & 2) tint(m_dRedLow, m_dRedHigh, kRedTint);
    m_nChange.exchange(0);
    return true;
}

// ---------------------------------------------------------------------------------------------- mouse

int cSpanSelector::HitTest(int x, double low, double high) const {
    // The result is 1 for the low edge, 2 for the high one, 3 for the inside and 0 for a miss.
    const double p = double(x) / m_W;
    double tolerance = 5.0 / m_W;
    const double dlo = std::fabs(p - low), dhi = std::fabs(p - high);
    const bool inside = low < p && p < high;
    // Inside a narrow band the edge zones shrink to a tenth of its width, which leaves a middle to
    // grab: at m_W 400 the band from 0.50 to 0.55 gets 0.005 instead of 0.0125, or 2 pixels
    // instead of 5.
    if (inside) tolerance = std::min(tolerance, (high - low) / 10);
    if (dhi < dlo && dhi < tolerance) return 2;
    if (dlo < dhi && dlo < tolerance) return 1;
    return inside ? 3 : 0;
}

void cSpanSelector::SetViewerCursor(HCURSOR cursor) {
    if (m_pViewer && m_pViewer->GetSafeHwnd())
        SetClassLongW(m_pViewer->GetSafeHwnd(), GCL_HCURSOR,
                      static_cast<LONG>(reinterpret_cast<std::intptr_t>(cursor)));
    SetCursor(cursor);
}

void cSpanSelector::UpdateHover(int x) {
    // Red before blue before span, the same priority OnLButtonDown uses, so the cursor announces
    // what a press would pick.
    int part = (m_nIsothermFlags & 2) ? HitTest(x, m_dRedLow, m_dRedHigh) : 0;
    if (part == 0 && (m_nIsothermFlags & 1)) part = HitTest(x, m_dBlueLow, m_dBlueHigh);
    if (part == 0) part = HitTest(x, m_dSpanLow, m_dSpanHigh);
    if (part == m_nHitPart) return;
    m_nHitPart = part;
    SetViewerCursor(part == 1 || part == 2 ? m_hSizeCursor : part == 3 ? m_hHandCursor : m_hArrowCursor);
}

void cSpanSelector::CommitSpan() {
    if (m_pDoc) m_pDoc->SetSpan(RawFromPos(m_dSpanLow), RawFromPos(m_dSpanHigh));
}

void cSpanSelector::CommitIsotherms() {
    if (m_pDoc)
        m_pDoc->SetIsotherms(m_nIsothermFlags, RawFromPos(m_dBlueLow), RawFromPos(m_dBlueHigh),
                             RawFromPos(m_dRedLow), RawFromPos(m_dRedHigh));
}

int cSpanSelector::OnMouseMove(UINT, int x, int y) {
    if (x < 0 || y < 0 || x >= m_W || y >= m_H) return 0;
    if (m_nDragMode == 0) {
        UpdateHover(x);
        return 0;
    }
    const double p = double(x) / m_W;
    const bool isotherm = IsIsothermDrag();
    double& lo = isotherm ? (m_nDragMode == 2 ? m_dBlueLow : m_dRedLow) : m_dSpanLow;
    double& hi = isotherm ? (m_nDragMode == 2 ? m_dBlueHigh : m_dRedHigh) : m_dSpanHigh;
    const double gap = isotherm ? kBandGap : kSpanGap;
    if (m_nHitPart == 1) {
        if (p < hi - gap) lo = p;
    } else if (m_nHitPart == 2) {
        if (p > lo + gap) hi = p;
    } else if (m_nHitPart == 3) {
        // Shifted from the positions at the start of the drag, not from the last move, so rounding
        // does not add up: a start of 0.3 to 0.5, anchor 0.4 and p 0.45 give 0.35 to 0.55. Nothing
        // holds the band inside the window; RawFromPos saturates the raw values.
        lo = m_dDragStartLow + (p - m_dDragAnchor);
        hi = m_dDragStartHigh + (p - m_dDragAnchor);
    }
    if (isotherm) {
        CommitIsotherms();
        m_nChange.exchange(2);
    } else if (m_nHistRight != m_nHistLeft) {
        CommitSpan();
        m_nChange.exchange(1);
    }
    return 0;
}

int cSpanSelector::OnLButtonDown(UINT, int x, int y) {
    if (x < 0 || y < 0 || x >= m_W || y >= m_H) return 0;
    const int span = HitTest(x, m_dSpanLow, m_dSpanHigh);
    const int blue = (m_nIsothermFlags & 1) ? HitTest(x, m_dBlueLow, m_dBlueHigh) : 0;
    const int red = (m_nIsothermFlags & 2) ? HitTest(x, m_dRedLow, m_dRedHigh) : 0;
    m_dDragAnchor = double(x) / m_W;
    const int mode = red ? 3 : blue ? 2 : span ? 1 : 0;
    if (mode == 0) return 0;
    m_nDragMode = mode;
    GetBand(mode - 1, &m_dDragStartLow, &m_dDragStartHigh);
    m_nHitPart = mode == 3 ? red : mode == 2 ? blue : span;
    Redraw();
    return 0;
}

int cSpanSelector::OnLButtonUp(UINT, int x, int) {
    if (m_nDragMode == 0) return 0;
    // Every left-button drag ends here, also one whose bands were switched off meanwhile.
    const bool span = m_nDragMode == 1, isotherm = IsIsothermDrag();
    // The two flags above are read first, because the commits below still need to know which drag
    // has ended.
    m_nDragMode = 0;
    // No part has the number -1, so UpdateHover sets the cursor even if the part under the pointer
    // is unchanged.
    m_nHitPart = -1;
    if (span) CommitSpan();
    UpdateHover(x);
    if (isotherm) CommitIsotherms();
    m_bDirty = true;
    Redraw();
    return 0;
}

int cSpanSelector::OnLButtonDblClk(UINT, int, int) {
    if (!m_pImage || !m_pDoc) return 0;
    int low = m_pImage->m_nSpanLow, high = m_pImage->m_nSpanHigh;
    m_pImage->RobustRange(low, high);
    m_pDoc->SetSpan(low, high);
    return 0;
}

int cSpanSelector::OnRButtonDown(UINT, int x, int y) {
    if (!(m_nIsothermFlags & 2) || x < 0 || y < 0 || x >= m_W || y >= m_H) return 0;
    const double p = double(x) / m_W;
    // The right button serves the red band only and reaches 20 pixels instead of 5. Inside the
    // band the limit of a tenth still applies: at m_W 400 a band from 0.4 to 0.6 gets 0.02, or 8
    // pixels.
    double tolerance = 20.0 / m_W;
    const double dlo = std::fabs(p - m_dRedLow), dhi = std::fabs(p - m_dRedHigh);
    const bool inside = m_dRedLow < p && p < m_dRedHigh;
    if (inside) tolerance = std::min(tolerance, (m_dRedHigh - m_dRedLow) / 10);
    int part = 0;
    if (dhi < dlo && dhi < tolerance)
        part = 2;
    else if (dlo < dhi && dlo < tolerance)
        part = 1;
    else if (inside) {
        part = 3;
        m_dDragAnchor = p;
    }
    if (part == 0) return 0;
    m_nHitPart = part;
    m_dDragStartLow = m_dRedLow;
    m_dDragStartHigh = m_dRedHigh;
    m_nDragMode = 3;
    Redraw();
    return 0;
}

int cSpanSelector::OnRButtonUp(UINT, int, int) {
    // Ends red band drags only; a drag of the span or the blue band goes on until the left button
    // is released or the pointer leaves.
    if (m_nDragMode != 3 || !(m_nIsothermFlags & 2)) return 0;
    m_nDragMode = 0;
    m_nHitPart = 0;
    CommitIsotherms();
    m_bDirty = true;
    Redraw();
    return 0;
}

int cSpanSelector::OnMouseLeave() {
    if (m_nHitPart != 0) {
        m_nHitPart = 0;
        SetViewerCursor(m_hArrowCursor);
    }
    if (m_nDragMode != 0) {
        // Committed before m_nDragMode is cleared, since the mode tells which band was dragged. As
        // the drag ends here, it does not resume when the pointer returns.
        if (IsIsothermDrag())
            CommitIsotherms();
        else
            CommitSpan();
        m_nDragMode = 0;
        Redraw();
    }
    return 0;
}
