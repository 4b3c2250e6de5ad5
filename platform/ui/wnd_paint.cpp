// Painting: the backing image of each window, invalidation and WM_PAINT, window DCs, and showing the image
// in the window's widget.
#include "ui/wnd_internal.h"

#include <QImage>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>
#include <vector>

namespace vaz_wnd {

namespace {

// A row of `count` pixels of the classic dialog face, what the parent's background erase would leave where a
// window has no picture yet; kept for the widest window so far.
const BYTE* FaceRow(int count) {
    static std::vector<BYTE> row;
    if (row.size() < 3 * static_cast<std::size_t>(count)) {
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        row.resize(3 * static_cast<std::size_t>(count));
        for (std::size_t i = 0; i < row.size(); i += 3) {
            row[i] = GetBValue(face);
            row[i + 1] = GetGValue(face);
            row[i + 2] = GetRValue(face);
        }
    }
    return row.data();
}

// Moves the old image's top-left part into the new layout of the same buffer: rows that move up first when
// they shrink, from the bottom when they grow, so that no row is overwritten before it moved.
void MoveRows(BYTE* bits, int rows, std::size_t bytes, int fromStride, int toStride) {
    auto move = [&](int y) {
        std::memmove(bits + static_cast<std::size_t>(y) * toStride,
                     bits + static_cast<std::size_t>(y) * fromStride, bytes);
    };
    if (toStride <= fromStride)
        for (int y = 0; y < rows; ++y) move(y);
    else
        for (int y = rows - 1; y >= 0; --y) move(y);
}

} // namespace

namespace {

// Fills row y of the image with the face colour from byte `from(y)` on.
template <class From> void FillFace(S_Backing& b, From from) {
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(b.width);
    const BYTE* face = FaceRow(b.width);
    for (int y = 0; y < b.height; ++y)
        if (const std::size_t start = from(y); start < rowBytes)
            std::memcpy(b.bits.get() + static_cast<std::size_t>(y) * b.stride + start, face,
                        rowBytes - start);
}

} // namespace

// The window's image at its new size: the old picture stays at the top left, new pixels show the face. The
// buffer is kept when it is large enough and no device context holds it; an image without one stays so.
void ResizeBacking(S_WndRec* w, int cx, int cy) {
    const int stride = (cx * 3 + 3) & ~3;
    const std::size_t size = static_cast<std::size_t>(stride) * cy;
    std::shared_ptr<S_Backing>& b = w->backing;
    if (!b) b = std::make_shared<S_Backing>();
    const S_Backing old{b->width, b->height, b->stride, b->capacity, nullptr};
    const int rows = std::min(cy, old.height);
    const std::size_t kept = 3 * static_cast<std::size_t>(std::max(0, std::min(cx, old.width)));
    if (b->bits && b.use_count() == 1 && size <= b->capacity) {
        MoveRows(b->bits.get(), rows, kept, old.stride, stride);
    } else if (b->bits || b.use_count() > 1) {
        // A device context holds the old image: it keeps drawing there, the window gets a new one.
        auto fresh = std::make_shared<S_Backing>();
        if (size && b->bits) {
            fresh->capacity = size;
            fresh->bits.reset(new BYTE[size]);
        }
        for (int y = 0; b->bits && kept && y < rows; ++y)
            std::memcpy(fresh->bits.get() + static_cast<std::size_t>(y) * stride,
                        b->bits.get() + static_cast<std::size_t>(y) * old.stride, kept);
        b = std::move(fresh);
    }
    b->width = cx;
    b->height = cy;
    b->stride = stride;
    if (b->bits) FillFace(*b, [&](int y) { return y < rows ? kept : 0; });
    w->update &= QRect(0, 0, cx, cy);
}

S_Backing& PixelsOf(S_Backing& b) {
    const std::size_t size = static_cast<std::size_t>(b.stride) * b.height;
    if (!b.bits && size) {
        b.bits.reset(new BYTE[size]);
        b.capacity = size;
        FillFace(b, [](int) { return std::size_t{0}; });
    }
    return b;
}

void SendPaint(S_WndRec* w) {
    HWND h = w->hwnd;
    w->paintBegun = false;
    SendMessage(h, WM_PAINT, 0, 0);
    // A handler that never began painting leaves nothing to paint: no endless WM_PAINT.
    if (S_WndRec* a = Find(h); a && !a->paintBegun) {
        a->update = QRegion();
        a->erase = false;
    }
}

void PaintPending() {
    std::vector<HWND> due;
    for (auto& [key, w] : Ui().windows)
        if (!w->update.isEmpty() && !w->destroying && IsVisible(w)) due.push_back(w->hwnd);
    for (HWND h : due)
        if (S_WndRec* w = Find(h); w && !w->update.isEmpty() && !w->destroying && IsVisible(w)) SendPaint(w);
}

void InvalidateRegion(S_WndRec* w, const QRegion& region, bool erase) {
    const QRegion inside = region & QRect(0, 0, w->backing->width, w->backing->height);
    if (inside.isEmpty()) return;
    w->update += inside;
    if (erase) w->erase = true;
    Wake();
}

void InvalidateRec(S_WndRec* w, const RECT* r, bool erase) {
    InvalidateRegion(w, r ? QRegion(ToQRect(*r)) : QRegion(0, 0, w->backing->width, w->backing->height),
                     erase);
}

void InvalidateTree(S_WndRec* w) {
    InvalidateRec(w, nullptr, true);
    for (S_WndRec* c : w->children)
        if (c->style & WS_VISIBLE) InvalidateTree(c);
}

void WndWidget::paintEvent(QPaintEvent* e) {
    S_WndRec* w = Find(m_hwnd);
    if (!w) return;
    const S_Backing& b = *w->backing;
    QPainter p(this);
    if (!b.bits) {
        const COLORREF face = GetSysColor(COLOR_BTNFACE);
        p.fillRect(e->rect() & QRect(0, 0, b.width, b.height),
                   QColor(GetRValue(face), GetGValue(face), GetBValue(face)));
        return;
    }
    // In bands: Qt blends a 24-bit image taller than about a hundred rows on its thread pool, which would
    // start a handful of threads for the first paint and wake them for every later one.
    constexpr int kBand = 64;
    const QImage image(b.bits.get(), b.width, b.height, b.stride, QImage::Format_BGR888);
    const QRect area = e->rect() & QRect(0, 0, b.width, b.height);
    for (int y = area.top(); y <= area.bottom(); y += kBand) {
        const QRect band(area.left(), y, area.width(), std::min(kBand, area.bottom() + 1 - y));
        p.drawImage(band.topLeft(), image, band);
    }
}

} // namespace vaz_wnd

using namespace vaz_wnd;

// For the test harness: the backing image of a window (made if it was not yet), and the bytes it holds.
S_Surface VazUiSurfaceOf(HWND h) {
    S_WndRec* w = Find(h);
    return w ? PixelsOf(*w->backing).Surface() : S_Surface{};
}

std::size_t VazUiBackingBytes(HWND h) {
    S_WndRec* w = Find(h);
    return w && w->backing->bits ? w->backing->capacity : 0;
}

void CWnd::Invalidate(BOOL bErase) {
    ::InvalidateRect(m_hWnd, nullptr, bErase);
}

void CWnd::InvalidateRect(LPCRECT lpRect, BOOL bErase) {
    ::InvalidateRect(m_hWnd, lpRect, bErase);
}

void CWnd::ValidateRect(LPCRECT lpRect) {
    ::ValidateRect(m_hWnd, lpRect);
}

BOOL CWnd::GetUpdateRect(LPRECT lpRect, BOOL) {
    S_WndRec* w = Find(m_hWnd);
    if (!w) return FALSE;
    if (lpRect) *lpRect = w->update.isEmpty() ? RECT{0, 0, 0, 0} : ToRect(w->update.boundingRect());
    return !w->update.isEmpty();
}

void CWnd::UpdateWindow() {
    ::UpdateWindow(m_hWnd);
}

CDC* CWnd::GetDC() {
    if (!m_hWnd) return nullptr;
    CDC* dc = new CClientDC(this);
    Ui().windowDCs.insert(dc);
    return dc;
}

int CWnd::ReleaseDC(CDC* pDC) {
    if (!pDC || !Ui().windowDCs.erase(pDC)) return 0;
    delete pDC;
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Window DCs

namespace {

// A parent without WS_CLIPCHILDREN erases under its children too, as on a screen that all windows share:
// each visible child's image takes the erased pixels and the child repaints there (erasing in its turn), so
// that what a child leaves unpainted shows its parent's background, not an old picture of its own.
void EraseUnderChildren(S_WndRec* w, const QRegion& erased) {
    if (w->style & WS_CLIPCHILDREN) return;
    const S_Backing& from = *w->backing; // without a buffer: the erase left the face colour
    for (S_WndRec* c : w->children) {
        if (!(c->style & WS_VISIBLE) || c->destroying) continue;
        const QPoint at(c->rect.left, c->rect.top);
        const QRegion under =
            (erased & QRect(at, QSize(c->backing->width, c->backing->height))).translated(-at);
        if (under.isEmpty()) continue;
        if (S_Backing& to = *c->backing; to.bits) {
            const BYTE* face = FaceRow(to.width);
            for (const QRect& r : under)
                for (int y = r.top(); y <= r.bottom(); ++y)
                    std::memcpy(to.bits.get() + static_cast<std::size_t>(y) * to.stride + 3 * r.left(),
                                from.bits
                                    ? from.bits.get() + static_cast<std::size_t>(y + at.y()) * from.stride +
                                          3 * (r.left() + at.x())
                                    : face,
                                3 * static_cast<std::size_t>(r.width()));
        }
        InvalidateRegion(c, under, true);
        if (c->widget) c->widget->update(under);
    }
}

// Attaches `dc` to the window's image; its buffer is made when the DC first draws anything but the face
// colour, or reads.
void AttachBacking(S_WndRec* w, CDC& dc, const RECT* clip) {
    S_Backing* b = w->backing.get();
    dc.AttachSurface(
        b->Surface(), clip, w->backing, [b] { return PixelsOf(*b).Surface(); }, GetSysColor(COLOR_BTNFACE));
}

// Attaches `dc` to the window's backing image, clipped to the update region; sends WM_ERASEBKGND when an
// erase was asked for, and validates.
void BeginPaintOn(S_WndRec* w, CDC& dc, PAINTSTRUCT& ps) {
    ps = PAINTSTRUCT{};
    QRegion region = w->update & QRect(0, 0, w->backing->width, w->backing->height);
    std::vector<RECT> rects;
    for (const QRect& r : region) rects.push_back(ToRect(r));
    AttachBacking(w, dc, nullptr);
    dc.SetDeviceClip(rects.data(), static_cast<int>(rects.size()));
    bool erase = w->erase;
    w->update = QRegion();
    w->erase = false;
    w->paintBegun = true;
    ps.hdc = dc.m_hDC;
    ps.rcPaint = region.isEmpty() ? RECT{0, 0, 0, 0} : ToRect(region.boundingRect());
    if (!erase) return;
    const HWND h = w->hwnd;
    const bool erased = SendMessage(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0) != 0;
    ps.fErase = erased ? FALSE : TRUE;
    if (S_WndRec* a = Find(h); a && erased) EraseUnderChildren(a, region);
}

void AttachClient(S_WndRec* w, CDC& dc) {
    RECT client{0, 0, w->backing->width, w->backing->height};
    AttachBacking(w, dc, &client);
}

void Blit(HWND h, const RECT* r) {
    S_WndRec* w = Find(h);
    if (!w || !w->widget) return;
    if (r)
        w->widget->update(ToQRect(*r));
    else
        w->widget->update();
}

} // namespace

CPaintDC::CPaintDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
    if (S_WndRec* w = Find(m_hWnd)) BeginPaintOn(w, *this, m_ps);
}

CPaintDC::~CPaintDC() {
    Blit(m_hWnd, &m_ps.rcPaint);
}

CClientDC::CClientDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
    if (S_WndRec* w = Find(m_hWnd)) AttachClient(w, *this);
}

CClientDC::~CClientDC() {
    Blit(m_hWnd, nullptr);
}

CWindowDC::CWindowDC(CWnd* pWnd) : m_hWnd(pWnd ? pWnd->m_hWnd : nullptr) {
    if (S_WndRec* w = Find(m_hWnd)) AttachClient(w, *this);
}

CWindowDC::~CWindowDC() {
    Blit(m_hWnd, nullptr);
}

namespace {
// A DC of the handle-level BeginPaint/GetDC: remembers its window for the blit at the end.
class WindowHandleDC : public CDC {
public:
    explicit WindowHandleDC(HWND h) : m_hWnd(h) {}
    ~WindowHandleDC() override { Blit(m_hWnd, nullptr); }
    HWND m_hWnd;
};

CDC* TakeWindowDC(HDC hdc) {
    auto& dcs = Ui().windowDCs;
    for (CDC* dc : dcs)
        if (dc->m_hDC == hdc) {
            dcs.erase(dc);
            return dc;
        }
    return nullptr;
}
} // namespace

HDC BeginPaint(HWND hWnd, LPPAINTSTRUCT lpPaint) {
    S_WndRec* w = Find(hWnd);
    if (!w || !lpPaint) return nullptr;
    auto* dc = new WindowHandleDC(hWnd);
    Ui().windowDCs.insert(dc);
    BeginPaintOn(w, *dc, *lpPaint);
    return dc->m_hDC;
}

BOOL EndPaint(HWND, const PAINTSTRUCT* lpPaint) {
    CDC* dc = lpPaint ? TakeWindowDC(lpPaint->hdc) : nullptr;
    delete dc;
    return TRUE;
}

HDC GetDC(HWND hWnd) {
    auto* dc = new WindowHandleDC(hWnd);
    if (S_WndRec* w = Find(hWnd))
        AttachClient(w, *dc);
    else if (hWnd || !dc->CreateCompatibleDC(nullptr)) { // NULL: a screen-compatible DC for measuring
        delete dc;
        return nullptr;
    }
    Ui().windowDCs.insert(dc);
    return dc->m_hDC;
}

int ReleaseDC(HWND, HDC hDC) {
    CDC* dc = TakeWindowDC(hDC);
    delete dc;
    return dc ? 1 : 0;
}

BOOL InvalidateRect(HWND hWnd, const RECT* lpRect, BOOL bErase) {
    S_WndRec* w = Find(hWnd);
    if (!w) return FALSE;
    InvalidateRec(w, lpRect, bErase);
    return TRUE;
}

BOOL ValidateRect(HWND hWnd, const RECT* lpRect) {
    S_WndRec* w = Find(hWnd);
    if (!w) return FALSE;
    if (lpRect)
        w->update -= ToQRect(*lpRect);
    else
        w->update = QRegion();
    if (w->update.isEmpty()) w->erase = false;
    return TRUE;
}

BOOL UpdateWindow(HWND hWnd) {
    S_WndRec* w = Find(hWnd);
    if (!w) return FALSE;
    if (!w->update.isEmpty() && !w->destroying && IsVisible(w)) SendPaint(w);
    return TRUE;
}
