// Device contexts: state, clipping, pixels, lines, rectangles, blits and stretches.
#include "gdi/gdi_internal.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <unordered_set>
#include <utility>

namespace {

// Holds the address of each live state. An HDC is that address cast to a handle: EnsureState adds
// it, DeleteDC removes it, and DcLookup tests membership before anything is dereferenced. The set
// is allocated once and not destroyed, so a CDC with static storage can still erase itself while
// the program exits.
std::unordered_set<S_DCState*>& DcTable() {
    static auto* table = new std::unordered_set<S_DCState*>;
    return *table;
}

constexpr LONG kFar = 1 << 30; // beyond any surface: an unlimited clip rectangle

// Accepts corners in either order: (5,7,2,3) becomes {2,3,5,7}. Without this, IsRectEmpty and the
// half-open loops would treat a swapped rectangle as empty.
RECT Normalized(int l, int t, int r, int b) {
    return RECT{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// UnionRect ignores empty rectangles, so the zero seed does not stretch the box to the origin. An
// empty region gives {0,0,0,0}. The box only limits loops; pixels inside it may still be clipped.
RECT Bounds(const std::vector<RECT>& region) {
    RECT box{0, 0, 0, 0};
    for (const RECT& r : region) UnionRect(&box, &box, &r);
    return box;
}

// Counts rectangles rather than judging the shape, so an area stored as two adjoining pieces
// reports COMPLEXREGION. It relies on the list holding no empty rectangles.
int RegionType(const std::vector<RECT>& region) {
    return region.empty() ? NULLREGION : region.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

// Stores bytes in blue, green, red order and does no bounds check. Callers must have clipped the
// point, because clip rectangles lie within the surface.
inline void Put(const S_Surface& s, int x, int y, COLORREF c) {
    BYTE* p = s.Pixel(x, y);
    p[0] = GetBValue(c);
    p[1] = GetGValue(c);
    p[2] = GetRValue(c);
}

// Fills a device rectangle, clipped.
void FillDevice(const S_DCState& st, const RECT& r, COLORREF c) {
    // Must come before Surface(), which would run a pending makeSurface. A fill skipped here
    // leaves those pixels unmade.
    if (st.AllBlank(c)) return;
    S_Surface s = st.Surface();
    if (!s.top || IsRectEmpty(&r)) return;
    for (const RECT& q : st.clip) {
        RECT i;
        if (!IntersectRect(&i, &q, &r)) continue;
        // Paints the top row pixel by pixel, then copies it to the rows below. A non-empty
        // intersection has at least one row, and only its own span is copied (10 pixels are 30
        // bytes), so neighbouring pixels stay untouched.
        for (int x = i.left; x < i.right; ++x) Put(s, x, i.top, c);
        const size_t bytes = 3 * static_cast<size_t>(i.right - i.left);
        for (int y = i.top + 1; y < i.bottom; ++y)
            std::memcpy(s.Pixel(i.left, y), s.Pixel(i.left, i.top), bytes);
    }
}

// Tests the exact clip region, not just its box. The surface is passed in so that line loops fetch
// it once rather than for each pixel.
void PlotDevice(const S_DCState& st, const S_Surface& s, int x, int y, COLORREF c) {
    if (st.Visible(x, y)) Put(s, x, y, c);
}

bool HasPen(const S_DCState& st) {
    return st.pen && st.pen->style != PS_NULL;
}

// One-pixel line from (x0,y0) towards (x1,y1), device coordinates, the end point excluded. The major axis is
// x when |dx| >= |dy|; the minor coordinate is rounded to nearest, halves towards the start point.
void CosmeticLine(const S_DCState& st, long long x0, long long y0, long long x1, long long y1, COLORREF c) {
    S_Surface s = st.Surface();
    if (!s.top || st.clip.empty()) return;
    long long dx = x1 - x0, dy = y1 - y0;
    long long adx = dx < 0 ? -dx : dx, ady = dy < 0 ? -dy : dy;
    int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    // One pixel per step along the major axis, with step n, the end point, left out. A zero-length
    // line therefore draws nothing, and the divisions below cannot have a zero divisor.
    long long n = std::max(adx, ady);
    if (n == 0) return;
    // Only the steps whose major coordinate lies inside the clip box are visited.
    RECT box = Bounds(st.clip);
    bool xMajor = adx >= ady;
    long long m0 = xMajor ? x0 : y0;
    int sm = xMajor ? sx : sy;
    long long lo = xMajor ? box.left : box.top, hi = (xMajor ? box.right : box.bottom) - 1;
    // Turns the clip limits into step numbers. Going left from x0 = 10 with clip columns 0 to 4
    // gives iA = 10 and iB = 6, so min and max are needed to restore the order before capping at n
    // - 1.
    long long iA = (lo - m0) * sm, iB = (hi - m0) * sm;
    long long first = std::max(0LL, std::min(iA, iB)), last = std::min(n - 1, std::max(iA, iB));
    for (long long i = first; i <= last; ++i) {
        long long x, y;
        if (xMajor) {
            x = x0 + sx * i;
            // Adding adx - 1 instead of adx makes exact halves round down. From (0,0) to (4,2),
            // steps 0 to 3 give y = 0, 0, 1, 1: step 1 lies at 0.5 and stays at 0. The 64-bit
            // operands leave room for the doubled products.
            y = y0 + sy * ((2 * i * ady + adx - 1) / (2 * adx));
        } else {
            y = y0 + sy * i;
            x = x0 + sx * ((2 * i * adx + ady - 1) / (2 * ady));
        }
        // Checked in 64 bits before the narrowing casts, so only coordinates inside the clip box
        // become ints. PlotDevice then applies the exact region.
        if (x >= box.left && x < box.right && y >= box.top && y < box.bottom)
            PlotDevice(st, s, static_cast<int>(x), static_cast<int>(y), c);
    }
}

// A pen of width w > 1: every pixel whose centre lies within w/2 of the segment (round caps). The segment
// runs through pixel corners for even widths and through pixel centres for odd ones, so that w rows or
// columns are covered across a straight line.
void WideSegment(const S_DCState& st, int x0, int y0, int x1, int y1, int width, COLORREF c) {
    S_Surface s = st.Surface();
    if (!s.top || st.clip.empty()) return;
    // For a horizontal line at y = 5, width 2 puts the axis at 5.0 with radius 1 and covers rows 4
    // and 5. Width 3 puts it at 5.5 with radius 1.5 and covers rows 4, 5 and 6.
    double o = (width % 2) ? 0.5 : 0.0, r = width / 2.0;
    double ax = x0 + o, ay = y0 + o, bx = x1 + o, by = y1 + o;
    RECT box = Bounds(st.clip);
    RECT reach = Normalized(x0, y0, x1, y1);
    // The margin covers the radius and the half-pixel offset. It also gives a horizontal or
    // vertical segment some area, since IntersectRect would otherwise see an empty rectangle and
    // nothing would be drawn.
    InflateRect(&reach, width / 2 + 2, width / 2 + 2);
    if (!IntersectRect(&box, &box, &reach)) return;
    double vx = bx - ax, vy = by - ay, len2 = vx * vx + vy * vy;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            double px = x + 0.5 - ax, py = y + 0.5 - ay;
            // Projects the pixel centre onto the segment and clamps to its ends, which produces
            // the round caps. A zero-length segment uses t = 0, avoiding a division by zero, and
            // draws a disc, whereas CosmeticLine draws nothing.
            double t = len2 > 0 ? std::clamp((px * vx + py * vy) / len2, 0.0, 1.0) : 0.0;
            double ex = px - t * vx, ey = py - t * vy;
            if (ex * ex + ey * ey <= r * r) PlotDevice(st, s, x, y, c);
        }
}

// Takes device coordinates. Widths up to 1 leave the end point undrawn; wider pens cover it with a
// cap.
void PenSegment(const S_DCState& st, POINT a, POINT b) {
    if (!HasPen(st)) return;
    if (st.pen->width <= 1)
        CosmeticLine(st, a.x, a.y, b.x, b.y, st.pen->colour);
    else
        WideSegment(st, a.x, a.y, b.x, b.y, st.pen->width, st.pen->colour);
}

// The logical to device mapping is a pure shift by the viewport origin, with no scaling. Clip
// regions are kept in device coordinates, so convert before comparing with them.
POINT ToDevice(const S_DCState& st, int x, int y) {
    return POINT{x + st.origin.x, y + st.origin.y};
}

RECT ToDevice(const S_DCState& st, const RECT& r) {
    return RECT{r.left + st.origin.x, r.top + st.origin.y, r.right + st.origin.x, r.bottom + st.origin.y};
}

// All selection goes through here, so the count of uses and the bitmap's owner stay in step.
// Returns the object that was replaced, or null on refusal; it is also null when the slot was
// empty, as during EnsureState.
HGDIOBJ SelectInto(S_DCState* st, HGDIOBJ h) {
    S_GdiObj* obj = GdiLookup(h);
    if (!st || !obj) return nullptr;
    S_GdiObj* previous = nullptr;
    switch (obj->kind) {
    case E_GdiKind::Pen:
        previous = st->pen;
        st->pen = static_cast<S_PenObj*>(obj);
        break;
    case E_GdiKind::Brush:
        previous = st->brush;
        st->brush = static_cast<S_BrushObj*>(obj);
        break;
    case E_GdiKind::Font:
        previous = st->font;
        st->font = static_cast<S_FontObj*>(obj);
        break;
    case E_GdiKind::Bitmap: {
        auto* b = static_cast<S_BitmapObj*>(obj);
        // Only memory DCs draw into a bitmap, and it must be 24-bit because the drawing code
        // writes three bytes per pixel.
        if (!st->memory || b->bitCount != 24) return nullptr;
        // Has to precede the next test: a bitmap already selected here has selectedIn set and
        // would be refused as if it belonged to another DC.
        if (b == st->bitmap) return h;
        if (!b->stock && b->selectedIn) return nullptr; // selected into another DC
        previous = st->bitmap;
        // Frees the old bitmap for selection elsewhere. Stock bitmaps carry no owner, so several
        // DCs can hold the same one at once.
        if (st->bitmap && !st->bitmap->stock) st->bitmap->selectedIn = nullptr;
        st->bitmap = b;
        if (!b->stock) b->selectedIn = st;
        break;
    }
    }
    // Selecting the current pen, brush or font again changes nothing, so its count must not be
    // touched either.
    if (previous == obj) return h;
    GdiSelect(obj);
    HGDIOBJ result = static_cast<HGDIOBJ>(previous);
    // The new bitmap may differ in size, and clip has to stay within the surface because Put and
    // the blits rely on it for bounds.
    if (obj->kind == E_GdiKind::Bitmap) st->RecomputeClip();
    GdiRelease(previous);
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// State

S_DCState::~S_DCState() {
    // Clears the back pointer while the bitmap is still held; otherwise it would go on naming a
    // destroyed state and be refused by other DCs.
    if (bitmap && !bitmap->stock) bitmap->selectedIn = nullptr;
    GdiRelease(pen);
    GdiRelease(brush);
    GdiRelease(font);
    GdiRelease(bitmap);
}

// A memory DC uses its selected bitmap. A window DC may start with a size but no pixels, which are
// made on the first call. The maker is moved out before it runs, so it runs at most once, even if
// it calls back into this DC or yields no pixels.
S_Surface S_DCState::Surface() const {
    if (memory) return bitmap ? bitmap->Surface() : S_Surface{};
    if (!hasWindowSurface) return S_Surface{};
    if (!windowSurface.top && makeSurface) windowSurface = std::exchange(makeSurface, nullptr)();
    return windowSurface;
}

// Rebuilds clip as the surface rectangle cut by deviceClip and then by appClip. Call it after
// changing the surface or either clip, since the drawing code reads only the result.
void S_DCState::RecomputeClip() {
    // The window surface's size, without making its pixels.
    const S_Surface s = memory ? Surface() : hasWindowSurface ? windowSurface : S_Surface{};
    clip.clear();
    // A window surface without pixels still gets a clip while makeSurface is pending; otherwise
    // the first drawing call would find nothing visible. A memory DC without pixels gets an empty
    // clip.
    if ((!s.top && (memory || !makeSurface)) || s.width <= 0 || s.height <= 0) return;
    clip.push_back(RECT{0, 0, s.width, s.height});
    // An unset clip means no limit, whereas a set but empty list hides everything.
    if (deviceClip) clip = RegionIntersect(clip, *deviceClip);
    if (appClip) clip = RegionIntersect(clip, *appClip);
}

// Right and bottom edges are excluded, as in the fill loops. For {0,0,10,10}, column 9 is visible
// and column 10 is not.
bool S_DCState::Visible(int x, int y) const {
    for (const RECT& r : clip)
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    return false;
}

// Compares the pointer value only, so a null handle or one whose DC was deleted is rejected
// without reading through it.
S_DCState* DcLookup(HDC h) {
    auto* st = reinterpret_cast<S_DCState*>(h);
    return st && DcTable().count(st) ? st : nullptr;
}

CDC::CDC() = default;

CDC::~CDC() {
    DeleteDC();
}

CDC* CDC::FromHandle(HDC h) {
    S_DCState* st = DcLookup(h);
    return st ? st->owner : nullptr;
}

// Creates the state on first use. The stock pen, brush and font go through SelectInto so that the
// releases in the destructor match, and the handle is published only after they are in place.
bool CDC::EnsureState() {
    if (m_state) return true;
    m_state = std::make_unique<S_DCState>();
    m_state->owner = this;
    SelectInto(m_state.get(), GetStockObject(BLACK_PEN));
    SelectInto(m_state.get(), GetStockObject(WHITE_BRUSH));
    SelectInto(m_state.get(), GetStockObject(SYSTEM_FONT));
    DcTable().insert(m_state.get());
    m_hDC = reinterpret_cast<HDC>(m_state.get());
    return true;
}

// The argument is ignored, as each surface here is 24-bit. Fails if the object already has a
// state. The memory flag must be set before the stock bitmap is selected, because SelectInto
// refuses bitmaps for other DCs.
BOOL CDC::CreateCompatibleDC(CDC*) {
    if (m_state) return FALSE;
    EnsureState();
    m_state->memory = true;
    SelectInto(m_state.get(), GdiStock(kStockBitmap));
    m_state->RecomputeClip();
    return TRUE;
}

BOOL CDC::DeleteDC() {
    if (!m_state) return FALSE;
    // Removed from the table before the state is destroyed, so a lookup cannot return a dead
    // state. A second call returns FALSE, which lets the destructor run after an explicit
    // DeleteDC.
    DcTable().erase(m_state.get());
    m_state.reset();
    m_hDC = nullptr;
    return TRUE;
}

void CDC::AttachSurface(const S_Surface& surface, const RECT* clip, std::shared_ptr<void> keepAlive) {
    AttachSurface(surface, clip, std::move(keepAlive), nullptr, 0);
}

// With pixels in surface, make is dropped. Without them, surface supplies the size and make
// supplies the pixels on first use. Has no effect on a memory DC, and keepAlive is held until the
// surface is replaced or detached or the state is destroyed.
void CDC::AttachSurface(const S_Surface& surface, const RECT* clip, std::shared_ptr<void> keepAlive,
                        std::function<S_Surface()> make, COLORREF blank) {
    EnsureState();
    S_DCState& st = *m_state;
    if (st.memory) return;
    st.windowSurface = surface;
    st.makeSurface = surface.top ? nullptr : std::move(make);
    st.blank = blank;
    st.hasWindowSurface = surface.top != nullptr || st.makeSurface;
    st.keepAlive = std::move(keepAlive);
    // A new surface starts with fresh clips, origin and current point. Selected objects, colours
    // and modes carry over from the previous one.
    st.deviceClip.reset();
    if (clip) st.deviceClip = std::vector<RECT>{*clip};
    st.appClip.reset();
    st.origin = st.current = POINT{0, 0};
    st.RecomputeClip();
}

// Replaces the device clip with disjoint pieces. {0,0,10,10} followed by {5,0,15,10} stores the
// second as {10,0,15,10}, so blits visit each pixel once. A null pointer or zero count gives an
// empty region, which hides everything.
void CDC::SetDeviceClip(const RECT* rects, int count) {
    if (!m_state) return;
    std::vector<RECT> region;
    for (int i = 0; rects && i < count; ++i) {
        std::vector<RECT> piece{rects[i]};
        for (const RECT& q : region) piece = RegionSubtract(piece, q);
        for (const RECT& p : piece)
            if (!IsRectEmpty(&p)) region.push_back(p);
    }
    m_state->deviceClip = std::move(region);
    m_state->RecomputeClip();
}

// Dropping the surface empties the clip through RecomputeClip, so later drawing finds nothing
// visible. The handle, selected objects and attributes survive for the next AttachSurface.
void CDC::DetachSurface() {
    if (!m_state || m_state->memory) return;
    m_state->windowSurface = S_Surface{};
    m_state->makeSurface = nullptr;
    m_state->hasWindowSurface = false;
    m_state->keepAlive.reset();
    m_state->RecomputeClip();
}

// Asking for the surface makes pending pixels. On FALSE with a valid out pointer and state, out
// has still been overwritten with a surface that has no pixels.
BOOL CDC::GetSurface(S_Surface* out) const {
    if (!m_state || !out) return FALSE;
    *out = m_state->Surface();
    return out->top != nullptr;
}

// ---------------------------------------------------------------------------------------------------------
// Objects and attributes

HGDIOBJ SelectObject(HDC dc, HGDIOBJ h) {
    return SelectInto(DcLookup(dc), h);
}

HGDIOBJ CDC::SelectObject(HGDIOBJ h) {
    return SelectInto(m_state.get(), h);
}

// The result wraps the object that was replaced, not the argument. A null argument leaves the
// selection alone.
CGdiObject* CDC::SelectObject(CGdiObject* obj) {
    return obj ? CGdiObject::FromHandle(SelectObject(obj->m_hObject)) : nullptr;
}

// The downcast holds because SelectInto returns the previous object from the same slot, so
// replacing a pen yields a pen. The brush, font and bitmap overloads rest on the same rule.
CPen* CDC::SelectObject(CPen* pen) {
    return pen ? CPen::FromHandle(static_cast<HPEN>(SelectObject(pen->m_hObject))) : nullptr;
}

CBrush* CDC::SelectObject(CBrush* brush) {
    return brush ? CBrush::FromHandle(static_cast<HBRUSH>(SelectObject(brush->m_hObject))) : nullptr;
}

CFont* CDC::SelectObject(CFont* font) {
    return font ? CFont::FromHandle(static_cast<HFONT>(SelectObject(font->m_hObject))) : nullptr;
}

CBitmap* CDC::SelectObject(CBitmap* bitmap) {
    return bitmap ? CBitmap::FromHandle(static_cast<HBITMAP>(SelectObject(bitmap->m_hObject))) : nullptr;
}

CGdiObject* CDC::SelectStockObject(int index) {
    HGDIOBJ h = GetStockObject(index);
    return h ? CGdiObject::FromHandle(SelectObject(h)) : nullptr;
}

// Generates a setter that returns the old value and a matching getter. Both return fail when there
// is no state; for text alignment that is 0, which is also a valid setting, so callers cannot tell
// the two apart.
#define VAZ_DC_ATTRIBUTE(Type, Set, Get, field, fail)                                                        \
    Type CDC::Set(Type v) {                                                                                  \
        if (!m_state) return fail;                                                                           \
        Type old = m_state->field;                                                                           \
        m_state->field = v;                                                                                  \
        return old;                                                                                          \
    }                                                                                                        \
    Type CDC::Get() const {                                                                                  \
        return m_state ? m_state->field : fail;                                                              \
    }

VAZ_DC_ATTRIBUTE(COLORREF, SetTextColor, GetTextColor, textColour, CLR_INVALID)
VAZ_DC_ATTRIBUTE(COLORREF, SetBkColor, GetBkColor, bkColour, CLR_INVALID)
VAZ_DC_ATTRIBUTE(UINT, SetTextAlign, GetTextAlign, textAlign, 0)
#undef VAZ_DC_ATTRIBUTE

int CDC::SetBkMode(int mode) {
    // Rejects other modes without changing the current one. Both valid modes are non-zero, so 0
    // clearly signals failure.
    if (!m_state || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int old = m_state->bkMode;
    m_state->bkMode = mode;
    return old;
}

int CDC::GetBkMode() const {
    return m_state ? m_state->bkMode : 0;
}

// Stores the mode for later queries. StretchDIBits below does not consult it and picks the nearest
// source pixel under each setting.
int CDC::SetStretchBltMode(int mode) {
    if (!m_state || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    int old = m_state->stretchMode;
    m_state->stretchMode = mode;
    return old;
}

int CDC::GetStretchBltMode() const {
    return m_state ? m_state->stretchMode : 0;
}

CPoint CDC::SetBrushOrg(int x, int y) {
    if (!m_state) return CPoint();
    CPoint old = m_state->brushOrg;
    m_state->brushOrg = POINT{x, y};
    return old;
}

CPoint CDC::GetBrushOrg() const {
    return m_state ? CPoint(m_state->brushOrg) : CPoint();
}

// Shifts later drawing only. Clips already set are in device coordinates and stay put, while the
// current point is logical and moves with the origin.
CPoint CDC::SetViewportOrg(int x, int y) {
    if (!m_state) return CPoint();
    CPoint old = m_state->origin;
    m_state->origin = POINT{x, y};
    return old;
}

int CDC::GetDeviceCaps(int index) const {
    if (!m_state) return 0;
    // Runs for each index, so even a query for a constant makes the pixels of a pending window
    // surface.
    S_Surface s = m_state->Surface();
    switch (index) {
    case HORZRES:
        return s.width;
    case VERTRES:
        return s.height;
    case BITSPIXEL:
        return 24;
    case PLANES:
        return 1;
    case NUMCOLORS:
        // By GDI convention, -1 means more than 8 bits per pixel.
        return -1;
    case RASTERCAPS:
        return RC_BITBLT | RC_STRETCHBLT | RC_STRETCHDIB | RC_DI_BITMAP;
    case LOGPIXELSX:
    case LOGPIXELSY:
        return 96;
    default:
        return 0;
    }
}

// The handle functions here resolve the owner through FromHandle, so an unknown or deleted handle
// yields the failure value instead of reaching the member.
int SetStretchBltMode(HDC dc, int mode) {
    CDC* d = CDC::FromHandle(dc);
    return d ? d->SetStretchBltMode(mode) : 0;
}

int GetStretchBltMode(HDC dc) {
    CDC* d = CDC::FromHandle(dc);
    return d ? d->GetStretchBltMode() : 0;
}

BOOL GetBrushOrgEx(HDC dc, LPPOINT out) {
    CDC* d = CDC::FromHandle(dc);
    if (!d || !out) return FALSE;
    *out = d->GetBrushOrg();
    return TRUE;
}

BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous) {
    CDC* d = CDC::FromHandle(dc);
    if (!d) return FALSE;
    CPoint old = d->SetBrushOrg(x, y);
    if (previous) *previous = old;
    return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF c) {
    CDC* d = CDC::FromHandle(dc);
    return d ? d->SetTextColor(c) : CLR_INVALID;
}

COLORREF SetBkColor(HDC dc, COLORREF c) {
    CDC* d = CDC::FromHandle(dc);
    return d ? d->SetBkColor(c) : CLR_INVALID;
}

int SetBkMode(HDC dc, int mode) {
    CDC* d = CDC::FromHandle(dc);
    return d ? d->SetBkMode(mode) : 0;
}

int GetDeviceCaps(HDC dc, int index) {
    CDC* d = CDC::FromHandle(dc);
    return d ? d->GetDeviceCaps(index) : 0;
}

// ---------------------------------------------------------------------------------------------------------
// Clipping

int CDC::ExcludeClipRect(int l, int t, int r, int b) {
    if (!m_state) return RGN_ERROR;
    S_DCState& st = *m_state;
    // Subtracting needs something to subtract from, so an unset clip first becomes a practically
    // unlimited rectangle.
    if (!st.appClip) st.appClip = std::vector<RECT>{RECT{-kFar, -kFar, kFar, kFar}};
    // Converted with the current origin and stored in device coordinates, so a later
    // SetViewportOrg does not move the hole.
    st.appClip = RegionSubtract(*st.appClip, ToDevice(st, Normalized(l, t, r, b)));
    st.RecomputeClip();
    return RegionType(st.clip);
}

int CDC::IntersectClipRect(int l, int t, int r, int b) {
    if (!m_state) return RGN_ERROR;
    S_DCState& st = *m_state;
    if (!st.appClip) st.appClip = std::vector<RECT>{RECT{-kFar, -kFar, kFar, kFar}};
    st.appClip = RegionIntersect(*st.appClip, ToDevice(st, Normalized(l, t, r, b)));
    st.RecomputeClip();
    // Describes the combined clip, including the device limits, rather than just the rectangle
    // passed in.
    return RegionType(st.clip);
}

// Accepts only a null argument, checked at compile time. It lifts the limits set by
// ExcludeClipRect and IntersectClipRect but keeps the device clip.
int CDC::SelectClipRgn(std::nullptr_t) {
    if (!m_state) return RGN_ERROR;
    m_state->appClip.reset();
    m_state->RecomputeClip();
    return RegionType(m_state->clip);
}

int CDC::GetClipBox(LPRECT r) const {
    if (!m_state || !r) return RGN_ERROR;
    RECT box = Bounds(m_state->clip);
    // Returned in logical coordinates: a device box from 0 to 100 with origin 10 reads -10 to 90.
    // An empty box stays {0,0,0,0} instead of being shifted.
    if (!IsRectEmpty(&box)) OffsetRect(&box, -m_state->origin.x, -m_state->origin.y);
    *r = box;
    return RegionType(m_state->clip);
}

// ---------------------------------------------------------------------------------------------------------
// Pixels and lines

COLORREF CDC::SetPixel(int x, int y, COLORREF c) {
    if (!m_state) return CLR_INVALID;
    POINT p = ToDevice(*m_state, x, y);
    // Doubles as the bounds check, since clip never reaches beyond the surface. The same holds in
    // GetPixel, which also refuses clipped pixels.
    if (!m_state->Visible(p.x, p.y)) return CLR_INVALID;
    Put(m_state->Surface(), p.x, p.y, c);
    return c & 0x00FFFFFF;
}

COLORREF CDC::GetPixel(int x, int y) const {
    if (!m_state) return CLR_INVALID;
    POINT p = ToDevice(*m_state, x, y);
    if (!m_state->Visible(p.x, p.y)) return CLR_INVALID;
    const BYTE* px = m_state->Surface().Pixel(p.x, p.y);
    return RGB(px[2], px[1], px[0]);
}

CPoint CDC::MoveTo(int x, int y) {
    if (!m_state) return CPoint();
    CPoint old = m_state->current;
    m_state->current = POINT{x, y};
    return old;
}

BOOL CDC::LineTo(int x, int y) {
    if (!m_state) return FALSE;
    S_DCState& st = *m_state;
    PenSegment(st, ToDevice(st, st.current.x, st.current.y), ToDevice(st, x, y));
    // Kept in logical coordinates and updated even if nothing was drawn. With a thin pen the end
    // point is left for the next LineTo, which starts by drawing it.
    st.current = POINT{x, y};
    return TRUE;
}

CPoint CDC::GetCurrentPosition() const {
    return m_state ? CPoint(m_state->current) : CPoint();
}

// Neither reads nor moves the current position. With a thin pen each inner vertex is drawn once,
// as the start of the next segment, and the last point is not drawn.
BOOL CDC::Polyline(const POINT* points, int count) {
    if (!m_state || !points || count < 2) return FALSE;
    for (int i = 0; i + 1 < count; ++i)
        PenSegment(*m_state, ToDevice(*m_state, points[i].x, points[i].y),
                   ToDevice(*m_state, points[i + 1].x, points[i + 1].y));
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------------
// Rectangles

void CDC::FillSolidRect(LPCRECT r, COLORREF c) {
    if (!m_state || !r) return;
    // The colour remains as the DC's background colour after the fill, even when the rectangle is
    // empty or clipped away.
    m_state->bkColour = c;
    FillDevice(*m_state, ToDevice(*m_state, *r), c);
}

void CDC::FillSolidRect(int x, int y, int cx, int cy, COLORREF c) {
    RECT r{x, y, x + cx, y + cy};
    FillSolidRect(&r, c);
}

namespace {

// A brush's colour; false for a hollow or unknown brush. (HBRUSH)(COLOR_x + 1) stands for a system colour.
bool BrushColour(HBRUSH h, COLORREF& c) {
    auto v = reinterpret_cast<std::uintptr_t>(h);
    // Tested before the lookup because these small values are not object handles. A value of 6,
    // for instance, selects system colour 5.
    if (v >= 1 && v <= 31) {
        c = GetSysColor(static_cast<int>(v - 1));
        return true;
    }
    S_GdiObj* obj = GdiLookup(h);
    if (!obj || obj->kind != E_GdiKind::Brush) return false;
    auto* b = static_cast<S_BrushObj*>(obj);
    c = b->colour;
    return !b->hollow;
}

// The strips lie inside the rectangle. Corners are painted twice, which is harmless with a single
// colour, and a rectangle one pixel high or wide still works.
void FrameDevice(const S_DCState& st, const RECT& r, COLORREF c) {
    if (IsRectEmpty(&r)) return;
    FillDevice(st, {r.left, r.top, r.right, r.top + 1}, c);
    FillDevice(st, {r.left, r.bottom - 1, r.right, r.bottom}, c);
    FillDevice(st, {r.left, r.top, r.left + 1, r.bottom}, c);
    FillDevice(st, {r.right - 1, r.top, r.right, r.bottom}, c);
}

} // namespace

// Does not normalise the rectangle, so swapped edges paint nothing yet still return TRUE. A hollow
// or unknown brush returns FALSE.
int FillRect(HDC dc, const RECT* r, HBRUSH brush) {
    S_DCState* st = DcLookup(dc);
    COLORREF c;
    if (!st || !r || !BrushColour(brush, c)) return FALSE;
    FillDevice(*st, ToDevice(*st, *r), c);
    return TRUE;
}

int FrameRect(HDC dc, const RECT* r, HBRUSH brush) {
    S_DCState* st = DcLookup(dc);
    COLORREF c;
    if (!st || !r || !BrushColour(brush, c)) return FALSE;
    FrameDevice(*st, ToDevice(*st, *r), c);
    return TRUE;
}

void CDC::FillRect(LPCRECT r, CBrush* brush) {
    // The global qualifier is needed: inside the class the plain name finds the member functions
    // and hides the handle version.
    if (brush) ::FillRect(m_hDC, r, static_cast<HBRUSH>(brush->m_hObject));
}

void CDC::FrameRect(LPCRECT r, CBrush* brush) {
    if (brush) ::FrameRect(m_hDC, r, static_cast<HBRUSH>(brush->m_hObject));
}

void CDC::Draw3dRect(int x, int y, int cx, int cy, COLORREF topLeft, COLORREF bottomRight) {
    if (!m_state || cx <= 0 || cy <= 0) return;
    const S_DCState& st = *m_state;
    // The light strips stop one pixel short, so the top-right and bottom-left corners take
    // bottomRight. With cx = 10 at x = 0, the top strip covers columns 0 to 8 and the right strip
    // column 9.
    FillDevice(st, ToDevice(st, RECT{x, y, x + cx - 1, y + 1}), topLeft);
    FillDevice(st, ToDevice(st, RECT{x, y, x + 1, y + cy - 1}), topLeft);
    FillDevice(st, ToDevice(st, RECT{x + cx - 1, y, x + cx, y + cy}), bottomRight);
    FillDevice(st, ToDevice(st, RECT{x, y + cy - 1, x + cx, y + cy}), bottomRight);
}

void CDC::Draw3dRect(LPCRECT r, COLORREF topLeft, COLORREF bottomRight) {
    if (r) Draw3dRect(r->left, r->top, r->right - r->left, r->bottom - r->top, topLeft, bottomRight);
}

BOOL CDC::Rectangle(int l, int t, int r, int b) {
    if (!m_state) return FALSE;
    const S_DCState& st = *m_state;
    RECT rc = ToDevice(st, Normalized(l, t, r, b));
    COLORREF c;
    // Cast to the base class first, so that the handle carries the S_GdiObj address that
    // GdiLookup's result is treated as.
    bool fill = st.brush &&
                BrushColour(static_cast<HBRUSH>(static_cast<HGDIOBJ>(static_cast<S_GdiObj*>(st.brush))), c);
    if (!HasPen(st)) {
        // Without a pen the area is one pixel smaller at the right and bottom: (0,0,10,10) fills
        // columns and rows 0 to 8.
        if (fill) FillDevice(st, {rc.left, rc.top, rc.right - 1, rc.bottom - 1}, c);
        return TRUE;
    }
    // Filled before the border, because a wide pen reaches inward over the fill and must end up on
    // top.
    if (fill) FillDevice(st, {rc.left + 1, rc.top + 1, rc.right - 1, rc.bottom - 1}, c);
    if (st.pen->width <= 1) {
        FrameDevice(st, rc, st.pen->colour);
    } else {
        // The corners sit on the last pixels inside the rectangle, where a thin frame would run,
        // and the round caps of neighbouring segments close the joints.
        POINT p[5] = {{rc.left, rc.top},
                      {rc.right - 1, rc.top},
                      {rc.right - 1, rc.bottom - 1},
                      {rc.left, rc.bottom - 1},
                      {rc.left, rc.top}};
        for (int i = 0; i < 4; ++i)
            WideSegment(st, p[i].x, p[i].y, p[i + 1].x, p[i + 1].y, st.pen->width, st.pen->colour);
    }
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------------
// Blits

BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int xSrc, int ySrc, DWORD rop) {
    S_DCState* d = DcLookup(dst);
    S_DCState* s = DcLookup(src);
    if (!d || !s || rop != SRCCOPY) return FALSE;
    S_Surface ds = d->Surface(), ss = s->Surface();
    // An empty copy counts as success provided both DCs have pixels.
    if (!ds.top || !ss.top || w <= 0 || h <= 0) return ds.top && ss.top;
    POINT dp = ToDevice(*d, x, y), sp = ToDevice(*s, xSrc, ySrc);
    // Destination pixels whose source lies outside the source surface are left alone.
    RECT target{dp.x, dp.y, dp.x + w, dp.y + h};
    // The source surface's bounds expressed in destination coordinates. With dp.x = 20, sp.x = 5
    // and a source 100 wide, the columns run from 15 to 115. This intersection keeps all later
    // source reads in bounds.
    RECT fromSource{dp.x - sp.x, dp.y - sp.y, dp.x - sp.x + ss.width, dp.y - sp.y + ss.height};
    if (!IntersectRect(&target, &target, &fromSource)) return TRUE;
    // The destination clip keeps writes in bounds. The source DC's own clip is not applied, so
    // pixels hidden there can still be read.
    std::vector<RECT> parts = RegionIntersect(d->clip, target);
    // Copy through a buffer when both DCs share pixels, so overlapping areas read the original.
    std::vector<BYTE> copy;
    const bool shared = ds.top == ss.top;
    // Maps the target's corner back to the source, so that the buffer holds only the rows and
    // columns that may be read.
    int bufLeft = target.left - dp.x + sp.x, bufTop = target.top - dp.y + sp.y;
    int bufW = target.right - target.left, bufH = target.bottom - target.top;
    if (shared) {
        copy.resize(static_cast<size_t>(bufW) * bufH * 3);
        for (int r = 0; r < bufH; ++r)
            std::memcpy(&copy[static_cast<size_t>(r) * bufW * 3], ss.Pixel(bufLeft, bufTop + r), bufW * 3);
    }
    for (const RECT& q : parts) {
        int n = (q.right - q.left) * 3;
        for (int yy = q.top; yy < q.bottom; ++yy) {
            int sx = q.left - dp.x + sp.x, sy = yy - dp.y + sp.y;
            const BYTE* from = shared ? &copy[(static_cast<size_t>(sy - bufTop) * bufW + (sx - bufLeft)) * 3]
                                      : ss.Pixel(sx, sy);
            std::memcpy(ds.Pixel(q.left, yy), from, n);
        }
    }
    return TRUE;
}

BOOL CDC::BitBlt(int x, int y, int w, int h, CDC* src, int xSrc, int ySrc, DWORD rop) {
    return src ? ::BitBlt(m_hDC, x, y, w, h, src->m_hDC, xSrc, ySrc, rop) : FALSE;
}

int StretchDIBits(HDC dc, int xDest, int yDest, int destWidth, int destHeight, int xSrc, int ySrc,
                  int srcWidth, int srcHeight, const void* bits, const BITMAPINFO* info, UINT usage,
                  DWORD rop) {
    S_DCState* st = DcLookup(dc);
    if (!st || !bits || !info || usage != DIB_RGB_COLORS || rop != SRCCOPY) return 0;
    const BITMAPINFOHEADER& h = info->bmiHeader;
    // INT32_MIN is refused because its negation does not fit in 32 bits. A negative height is
    // otherwise valid and marks a top-down image.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN ||
        (h.biBitCount != 24 && h.biBitCount != 32) || h.biCompression != BI_RGB)
        return 0;
    for (int v : {destWidth, destHeight, srcWidth, srcHeight})
        if (v == 0 || v == INT_MIN) return 0;
    S_Surface ds = st->Surface();
    if (!ds.top) return 0;

    const long long imgW = h.biWidth,
                    imgH = h.biHeight > 0 ? h.biHeight : -static_cast<long long>(h.biHeight);
    // DIB rows are padded to four bytes: 3 pixels at 24 bits are 72 bits, which round up to 12
    // bytes.
    const long long stride = (imgW * h.biBitCount + 31) / 32 * 4;
    const int bpp = h.biBitCount / 8;
    const bool bottomUp = h.biHeight > 0;
    const long long DW = std::llabs(destWidth), DH = std::llabs(destHeight);
    const long long SW = std::llabs(srcWidth), SH = std::llabs(srcHeight);
    // Signs are compared per axis, so two negative extents cancel out and only differing signs
    // mirror.
    const bool mirrorX = (destWidth < 0) != (srcWidth < 0), mirrorY = (destHeight < 0) != (srcHeight < 0);
    // A negative extent e at p covers p + e + 1 .. p, mirrored.
    auto start = [](long long p, long long e) { return e < 0 ? p + e + 1 : p; };
    const long long dLeft = start(xDest, destWidth) + st->origin.x,
                    dTop = start(yDest, destHeight) + st->origin.y;
    const long long sLeft = start(xSrc, srcWidth), sLow = start(ySrc, srcHeight);

    // Source rows used: rows sLow .. sLow+SH-1 of the image (counted from the bottom for a bottom-up DIB).
    long long usedRows = std::min(imgH, sLow + SH) - std::max(0LL, sLow);
    if (usedRows <= 0 || std::min(imgW, sLeft + SW) - std::max(0LL, sLeft) <= 0) return 0;

    // Source column / memory row of each destination column / row; -1 outside the image.
    auto column = [&](long long i) -> long long {
        // Samples at the centre of each destination pixel. Stretching 2 columns to 4 gives source
        // columns 0, 0, 1, 1, and the result stays below SW for each i in the destination.
        long long u = ((2 * i + 1) * SW) / (2 * DW);
        if (mirrorX) u = SW - 1 - u;
        long long x = sLeft + u;
        return x >= 0 && x < imgW ? x : -1;
    };
    auto row = [&](long long j) -> long long {
        long long v = ((2 * j + 1) * SH) / (2 * DH); // 0 = top of the source rectangle
        if (mirrorY) v = SH - 1 - v;
        // Rows of a bottom-up image are counted from the bottom, so the top of the source
        // rectangle is its highest row: with sLow = 0 and SH = 10, v = 0 maps to row 9.
        long long r =
            bottomUp ? sLow + SH - 1 - v : sLow + v; // in image order: from the bottom when bottom-up
        return r >= 0 && r < imgH ? r : -1;
    };
    const BYTE* base = static_cast<const BYTE*>(bits);
    RECT box = Bounds(st->clip);
    // Clamped in 64 bits before narrowing, since position plus extent may not fit in a LONG.
    RECT target{static_cast<LONG>(std::clamp<long long>(dLeft, -kFar, kFar)),
                static_cast<LONG>(std::clamp<long long>(dTop, -kFar, kFar)),
                static_cast<LONG>(std::clamp<long long>(dLeft + DW, -kFar, kFar)),
                static_cast<LONG>(std::clamp<long long>(dTop + DH, -kFar, kFar))};
    if (!IntersectRect(&box, &box, &target)) return static_cast<int>(usedRows);
    // Columns map the same way in each row, so they are worked out once for the visible box and
    // indexed by x - box.left.
    std::vector<long long> cols(box.right - box.left);
    for (int x = box.left; x < box.right; ++x) cols[x - box.left] = column(x - dLeft);
    for (const RECT& q : RegionIntersect(st->clip, box)) {
        // Reset for each clip piece, because the remembered line was written only across this
        // piece's columns. Carrying it over would copy pixels that were not drawn.
        long long lastRow = -1;
        const BYTE* lastOut = nullptr;
        // Lines may be duplicated only if each column has a source. Otherwise the copy would also
        // carry over pixels the previous line had left alone.
        const bool whole = std::all_of(&cols[q.left - box.left], &cols[q.right - box.left],
                                       [](long long c) { return c >= 0; });
        for (int y = q.top; y < q.bottom; ++y) {
            long long r = row(y - dTop);
            if (r < 0) continue;
            BYTE* out = ds.Pixel(0, y);
            if (whole && r == lastRow) { // the same source row as the line above: copy that line
                std::memcpy(out + 3 * q.left, lastOut + 3 * q.left,
                            3 * static_cast<size_t>(q.right - q.left));
                continue;
            }
            lastRow = r;
            lastOut = out;
            const BYTE* srcRow = base + r * stride;
            for (int x = q.left; x < q.right; ++x) {
                long long c = cols[x - box.left];
                if (c < 0) continue;
                const BYTE* p = srcRow + c * bpp;
                // 24-bit and 32-bit sources both begin with blue, green and red, matching the
                // surface. The fourth byte of a 32-bit pixel is ignored.
                out[3 * x] = p[0];
                out[3 * x + 1] = p[1];
                out[3 * x + 2] = p[2];
            }
        }
    }
    return static_cast<int>(usedRows);
}
