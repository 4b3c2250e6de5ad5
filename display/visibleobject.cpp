/*
 * Builds an object's picture off screen and copies it to its viewer in one transfer. Paint runs
 * the layers in order: RenderBase supplies a bitmap, DrawBitmapLayer works on its pixels, and
 * DrawDCLayer draws over it with GDI. RenderFromCache is there for bases worth keeping between
 * paints. SetDirty only marks that cache and Redraw only invalidates the window, so changed
 * content needs both calls to show.
 */
#include "visibleobject.h"

#include "objectviewer.h"
#include "ui/wnd.h"

cVisibleObject::cVisibleObject()
    : m_bVisible(true), m_Area{0, 0, 0, 0}, m_pViewer(nullptr), m_bDirty(false), m_Background(0) {}

// The derived parts are already gone here, so a virtual call the viewer makes back to the object
// lands on this class's versions.
cVisibleObject::~cVisibleObject() {
    // A viewer that still hosts this object forgets it, so that it never calls a destroyed object.
    if (auto* viewer = dynamic_cast<cObjectViewer*>(m_pViewer); viewer && viewer->GetObject() == this)
        viewer->SetObject(nullptr);
}

void cVisibleObject::OnSize(UINT, int, int) {}
void cVisibleObject::OnMove(int, int) {}

void cVisibleObject::SetDirty() {
    m_bDirty = true;
}

void cVisibleObject::SetViewer(CWnd* viewer) {
    m_pViewer = viewer;
    // With an empty area, HasArea turns false and Paint returns at its first test.
    if (!viewer) m_Area = RECT{0, 0, 0, 0};
}

RECT* cVisibleObject::GetArea(RECT* out) {
    if (out) *out = m_Area;
    return out;
}

void cVisibleObject::SetArea(const RECT* area) {
    if (area) m_Area = *area;
}

void cVisibleObject::SetVisible(bool visible) {
    m_bVisible = visible;
}

bool cVisibleObject::IsVisible() {
    return m_bVisible;
}

// Tests for a rectangle that was set, not for one with a size: {5, 5, 5, 5} counts, yet Paint
// draws nothing for it.
bool cVisibleObject::HasArea() {
    return m_Area.left != 0 || m_Area.top != 0 || m_Area.right != 0 || m_Area.bottom != 0;
}

void cVisibleObject::Redraw() {
    if (m_pViewer && m_pViewer->GetSafeHwnd()) ::InvalidateRect(m_pViewer->GetSafeHwnd(), nullptr, FALSE);
}

void cVisibleObject::Paint(CDC* dc) {
    if (m_Area.right - m_Area.left < 1 || m_Area.bottom - m_Area.top < 1) return;

    // The viewer that gave the DC takes it back, even if a layer detaches the object meanwhile.
    CWnd* const viewer = m_pViewer;
    CDC* own = nullptr;
    if (!dc) {
        if (!viewer || !viewer->GetSafeHwnd()) return;
        dc = own = viewer->GetDC();
        if (!dc) return;
    }
    // Gives back only a DC fetched here, never the caller's; each return from here on has to run
    // it.
    auto release = [&] {
        if (own) viewer->ReleaseDC(own);
    };

    Bitmap* base = RenderBase(dc, m_Area.right - m_Area.left, m_Area.bottom - m_Area.top);
    if (!base || !base->GetHBITMAP()) {
        release();
        return;
    }
    DrawBitmapLayer(base);

    CDC memDC;
    memDC.CreateCompatibleDC(dc);
    HGDIOBJ previous = memDC.SelectObject(static_cast<HGDIOBJ>(base->GetHBITMAP()));
    DrawDCLayer(&memDC);

    // The area is kept in the parent's client coordinates; the transfer goes to the viewer's.
    POINT origin{m_Area.left, m_Area.top};
    // For example, an area starting at (14, 24) in a viewer whose client origin is (10, 20) in the
    // parent is drawn at (4, 4).
    if (m_pViewer && m_pViewer->GetSafeHwnd()) {
        CWnd* parent = m_pViewer->GetParent();
        ::MapWindowPoints(parent ? parent->GetSafeHwnd() : nullptr, m_pViewer->GetSafeHwnd(), &origin, 1);
    }
    dc->BitBlt(origin.x, origin.y, m_Area.right - m_Area.left, m_Area.bottom - m_Area.top, &memDC, 0, 0,
               SRCCOPY);

    // GDI does not delete a bitmap that is still selected into a DC, so the base is released
    // before the object can remake it.
    if (previous) memDC.SelectObject(previous);
    release();
    memDC.DeleteDC();
}

Bitmap* cVisibleObject::RenderBase(CDC* dc, int w, int h) {
    m_Output.SetSize(w, h);
    if (m_Output.Create(dc) == 0) return nullptr;
    RECT all{0, h - 1, w - 1, 0};
    m_Output.FillRect(&all, m_Background);
    return &m_Output;
}

Bitmap* cVisibleObject::RenderFromCache(CDC* dc, int w, int h, bool stale,
                                        const std::function<bool()>& draw) {
    if (!dc || w == 0 || h == 0) return nullptr;
    if (w != m_nCachedW || h != m_nCachedH || m_bDirty || stale) {
        // Cleared before draw runs, so a SetDirty made while drawing still counts at the next
        // paint.
        m_bDirty = false;
        m_nCachedW = w;
        m_nCachedH = h;
        m_Cache.SetSize(w, h);
        m_Cache.Create(dc);
        const RECT all{0, h - 1, w - 1, 0};
        m_Cache.FillRect(&all, GetSysColor(COLOR_BTNFACE));
        if (!draw()) return nullptr;
        m_Output.SetSize(w, h);
        m_Output.Create(dc);
    }
    // The later layers draw on this copy, which keeps them out of the cache.
    m_Output.CopyFrom(&m_Cache);
    return &m_Output;
}

bool cVisibleObject::DrawOnBitmap(Bitmap*) {
    return true;
}

bool cVisibleObject::Draw(CDC*) {
    return true;
}

bool cVisibleObject::DrawForeground(CDC*) {
    return true;
}

bool cVisibleObject::DrawBitmapLayer(Bitmap* bitmap) {
    return bitmap ? DrawOnBitmap(bitmap) : false;
}

// Draw's result is ignored: the foreground is drawn even when it returns false.
bool cVisibleObject::DrawDCLayer(CDC* memDC) {
    if (!memDC) return false;
    Draw(memDC);
    return DrawForeground(memDC);
}

int cVisibleObject::OnLButtonDown(UINT, int, int) {
    return 0;
}
int cVisibleObject::OnLButtonUp(UINT, int, int) {
    return 0;
}
int cVisibleObject::OnLButtonDblClk(UINT, int, int) {
    return 0;
}
int cVisibleObject::OnRButtonDown(UINT, int, int) {
    return 0;
}
int cVisibleObject::OnRButtonUp(UINT, int, int) {
    return 0;
}
int cVisibleObject::OnMouseMove(UINT, int, int) {
    return 0;
}
int cVisibleObject::OnMouseLeave() {
    return 0;
}
int cVisibleObject::OnMouseWheel(UINT, short, int, int) {
    return 0;
}
int cVisibleObject::OnKeyDown(UINT, UINT, UINT) {
    return 0;
}

SIZE* cVisibleObject::CalcSize(SIZE* out, int cx, int cy, int) {
    if (out) *out = SIZE{cx, cy};
    return out;
}
