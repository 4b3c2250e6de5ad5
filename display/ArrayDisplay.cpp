/*
 * Shows the 160 x 120 thermal image in a view of any size and turns mouse actions into moves of
 * the view window, the profile lines and the measurement cursors. Setters that change the colours
 * raise m_Redraw; Draw then rebuilds the whole colour image, stretches the visible part of it and
 * lays the markers on top. The view window (m_nX0 to m_nY1, both ends included) is kept in array
 * pixels, and the coordinate methods map it to the display for each of four orientations. Mouse
 * moves set m_nHoverMode, which decides what a press and the following drag will act on.
 */
#include "ArrayDisplay.h"

#include "DisplayDocument.h"
#include "sys/format.h"
#include "sys/utf8.h"
#include "ui/wnd.h"

#include <algorithm>
#include <cstdint>

namespace {

// A COLORREF holds red in its low byte; these greens have equal red and blue parts, so the byte
// order makes no difference to them.
constexpr COLORREF kStripeOuter = 0x32C832;
constexpr COLORREF kStripeInner = 0x32E632;
constexpr double kStripeAlpha = 0.7;
constexpr COLORREF kOutline = 0x32E632;

// Cuts toward zero, so a value just below 0, such as -0.5, still gives pixel 0. The value must fit
// an int: unlike TruncToInt, this does not saturate.
int Trunc(double v) {
    return static_cast<int>(v);
}

} // namespace

cArrayDisplay::cArrayDisplay() {
    m_Font.SetFaceName(L"Arial");
    m_Font.SetBold(true);
    m_Font.SetHeight(15);
    m_hCross = LoadCursor(nullptr, IDC_CROSS);
    m_hSizeAll = LoadCursor(nullptr, IDC_SIZEALL);
    m_hSizeNS = LoadCursor(nullptr, IDC_SIZENS);
    m_hSizeWE = LoadCursor(nullptr, IDC_SIZEWE);
    m_hHand = LoadCursor(nullptr, IDC_HAND);
    m_hArrow = LoadCursor(nullptr, IDC_ARROW);
}

cArrayDisplay::~cArrayDisplay() = default;

// ----------------------------------------------------------------------------------------------- state

void cArrayDisplay::SetImage(cDEZ* image) {
    if (!image) return;
    m_pImage = image;
    m_nSpanLow = m_nBuiltLow = image->m_nSpanLow;
    m_nSpanHigh = m_nBuiltHigh = image->m_nSpanHigh;
    // Sized for an unturned image; Draw creates it again, with the sides swapped where the
    // orientation needs it, because m_Redraw is set.
    m_ColourImage.Create(160 * m_nFactor, 120 * m_nFactor, nullptr);
    m_Redraw = 1;
    Redraw();
}

// Only raises the flag: the new limits take effect at the next Draw, which copies them and
// rebuilds the colours.
void cArrayDisplay::SetSpan(int low, int high) {
    m_nSpanLow = low;
    m_nSpanHigh = high;
    m_Redraw.exchange(1);
}

void cArrayDisplay::SetPalette(const cColourPalette* palette) {
    cIRDisplayObject::SetPalette(palette);
    m_Redraw = 1;
}

void cArrayDisplay::SetInterpolation(int factor) {
    // The colour image is built for factors 1..3 only; the stretch source must use the same factor.
    m_nFactor = std::clamp(factor, 1, 3);
    // Without an image the factor is still kept, and SetImage sizes the colour image by it.
    if (!m_pImage) return;
    m_pImage->Resample(160, 120, m_nFactor);
    m_Redraw = 1;
    Redraw();
}

// Takes the window as it is, so callers clamp it first; it must hold at least one pixel, because
// ArrayToDisplay divides by its size. m_Redraw stays as it was: the colour image always covers the
// whole array, and a new window changes only the part that is stretched.
void cArrayDisplay::SetViewWindow(const RECT* window) {
    if (!window) return;
    m_nX0 = window->left;
    m_nY0 = window->top;
    m_nX1 = window->right;
    m_nY1 = window->bottom;
    // Both edges belong to the window, hence the + 1: 0 to 159 is 160 columns.
    m_nWinW = m_nX1 - m_nX0 + 1;
    m_nWinH = m_nY1 - m_nY0 + 1;
    Redraw();
}

void cArrayDisplay::SyncProfileLines() {
    if (!m_pDoc) return;
    const S_ProfileLine* lines = m_pDoc->GetProfileLines();
    m_dProfileX = (lines[1].X0 + 0.5) / 160.0;
    m_dProfileY = (lines[0].Y0 + 0.5) / 120.0;
}

void cArrayDisplay::SetIsotherms(int flags) {
    m_nIsotherms = flags;
    m_Redraw.exchange(1);
}

void cArrayDisplay::InvalidateImage(int) {
    m_Redraw = 1;
    Redraw();
}

// Keeps the centre of the present window. From the full window, zoom 2 gives a size of 80 x 60:
// the middle (79, 59) less half of 79 and 59 puts the window at columns 40 to 119 and rows 30 to
// 89.
void cArrayDisplay::SetZoom(int z) {
    if (z < 1 || z > 4) return; // a window of at least 40 x 30 pixels
    if (z != m_nZoom) {
        const int w1 = 160 / z - 1, h1 = 120 / z - 1;
        RECT r{0, 0, w1, h1};
        const int dx = (m_nX0 + m_nX1) / 2 - w1 / 2, dy = (m_nY0 + m_nY1) / 2 - h1 / 2;
        r = RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
        // Near a border the centred window may stick out of the array; it is moved back without
        // changing its size.
        ClampWindow(&r);
        m_nX0 = r.left;
        m_nY0 = r.top;
        m_nX1 = r.right;
        m_nY1 = r.bottom;
        if (m_pDoc) m_pDoc->SetViewWindow(&r);
    }
    m_nZoom = z;
    Redraw();
}

// ------------------------------------------------------------------------------------------ coordinates

void cArrayDisplay::ArrayToDisplay(double ax, double ay, int* dx, int* dy) const {
    if (!m_pImage) return;
    const double u = (ax - m_nX0) / m_nWinW, v = (ay - m_nY0) / m_nWinH;
    const double W = m_W, H = m_H;
    double x = 0, y = 0;
    switch (m_pImage->m_nOrientation) {
    case 0:
        x = u * W, y = (H - 1) - v * H;
        break;
    case 1:
        x = v * W, y = u * H;
        break;
    case 2:
        x = (W - 1) - u * W, y = v * H;
        break;
    case 3:
        x = (W - 1) - v * W, y = (H - 1) - u * H;
        break;
    default:
        break;
    }
    if (dx) *dx = Trunc(x);
    if (dy) *dy = Trunc(y);
}

// The reverse of ArrayToDisplay, without truncation. With orientation 0 and the full window,
// display row 0 gives 120, one past the last row, which the correction below turns into 119.999;
// row 479 of 480 gives 0.25 and so array row 0.
void cArrayDisplay::DisplayToArrayPoint(double x, double y, double* ax, double* ay) const {
    if (!m_pImage || m_W <= 0 || m_H <= 0) return;
    const double s = x / m_W, t = y / m_H, ww = m_nWinW, wh = m_nWinH;
    double X = 0, Y = 0;
    switch (m_pImage->m_nOrientation) {
    case 0:
        X = s * ww, Y = wh - t * wh;
        break;
    case 1:
        X = t * ww, Y = s * wh;
        break;
    case 2:
        X = ww - s * ww, Y = t * wh;
        break;
    case 3:
        X = ww - t * ww, Y = wh - s * wh;
        break;
    default:
        break;
    }
    X += m_nX0;
    Y += m_nY0;
    // The exact point stays inside the window's last pixel (for the full window: below 160 and 120).
    if (X >= m_nX1 + 1) X -= 0.001;
    // The window's own edge is the limit: for rows 30 to 89 the value 90 becomes 89.999.
    if (Y >= m_nY1 + 1) Y -= 0.001;
    if (ax) *ax = X;
    if (ay) *ay = Y;
}

// The clamp keeps the result inside the visible window, so the pixel can be used as an index even
// for a point beyond the display's edge.
void cArrayDisplay::DisplayToArray(int x, int y, int* ax, int* ay) const {
    double X = 0, Y = 0;
    if (!m_pImage) return;
    DisplayToArrayPoint(x, y, &X, &Y);
    if (ax) *ax = std::clamp(Trunc(X), m_nX0, m_nX1);
    if (ay) *ay = std::clamp(Trunc(Y), m_nY0, m_nY1);
}

// Divides by the size of the whole array and not of the window, so that the result compares
// directly with m_dProfileX and m_dProfileY at every zoom.
void cArrayDisplay::DisplayToFraction(int x, int y, double* fx, double* fy) const {
    double X = 0, Y = 0;
    if (!m_pImage) return;
    DisplayToArrayPoint(x, y, &X, &Y);
    if (fx) *fx = X / 160.0;
    if (fy) *fy = Y / 120.0;
}

// In pan mode the whole array is on show, so this mapping ignores the view window, which is the
// very thing being moved. The middle of the display gives (80, 60) in every orientation.
void cArrayDisplay::PanDisplayToArray(int x, int y, int* ax, int* ay) const {
    if (!m_pImage || m_W <= 0 || m_H <= 0) return;
    const double s = double(x) / m_W, t = double(y) / m_H;
    double X = 0, Y = 0;
    switch (m_pImage->m_nOrientation) {
    case 0:
        X = s * 160, Y = 120 - t * 120;
        break;
    case 1:
        X = t * 160, Y = s * 120;
        break;
    case 2:
        X = 160 - s * 160, Y = t * 120;
        break;
    case 3:
        X = 160 - t * 160, Y = 120 - s * 120;
        break;
    default:
        break;
    }
    if (ax) *ax = X >= 160 ? Trunc(X - 0.001) : Trunc(X);
    if (ay) *ay = Y >= 120 ? Trunc(Y - 0.001) : Trunc(Y);
}

// Shifts the window back into the array and keeps its size: columns -10 to 69 become 0 to 79, and
// 96 to 175 become 80 to 159. The window must be no larger than 160 x 120, since the test of the
// far edge replaces the shift found for the near one.
void cArrayDisplay::ClampWindow(RECT* w) {
    if (!w) return;
    int dx = w->left < 0 ? -w->left : 0;
    if (w->right >= 160) dx = 159 - w->right;
    int dy = w->top < 0 ? -w->top : 0;
    if (w->bottom >= 120) dy = 119 - w->bottom;
    *w = RECT{w->left + dx, w->top + dy, w->right + dx, w->bottom + dy};
}

// The part of the colour image to stretch, in its own enlarged pixels. Its y counts up from the
// bottom, as the cases show: with orientation 1 the display's y grows with the array's x, while
// here y is taken from 159 - m_nX1. For the window 40..119 by 30..89 and factor 2 that orientation
// gives x = 60, y = 80, width 120 and height 160.
RECT cArrayDisplay::GetSourceRect() const {
    const int f = m_nFactor;
    if (m_bPanMode) return RECT{0, 0, m_ColourImage.GetWidth(), m_ColourImage.GetHeight()};
    int x = 0, y = 0, w = 0, h = 0;
    switch (m_pImage ? m_pImage->m_nOrientation : -1) {
    case 0:
        x = m_nX0, y = m_nY0, w = m_nWinW, h = m_nWinH;
        break;
    case 1:
        x = m_nY0, y = 159 - m_nX1, w = m_nWinH, h = m_nWinW;
        break;
    case 2:
        x = 159 - m_nX1, y = 119 - m_nY1, w = m_nWinW, h = m_nWinH;
        break;
    case 3:
        x = 119 - m_nY1, y = m_nX0, w = m_nWinH, h = m_nWinW;
        break;
    default:
        break;
    }
    // {x, y, width, height}
    return RECT{x * f, y * f, w * f, h * f};
}

// ----------------------------------------------------------------------------------------------- drawing

bool cArrayDisplay::Draw(CDC* dc) {
    // This early return leaves m_Redraw set, so a change made while the view is too small or has
    // no document is still built at the first full draw.
    if (!m_pImage || !m_ColourImage.HasImage() || m_W < 10 || m_H < 10 || !m_pDoc) {
        if (dc) dc->FillSolidRect(0, 0, m_W, m_H, GetSysColor(COLOR_BTNFACE));
        return true;
    }
    m_nBuiltLow = m_nSpanLow;
    m_nBuiltHigh = m_nSpanHigh;
    const int orientation = m_pImage->m_nOrientation;
    // The orientation lives in the image and can change without a call to a setter here, so it is
    // compared with the one last built.
    if (m_Redraw.load() || orientation != m_nOrientationBuilt) {
        m_nOrientationBuilt = orientation;
        const std::uint8_t* image =
            m_pImage->BuildImage(160, 120, m_nFactor, m_nBuiltLow, m_nBuiltHigh, m_nIsotherms);
        // When no image comes back, the former colour image stays and is drawn again.
        if (image) {
            const bool swapped = orientation == 1 || orientation == 3;
            m_ColourImage.Create((swapped ? 120 : 160) * m_nFactor, (swapped ? 160 : 120) * m_nFactor, image);
        }
    }
    if (dc && dc->GetSafeHdc()) {
        // COLORONCOLOR copies or drops whole pixels and mixes none, so each colour on the display
        // is one of the colour image.
        SetStretchBltMode(*dc, COLORONCOLOR);
        POINT org{};
        GetBrushOrgEx(*dc, &org);
        SetBrushOrgEx(*dc, 0, 0, nullptr);
        const RECT src = GetSourceRect();
        // The last two fields of src are a width and a height, as this call expects, and not the
        // right and bottom edges.
        StretchDIBits(*dc, 0, 0, m_W, m_H, src.left, src.top, src.right, src.bottom, m_ColourImage.GetBits(),
                      m_ColourImage.GetInfo(), DIB_RGB_COLORS, SRCCOPY);
        // The overlays follow the stretch, which would otherwise paint over them. In pan mode the
        // picture is the whole array, so markers placed by the view window would land in the wrong
        // spot; only the window's outline is drawn.
        if (m_bPanMode) {
            DrawPanOutline();
        } else {
            DrawMarkers(dc);
            DrawProfileStripes();
            DrawAreaBox(dc);
        }
    }
    m_Redraw.exchange(0);
    return true;
}

void cArrayDisplay::BlendRect(RECT rect, COLORREF colour, double alpha) {
    // Bitmap::AlphaFill cuts the rectangle to the bitmap, so a label box in a very low area cannot write
    // outside the pixels.
    m_Output.AlphaFill(&rect, colour, alpha);
}

void cArrayDisplay::DrawMarkers(CDC* dc) {
    CPen white(PS_SOLID, 1, RGB(255, 255, 255));
    CBrush black;
    black.CreateSolidBrush(RGB(0, 0, 0));
    CPen* oldPen = dc->SelectObject(&white);
    CFont* oldFont = dc->SelectObject(&m_Font);
    dc->SetTextColor(GetSysColor(COLOR_WINDOWTEXT));
    dc->SetBkMode(TRANSPARENT);

    for (int i = 0; i < kCursorCount; ++i) {
        const S_Cursor* c = m_pDoc->GetCursor(i);
        if (!c->Enabled || !c->Shown) continue;
        if (c->X < m_nX0 || c->X > m_nX1 || c->Y < m_nY0 || c->Y > m_nY1) continue;
        int sx = 0, sy = 0;
        // The half aims at the middle of the array pixel, which may cover many display pixels.
        ArrayToDisplay(c->X + 0.5, c->Y + 0.5, &sx, &sy);

        RECT measure{0, 0, 0, 0};
        dc->DrawText(c->Name, &measure, DT_CALCRECT | DT_CENTER);
        const int w = measure.right - measure.left, h = measure.bottom - measure.top;
        // The label is w + 3 wide. Pushed against the right border it starts at m_W - w - 4, so
        // this test leaves at least two pixels before it, one of which the frame takes; a name too
        // long for that is left out while its cross is still drawn.
        if (w + 6 <= m_W) {
            RECT label{sx + 4, sy - 4 - h, sx + 7 + w, sy - 4};
            if (label.top < 1) {
                const int d = 1 - label.top;
                label.top += d;
                label.bottom += d;
            }
            // With a display 320 wide, a 30 pixel name and sx = 300, the label would span 304 to
            // 337; d = 18 moves it to 286 to 319.
            if (label.right >= m_W) {
                const int d = label.right - (m_W - 1);
                label.left -= d;
                label.right -= d;
            }
            RECT rows = label;
            ToBitmapRect(&rows);
            rows = RECT{rows.left + 4, rows.top - 4 - 1, rows.right + 4, rows.bottom - 4};
            // The background is lightened before the text is written, so that the letters keep
            // their full strength.
            BlendRect(rows, RGB(255, 255, 255), 0.6);
            dc->DrawText(c->Name, &label, DT_CENTER);
            label.left -= 1;
            label.right += 1;
            dc->FrameRect(&label, &black);
        }
        // A black frame three pixels wide with a white line through its middle keeps the cross
        // visible on light and on dark colours.
        const RECT vertical{sx - 1, sy - 10, sx + 2, sy + 10};
        const RECT horizontal{sx - 10, sy - 1, sx + 10, sy + 2};
        dc->FrameRect(&vertical, &black);
        dc->FrameRect(&horizontal, &black);
        dc->MoveTo(sx, sy - 9);
        dc->LineTo(sx, sy + 9);
        dc->MoveTo(sx - 9, sy);
        dc->LineTo(sx + 9, sy);
    }
    // The former font and pen go back before the local pen is destroyed, because GDI does not
    // delete an object that is still selected.
    dc->SelectObject(oldFont);
    dc->SelectObject(oldPen);
}

void cArrayDisplay::DrawProfileStripes() {
    if (!m_pDoc || !m_pImage || m_W < 4 || m_H < 4) return;
    const S_ProfileLine* lines = m_pDoc->GetProfileLines();
    const int ix = Trunc(m_dProfileX * 160), iy = Trunc(m_dProfileY * 120);
    int sx = 0, sy = 0;
    ArrayToDisplay(m_dProfileX * 160, m_dProfileY * 120, &sx, &sy);
    const bool vertShown = lines[1].Shown && m_nX0 <= ix && ix <= m_nX1;
    const bool horzShown = lines[0].Shown && m_nY0 <= iy && iy <= m_nY1;
    // With orientations 1 and 3 the array's rows run down the display, so the level profile line
    // appears upright and the upright one level; the conditions below swap accordingly.
    const bool swapped = IsSwapped();
    const COLORREF colours[3] = {kStripeOuter, kStripeInner, kStripeOuter};
    if (swapped ? horzShown : vertShown) {
        // Three stripes are drawn from c to c + 2, so the clamp keeps all of them inside when the
        // line sits at the edge.
        const int c = std::clamp(sx, 1, m_W - 4);
        for (int k = 0; k < 3; ++k) BlendRect(RECT{c + k, m_H - 1, c + k, 0}, colours[k], kStripeAlpha);
    }
    if (swapped ? vertShown : horzShown) {
        // BlendRect counts rows from the bottom while sy counts from the top, hence the reversal:
        // on a display 480 high, sy = 239 becomes row 240.
        const int r = std::clamp(m_H - 1 - sy, 0, m_H - 4);
        for (int k = 0; k < 3; ++k) BlendRect(RECT{0, r + k, m_W - 1, r + k}, colours[k], kStripeAlpha);
    }
}

// Outlines the middle third of the display: at 640 x 480 the corners are (213, 160) and (426,
// 320). The last point lies one pixel above the first, so the line runs past the starting corner
// and closes it.
void cArrayDisplay::DrawAreaBox(CDC* dc) {
    if (!m_pImage || !dc || !m_bAreaSelect) return;
    const float a = m_W / 3.0f, b = m_H / 3.0f;
    m_AreaBox[0] = POINT{Trunc(a), Trunc(b)};
    m_AreaBox[1] = POINT{Trunc(2 * a), Trunc(b)};
    m_AreaBox[2] = POINT{Trunc(2 * a), Trunc(2 * b)};
    m_AreaBox[3] = POINT{Trunc(a), Trunc(2 * b)};
    m_AreaBox[4] = POINT{Trunc(a), Trunc(b - 1)};
    // A grey pen would be lost on the grey palette, so yellow is used there.
    const bool grey = m_pImage->m_nPaletteId == m_pImage->m_PaletteIds[2];
    CPen pen(PS_SOLID, 2, grey ? RGB(255, 255, 0) : RGB(128, 128, 128));
    CPen* old = dc->SelectObject(&pen);
    dc->Polyline(m_AreaBox, 5);
    dc->SelectObject(old);
}

// Marks the view window on the whole picture. Dividing by 159 and 119 puts the last column and row
// on the last display pixel. Rows count from the bottom, as BlendRect takes them. For orientation
// 0, a 640 x 480 display and the window 40..119 by 30..89, the sides fall on columns 160 and 478
// and rows 120 and 358.
void cArrayDisplay::DrawPanOutline() {
    if (!m_pImage) return;
    const double W1 = m_W - 1, H1 = m_H - 1;
    const double x0 = m_nX0 / 159.0, x1 = m_nX1 / 159.0, y0 = m_nY0 / 119.0, y1 = m_nY1 / 119.0;
    double P = 0, Q = 0, R = 0, S = 0;
    switch (m_pImage->m_nOrientation) {
    case 0:
        P = x0 * W1, Q = y1 * H1, R = x1 * W1, S = y0 * H1;
        break;
    case 1:
        P = y0 * W1, Q = H1 - x0 * H1, R = y1 * W1, S = H1 - x1 * H1;
        break;
    case 2:
        P = W1 - x1 * W1, Q = H1 - y0 * H1, R = W1 - x0 * W1, S = H1 - y1 * H1;
        break;
    case 3:
        P = W1 - y1 * W1, Q = x1 * H1, R = W1 - y0 * W1, S = x0 * H1;
        break;
    default:
        break;
    }
    const int p = Trunc(P), q = Trunc(Q), r = Trunc(R), s = Trunc(S);
    BlendRect(RECT{p, q, p, s}, kOutline, kStripeAlpha);
    BlendRect(RECT{p, q, r, q}, kOutline, kStripeAlpha);
    BlendRect(RECT{r, q, r, s}, kOutline, kStripeAlpha);
    BlendRect(RECT{p, s, r, s}, kOutline, kStripeAlpha);
}

// ------------------------------------------------------------------------------------------------- mouse

HCURSOR cArrayDisplay::GetHoverCursor() const {
    const bool swapped = IsSwapped();
    switch (m_nHoverMode) {
    case 1:
        return m_bPanMode ? m_hHand : m_hCross;
    case 2:
        return swapped ? m_hSizeWE : m_hSizeNS;
    case 3:
        return swapped ? m_hSizeNS : m_hSizeWE;
    case 4:
        return m_hSizeAll;
    case 5:
        return m_hHand;
    default:
        return nullptr;
    }
}

void cArrayDisplay::SetViewerCursor(HCURSOR cursor, bool current) {
    // Windows puts the class cursor back as the mouse moves, so a cursor given to SetCursor alone
    // would not last.
    if (m_pViewer && m_pViewer->GetSafeHwnd())
        SetClassLongW(m_pViewer->GetSafeHwnd(), GCL_HCURSOR,
                      static_cast<LONG>(reinterpret_cast<std::intptr_t>(cursor)));
    if (current) SetCursor(cursor);
}

void cArrayDisplay::UpdateHover(int ax, int ay, int x, int y) {
    // The reach is five display pixels to each side, as a fraction of the whole array, which would
    // span m_nZoom * m_W pixels. At zoom 2 and a width of 640 that is 5 / 1280, or 0.625 of an
    // array column.
    const double tx = 5.0 / (m_nZoom * m_W), ty = 5.0 / (m_nZoom * m_H);
    int mode = 0;
    if (m_pDoc && m_pDoc->GetProfilesShown()) {
        double fx = 0, fy = 0;
        DisplayToFraction(x, y, &fx, &fy);
        if (m_dProfileX - tx <= fx && fx <= m_dProfileX + tx) mode = 3;
        if (m_dProfileY - ty <= fy && fy <= m_dProfileY + ty) mode = mode == 3 ? 4 : 2;
    }
    // Profile lines win over measurement cursors. A cursor is hit only on its exact array pixel,
    // and where several share it the one with the highest index is taken.
    if (mode == 0 && m_pDoc) {
        for (int i = 0; i < kMeasurementCursors; ++i) {
            const S_Cursor* c = m_pDoc->GetCursor(i);
            if (c->Enabled && c->Shown && c->X == ax && c->Y == ay) {
                mode = 5;
                m_nHoveredCursor = i;
            }
        }
    }
    if (mode == 0) mode = 1;
    if (mode != m_nHoverMode) {
        m_nHoverMode = mode;
        SetViewerCursor(GetHoverCursor(), true);
    }
}

// The document gets the whole pixel that the profile is read from, while the stripe keeps the
// exact fraction and so follows the pointer smoothly on an enlarged image. Mode 4 moves both
// lines.
void cArrayDisplay::DragProfileLines(int ax, int ay, int x, int y) {
    double fx = 0, fy = 0;
    if (m_pImage) DisplayToFraction(x, y, &fx, &fy);
    if (!m_pDoc) return;
    S_ProfileLine* lines = m_pDoc->GetProfileLines();
    if (m_nHoverMode == 2 || m_nHoverMode == 4) {
        lines[0].Y0 = lines[0].Y1 = ay;
        m_dProfileY = fy;
    }
    if (m_nHoverMode == 3 || m_nHoverMode == 4) {
        lines[1].X0 = lines[1].X1 = ax;
        m_dProfileX = fx;
    }
    m_pDoc->OnProfilesChanged(FALSE);
}

// Centres a window of the current zoom on the pointer. At zoom 2 a pointer at array (10, 60) asks
// for columns -29 to 50, which the clamp moves to 0 to 79, and rows 31 to 90. The document and
// this view are given the same clamped window.
void cArrayDisplay::PanMove(int x, int y) {
    int px = 0, py = 0;
    PanDisplayToArray(x, y, &px, &py);
    RECT w{0, 0, 160 / m_nZoom - 1, 120 / m_nZoom - 1};
    const int cx = w.right / 2, cy = w.bottom / 2;
    w = RECT{w.left + px - cx, w.top + py - cy, w.right + px - cx, w.bottom + py - cy};
    ClampWindow(&w);
    if (m_pDoc) m_pDoc->SetViewWindow(&w);
    SetViewWindow(&w);
}

int cArrayDisplay::OnLButtonDown(UINT, int x, int y) {
    if (x < 0 || y < 0 || x >= m_W || y >= m_H || !m_pDoc) return 0;
    if (m_bPanMode) {
        PanMove(x, y);
        m_nDrag = 1;
    } else if (m_nHoverMode != 1) {
        m_nDrag = 1;
        if (m_nHoverMode >= 2 && m_nHoverMode <= 4) {
            int ax = 0, ay = 0;
            DisplayToArray(x, y, &ax, &ay);
            DragProfileLines(ax, ay, x, y);
        }
    }
    return 1;
}

int cArrayDisplay::OnLButtonUp(UINT, int, int) {
    // A release with no drag under way is reported as not handled.
    if (!m_nDrag) return 0;
    m_nDrag = 0;
    return 1;
}

int cArrayDisplay::OnMouseMove(UINT, int x, int y) {
    if (x < 0 || y < 0 || x >= m_W || y >= m_H || !m_pDoc || !m_pImage) return 0;
    if (m_bPanMode) {
        // Mode 0 means that the pointer has just come in, so the hand is set once per entry and
        // not at each move.
        if (m_nHoverMode == 0) SetViewerCursor(m_hHand, false);
        m_nHoverMode = 1;
        if (m_nDrag) PanMove(x, y);
        return 1;
    }
    int ax = 0, ay = 0;
    DisplayToArray(x, y, &ax, &ay);
    m_pDoc->SetPointerPos(ax, ay);
    // The hover mode is frozen during a drag; otherwise a pointer that outran the line or cursor
    // would let go of it.
    if (m_nDrag) {
        if (m_nHoverMode >= 2 && m_nHoverMode <= 4) {
            DragProfileLines(ax, ay, x, y);
        } else if (m_nHoverMode == 5) {
            S_Cursor* c = m_pDoc->GetCursor(m_nHoveredCursor);
            c->X = ax;
            c->Y = ay;
            m_pDoc->RefreshCursors();
            m_pDoc->SetModifiedFlag(TRUE);
        }
    } else {
        UpdateHover(ax, ay, x, y);
    }
    return 1;
}

// Ends a drag as well, since the release may happen where this view does not see it. Mode 0 makes
// the next move inside choose its cursor afresh.
int cArrayDisplay::OnMouseLeave() {
    SetViewerCursor(m_hArrow, false);
    m_nHoverMode = 0;
    const bool ended = m_nDrag != 0;
    if (ended) {
        m_nDrag = 0;
        Redraw();
    }
    if (m_pDoc) m_pDoc->ClearPointerPos();
    return ended ? 1 : 0;
}

// Switches a measurement cursor on or off at the clicked pixel: an enabled one there is disabled,
// otherwise the first free one is placed there with the image's emissivity. When all are in use a
// message appears and nothing is added.
int cArrayDisplay::OnLButtonDblClk(UINT, int x, int y) {
    if (!m_pDoc || !m_pImage || x < 0 || y < 0 || x >= m_W || y >= m_H || m_bPanMode) return 0;
    int ax = 0, ay = 0;
    DisplayToArray(x, y, &ax, &ay);
    // Cursors are made visible first, so that one found at this pixel is not removed while it is
    // hidden.
    m_pDoc->ShowCursors(TRUE);
    int found = -1, free = -1;
    for (int i = 0; i < kMeasurementCursors; ++i) {
        const S_Cursor* c = m_pDoc->GetCursor(i);
        if (c->Enabled && c->X == ax && c->Y == ay) found = i;
        if (!c->Enabled && free < 0) free = i;
    }
    if (found >= 0) {
        m_pDoc->GetCursor(found)->Enabled = 0;
        m_pDoc->SetModifiedFlag(TRUE);
    } else if (free >= 0) {
        S_Cursor* c = m_pDoc->GetCursor(free);
        c->Enabled = 1;
        c->Shown = 1;
        c->X = ax;
        c->Y = ay;
        c->Emissivity = m_pImage->m_nEmissivity;
        m_pDoc->SetModifiedFlag(TRUE);
        m_pDoc->ShowCursors(TRUE);
    } else {
        ZidoredShowMessage(1052, MB_ICONEXCLAMATION);
    }
    // The cursor under the resting pointer has just appeared or gone, so the hover mode is worked
    // out again without waiting for a move.
    UpdateHover(ax, ay, x, y);
    m_pDoc->RefreshCursors();
    return 1;
}
