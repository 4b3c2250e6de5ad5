/*
 * Hosts one visible object inside a window: it gives the object its area, passes mouse and
 * keyboard input on to it and draws a frame around it. The link runs both ways, so the viewer
 * clears the object's viewer pointer before it lets go of the object, whether through replacement,
 * window destruction or its own destructor; it never deletes the object. Areas are in the parent's
 * client coordinates, while mouse points are passed relative to the inside of the border.
 */
#include "objectviewer.h"

#include "visibleobject.h"

namespace {
// These values index m_Pens, so the constructor and DrawFrame have to use the same names.
enum { kHighlight, kLight, kShadow, kDarkShadow };
constexpr int kFrameBorder = 4;
} // namespace

BEGIN_MESSAGE_MAP(cObjectViewer, CWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_DESTROY()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
ON_WM_MOUSEWHEEL()
ON_WM_KEYDOWN()
ON_WM_GETDLGCODE()
ON_WM_NCCALCSIZE()
END_MESSAGE_MAP()

cObjectViewer::cObjectViewer()
    : m_pObject(nullptr), m_nBorder(kFrameBorder), m_b3DFrame(false), m_bTracking(false) {
    m_Pens[kHighlight].CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNHIGHLIGHT));
    m_Pens[kLight].CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_3DLIGHT));
    m_Pens[kShadow].CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_BTNSHADOW));
    m_Pens[kDarkShadow].CreatePen(PS_SOLID, 1, ::GetSysColor(COLOR_3DDKSHADOW));
}

cObjectViewer::~cObjectViewer() {
    if (m_pObject) m_pObject->SetViewer(nullptr);
    m_pObject = nullptr;
    // The window is destroyed here, while this class's handlers still exist. OnDestroy then finds
    // no object, as the link has already been cut.
    if (m_hWnd) DestroyWindow();
}

BOOL cObjectViewer::Create(LPCTSTR, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                           cVisibleObject* object) {
    BOOL created = CWnd::Create(nullptr, L"", style, rect, parent, id);
    if (created && object) SetObject(object);
    return created;
}

void cObjectViewer::SetBorder(bool frame) {
    if (frame) {
        m_b3DFrame = true;
        m_nBorder = kFrameBorder;
    } else {
        // m_b3DFrame may stay true here: DrawFrame draws nothing while the border is below 2.
        m_nBorder = 0;
    }
}

bool cObjectViewer::GetInnerRect(RECT* out) const {
    if (!m_hWnd) return false;
    CRect r;
    GetWindowRect(&r);
    // GetWindowRect gives screen coordinates; without a parent the result stays in them.
    if (CWnd* parent = GetParent()) parent->ScreenToClient(&r);
    r.DeflateRect(m_nBorder, m_nBorder);
    *out = r;
    return true;
}

void cObjectViewer::SetObject(cVisibleObject* object) {
    // Detaching comes first, so that setting the same object again still ends with its viewer
    // pointer on this window.
    if (m_pObject) m_pObject->SetViewer(nullptr);
    m_pObject = object;
    if (object) {
        object->SetViewer(this);
        RECT inner;
        if (GetInnerRect(&inner)) {
            SIZE size{0, 0};
            object->CalcSize(&size, inner.right - inner.left, inner.bottom - inner.top, WMSZ_RIGHT);
            // The object sits at the bottom left of the inner rectangle. With an inner rectangle
            // of (4, 4, 204, 104) and a size of 200 x 80, the area runs from y = 24 to 104.
            RECT area{inner.left, inner.bottom - size.cy, inner.left + size.cx, inner.bottom};
            object->SetArea(&area);
        } else {
            RECT none{0, 0, 0, 0};
            object->SetArea(&none);
        }
    }
    if (m_hWnd) Invalidate(TRUE);
}

void cObjectViewer::MoveWindow(int x, int y, int cx, int cy, BOOL repaint) {
    // Moving the window runs OnSize and OnMove before this call returns, and they give the object
    // the full inner rectangle. The area computed below, aligned to the top left, has to come
    // afterwards to replace it.
    CWnd::MoveWindow(x, y, cx, cy, repaint);
    RECT inner;
    if (m_pObject && GetInnerRect(&inner)) {
        SIZE size{0, 0};
        m_pObject->CalcSize(&size, inner.right - inner.left, inner.bottom - inner.top, WMSZ_BOTTOM);
        RECT area{inner.left, inner.top, inner.left + size.cx, inner.top + size.cy};
        m_pObject->SetArea(&area);
    }
}

void cObjectViewer::MoveWindow(const RECT* rect, BOOL repaint) {
    if (rect) MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

BOOL cObjectViewer::PreTranslateMessage(MSG* pMsg) {
    if (pMsg && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_DELETE && m_pObject)
        m_pObject->OnKeyDown(VK_DELETE, 0, 0);
    return CWnd::PreTranslateMessage(pMsg);
}

void cObjectViewer::OnPaint() {
    // This DC is needed even though the object is passed none: its constructor validates the
    // update region, without which WM_PAINT would keep arriving.
    CPaintDC dc(this);
    if (m_pObject) m_pObject->Paint(nullptr);
    DrawFrame(dc);
}

// A sunken edge around the object's area: the ring one pixel outside it dark at top and left, light at
// bottom and right; the ring two pixels outside shadow at top and left, highlight at bottom and right. One
// connected path, each leg excluding its end point. The outer rings are left alone.
void cObjectViewer::DrawFrame(CDC& dc) {
    CRect client;
    GetClientRect(&client);
    const int b = m_nBorder, R = client.right, B = client.bottom;
    // Clipping out the inside keeps the frame from touching what the object has just painted.
    dc.ExcludeClipRect(b, b, R - b, B - b);
    if (!m_b3DFrame || b < 2) return;

    CPen* previous = dc.SelectObject(&m_Pens[kDarkShadow]);
    // For a 100 x 50 client area and a border of 4, the dark path runs (96, 3), (3, 3), (3, 46),
    // and the light one continues to (96, 46) and (96, 2). That last point is left out by LineTo
    // and becomes the first pixel of the shadow path, so the order of the legs decides the corner
    // colours.
    dc.MoveTo(R - b, b - 1);
    dc.LineTo(b - 1, b - 1);
    dc.LineTo(b - 1, B - b);
    dc.SelectObject(&m_Pens[kLight]);
    dc.LineTo(R - b, B - b);
    dc.LineTo(R - b, b - 2);
    dc.SelectObject(&m_Pens[kShadow]);
    dc.LineTo(b - 2, b - 2);
    dc.LineTo(b - 2, B - b + 1);
    dc.SelectObject(&m_Pens[kHighlight]);
    dc.LineTo(R - b + 1, B - b + 1);
    dc.LineTo(R - b + 1, b - 3);
    // Restoring the old pen leaves none of the member pens selected in a DC that is about to go
    // away.
    dc.SelectObject(previous);
}

BOOL cObjectViewer::OnEraseBkgnd(CDC*) {
    // Reporting the background as erased stops Windows from filling it before each paint, which
    // would flicker.
    return TRUE;
}

void cObjectViewer::OnSize(UINT nType, int cx, int cy) {
    CWnd::OnSize(nType, cx, cy);
    CWnd* parent = GetParent();
    RECT inner;
    if (!m_pObject || !parent || !GetInnerRect(&inner)) return;
    // The area is set before the object's OnSize, so that handler already sees the new one; in
    // OnMove the object's handler runs while the old area still holds.
    m_pObject->SetArea(&inner);
    m_pObject->OnSize(nType, cx, cy);
    parent->Invalidate(TRUE);
}

void cObjectViewer::OnMove(int x, int y) {
    CWnd::OnMove(x, y);
    CWnd* parent = GetParent();
    RECT inner;
    if (!m_pObject || !parent || !GetInnerRect(&inner)) return;
    m_pObject->OnMove(x, y);
    m_pObject->SetArea(&inner);
    parent->Invalidate(TRUE);
}

void cObjectViewer::OnDestroy() {
    if (m_pObject) m_pObject->SetViewer(nullptr);
    m_pObject = nullptr;
    CWnd::OnDestroy();
}

void cObjectViewer::ForwardMouse(int (cVisibleObject::*handler)(UINT, int, int), UINT nFlags, CPoint point) {
    // With a border of 4, client point (10, 10) reaches the object as (6, 6). Points on the frame
    // itself at the top or left come out negative.
    if (m_pObject) (m_pObject->*handler)(nFlags, point.x - m_nBorder, point.y - m_nBorder);
}

void cObjectViewer::OnLButtonDown(UINT nFlags, CPoint point) {
    ForwardMouse(&cVisibleObject::OnLButtonDown, nFlags, point);
    CWnd::OnLButtonDown(nFlags, point);
}

void cObjectViewer::OnLButtonUp(UINT nFlags, CPoint point) {
    ForwardMouse(&cVisibleObject::OnLButtonUp, nFlags, point);
    CWnd::OnLButtonUp(nFlags, point);
}

void cObjectViewer::OnLButtonDblClk(UINT nFlags, CPoint point) {
    ForwardMouse(&cVisibleObject::OnLButtonDblClk, nFlags, point);
    CWnd::OnLButtonDblClk(nFlags, point);
}

void cObjectViewer::OnRButtonDown(UINT nFlags, CPoint point) {
    ForwardMouse(&cVisibleObject::OnRButtonDown, nFlags, point);
    CWnd::OnRButtonDown(nFlags, point);
}

void cObjectViewer::OnRButtonUp(UINT nFlags, CPoint point) {
    ForwardMouse(&cVisibleObject::OnRButtonUp, nFlags, point);
    CWnd::OnRButtonUp(nFlags, point);
}

void cObjectViewer::OnMouseMove(UINT nFlags, CPoint point) {
    ForwardMouse(&cVisibleObject::OnMouseMove, nFlags, point);
    if (!m_bTracking && m_hWnd) {
        // A leave request is used up by one WM_MOUSELEAVE. The flag saves asking again at every
        // move, and OnMouseLeave clears it so that the next entry makes a new request.
        TRACKMOUSEEVENT tme{sizeof(TRACKMOUSEEVENT), TME_LEAVE, m_hWnd, 0};
        if (::TrackMouseEvent(&tme)) m_bTracking = true;
    }
    CWnd::OnMouseMove(nFlags, point);
}

void cObjectViewer::OnMouseLeave() {
    m_bTracking = false;
    if (m_pObject) m_pObject->OnMouseLeave();
}

BOOL cObjectViewer::OnMouseWheel(UINT nFlags, short zDelta, CPoint pt) {
    if (m_pObject) m_pObject->OnMouseWheel(nFlags, zDelta, pt.x - m_nBorder, pt.y - m_nBorder);
    return TRUE;
}

void cObjectViewer::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (m_pObject) m_pObject->OnKeyDown(nChar, nRepCnt, nFlags);
    CWnd::OnKeyDown(nChar, nRepCnt, nFlags);
}

UINT cObjectViewer::OnGetDlgCode() {
    // Inside a dialog, this keeps arrows, Tab, Enter and Escape from being taken for navigation,
    // so they arrive in OnKeyDown.
    return DLGC_WANTARROWS | DLGC_WANTALLKEYS | DLGC_WANTCHARS;
}
