// Window records: creation and destruction, visibility, geometry, styles, text and the default window
// procedure.
#include "ui/dialog.h"
#include "ui/qtext_internal.h"
#include "ui/wnd_internal.h"

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace vaz_wnd {

S_UiState& Ui() {
    // Built on first use, so it is ready even for a caller that runs during static initialisation.
    static S_UiState ui;
    return ui;
}

DWORD TickCount() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set. Cut to 32 bits, the count wraps
    // after about 49.7 days, so compare two values by unsigned subtraction.
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A handle is a key in the map, not a pointer, so one whose window is gone gives null. Code that
// sends a message keeps the HWND and calls this again afterwards, because a handler may have
// deleted the record.
S_WndRec* Find(HWND h) {
    if (!h) return nullptr;
    auto& ws = Ui().windows;
    auto it = ws.find(reinterpret_cast<std::uintptr_t>(h));
    return it == ws.end() ? nullptr : it->second;
}

// Climbs from w to its top-level window and stops there. A top-level window's parent field holds
// its owner, so a dialog owned by a frame is not in the frame's subtree. The root itself counts as
// inside.
bool IsInSubtree(const S_WndRec* w, const S_WndRec* root) {
    for (; w; w = w->child ? w->parent : nullptr)
        if (w == root) return true;
    return false;
}

// A child is visible only if it and all its ancestors up to the top-level window have WS_VISIBLE.
// The owner of a top-level window has no say.
bool IsVisible(const S_WndRec* w) {
    for (; w; w = w->child ? w->parent : nullptr)
        if (!(w->style & WS_VISIBLE)) return false;
    return true;
}

// Takes disabled ancestors into account, unlike the global IsWindowEnabled, which reads only the
// window's own bit.
bool IsEnabled(const S_WndRec* w) {
    for (; w; w = w->child ? w->parent : nullptr)
        if (w->style & WS_DISABLED) return false;
    return true;
}

// A child's rect is relative to its parent, a top-level rect to the screen, so the offsets add up:
// a frame at (100,50) with a child at (10,20) gives (110,70).
POINT ClientOrigin(const S_WndRec* w) {
    POINT p{w->rect.left, w->rect.top};
    if (w->child && w->parent) {
        POINT o = ClientOrigin(w->parent);
        p.x += o.x;
        p.y += o.y;
    }
    return p;
}

QRect ToQRect(const RECT& r) {
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

RECT ToRect(const QRect& r) {
    // A RECT's right and bottom lie one past the last pixel, while QRect::right() is the last
    // pixel itself. For left 10 and width 5 that would be 14 instead of 15.
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

LPARAM PackPoint(int x, int y) {
    // Each coordinate is cut to 16 bits, so -1 travels as 0xFFFF and the receiver has to read it
    // back as a signed short.
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

// ---------------------------------------------------------------------------------------------------------
// Default window procedure

LRESULT DefProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    S_WndRec* w = Find(h);
    if (!w) return 0;
    switch (message) {
    case WM_NCCREATE:
        // CreateEx takes zero from WM_NCCREATE as a refusal, so the default 0 at the end would
        // stop every window that leaves this message to DefProc.
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_CLOSE:
        // The record may be deleted by this call, so w must not be used after it.
        DestroyWindow(h);
        return 0;
    case WM_SETCURSOR:
        // The question climbs to the top-level window first, and an ancestor that answers nonzero
        // overrides the child's cursor. The records are looked up again below, since those
        // handlers may have destroyed a window.
        if (w->child && w->parent && SendMessage(w->parent->hwnd, WM_SETCURSOR, wParam, lParam)) return TRUE;
        // The cursor of the window under the pointer (wParam), whoever's procedure runs this.
        if (S_WndRec* a =
                Find(reinterpret_cast<HWND>(wParam)) ? Find(reinterpret_cast<HWND>(wParam)) : Find(h);
            a && LOWORD(lParam) == HTCLIENT && a->cursor) {
            SetCursor(a->cursor);
            return TRUE;
        }
        return FALSE;
    case WM_MOUSEWHEEL:
        // The wheel climbs through the parents until a procedure handles it, and ends at the
        // top-level window without going on to its owner.
        if (w->child && w->parent) return SendMessage(w->parent->hwnd, message, wParam, lParam);
        return 0;
    case WM_SETTEXT:
        // Null text is stored as empty. A child's text lives only in its record, as just a
        // top-level widget has a title to set.
        w->text = lParam ? reinterpret_cast<LPCTSTR>(lParam) : L"";
        if (!w->child && w->widget) w->widget->setWindowTitle(QtText(w->text));
        return TRUE;
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<LPTSTR>(lParam);
        // wParam is the buffer size with the terminator, so 0 must be caught before the
        // subtraction wraps. For "Toolbar" and a size of 5, four characters and the zero are
        // written and 4 is returned.
        if (!buf || wParam == 0) return 0;
        std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
        std::copy_n(w->text.data(), n, buf);
        buf[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Creation, destruction, visibility, geometry

namespace {

// A hidden or destroyed active window hands the activation to its owner, as the system does (a window
// manager may not, and Qt leaves no window active). A modal dialog that ends gives it back itself, to the
// window its focus goes back to.
void HideWidget(S_WndRec* w) {
    // Read before the widget is hidden, because a hidden widget is no longer the active window.
    const bool active = !w->child && w->widget->isVisible() && w->widget->isActiveWindow() &&
                        !(w->owner && w->owner == CDialog::GetModalDialog());
    w->widget->setVisible(false);
    // The parent of an active top-level window is its owner. Its window() is taken because only a
    // top-level widget can be activated, and an owner being destroyed is passed over.
    QWidget* owner = active && w->parent && !w->parent->destroying ? w->parent->widget->window() : nullptr;
    if (owner && owner->isVisible()) owner->activateWindow();
}

} // namespace

// Returns whether the window's own WS_VISIBLE bit was set before the call, whatever its ancestors
// are.
BOOL ShowRec(S_WndRec* w, int nCmdShow) {
    HWND h = w->hwnd;
    bool was = w->style & WS_VISIBLE;
    bool show = nCmdShow != SW_HIDE;
    if (show == was) return was;
    // Sent while the style still holds the old state. The handler may destroy the window, hence
    // the new lookup.
    SendMessage(h, WM_SHOWWINDOW, show, 0);
    if (!(w = Find(h)) || w->destroying) return was;
    if (show) {
        w->style |= WS_VISIBLE;
        w->shown = true;
        w->widget->setVisible(true);
        InvalidateTree(w);
    } else {
        w->style &= ~WS_VISIBLE;
        FocusAwayFrom(w);
        // Moving the focus can run handlers too, so the record is looked up once more before its
        // widget is used.
        if (!(w = Find(h)) || w->destroying) return was;
        HideWidget(w);
        // The pointer may have been over this window or one inside it, and a hidden window must
        // not stay the hovered one.
        if (S_WndRec* hv = Find(Ui().hover); hv && IsInSubtree(hv, w)) SetHover(nullptr);
        // The parent repaints the area the child covered. The child's rect is already in the
        // parent's coordinates, so it is passed unchanged.
        if (w->child && w->parent && IsVisible(w->parent)) InvalidateRec(w->parent, &w->rect, true);
    }
    return was;
}

void MoveRec(S_WndRec* w, int x, int y, int cx, int cy, BOOL bRepaint) {
    HWND h = w->hwnd;
    // Negative sizes become 0, so the stored rect never has its right edge left of its left one.
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    CRect old = w->rect;
    CRect r(x, y, x + cx, y + cy);
    bool sized = r.Size() != old.Size();
    // Record, widget and backing are brought up to date before the messages go out, so a handler
    // that asks for the geometry gets the new one. Both messages are sent even when nothing
    // changed.
    w->rect = r;
    w->widget->setGeometry(x, y, cx, cy);
    if (sized) ResizeBacking(w, cx, cy);
    SendMessage(h, WM_MOVE, 0, PackPoint(x, y));
    SendMessage(h, WM_SIZE, SIZE_RESTORED, PackPoint(cx, cy));
    // The handlers may have destroyed the window. Without bRepaint, w is not used again, so it
    // needs no lookup.
    if (!bRepaint || !(w = Find(h))) return;
    if (sized) InvalidateRec(w, nullptr, true);
    // Only the place the child left is the parent's to repaint, and only if the rect really
    // changed.
    if (w->child && w->parent && (w->style & WS_VISIBLE) && old != r) InvalidateRec(w->parent, &old, true);
}

BOOL DestroyRec(S_WndRec* w) {
    // A handler that destroys the same window again during its destruction gets FALSE, so the
    // steps below run once for each record.
    if (w->destroying) return FALSE;
    w->destroying = true;
    HWND h = w->hwnd;
    // A copy, because each DestroyRec erases its record from this window's list and would upset a
    // loop over the original.
    auto owned = w->owned;
    for (S_WndRec* o : owned) DestroyRec(o);
    if (w->widget) HideWidget(w);
    // While the parent itself is being destroyed its children ask for no repaint, which would be
    // wasted.
    if (w->child && w->parent && !w->parent->destroying && (w->style & WS_VISIBLE) && IsVisible(w->parent))
        InvalidateRec(w->parent, &w->rect, true);
    ReleaseSubtreeState(w);
    // WM_DESTROY goes out while the children still exist, WM_NCDESTROY once they are gone. For a
    // parent P with child C the order is P destroy, C destroy, C ncdestroy, P ncdestroy.
    SendMessage(h, WM_DESTROY, 0, 0);
    auto children = w->children;
    for (S_WndRec* c : children) DestroyRec(c);
    SendMessage(h, WM_NCDESTROY, 0, 0);

    // Done after the last message, so that a timer started by one of those handlers is deleted as
    // well.
    DeleteTimers(w->timers);
    RemoveQueued(h, false, 0);
    if (S_WndRec* p = w->parent) {
        // The same choice of list as in CreateEx: children for a child window, owned for a
        // top-level one.
        auto& list = w->child ? p->children : p->owned;
        list.erase(std::remove(list.begin(), list.end(), w), list.end());
    }
    Ui().windows.erase(reinterpret_cast<std::uintptr_t>(h));
    if (w->widget) {
        // This code may be running inside one of the widget's own events, so deletion waits for
        // the event loop. Until then the widget no longer carries the handle.
        w->widget->m_hwnd = nullptr;
        w->widget->deleteLater();
    }
    // Kept aside because the record is deleted before its owner is told. PostNcDestroy comes last,
    // as an override may delete the object, and nothing here touches the owner afterwards.
    CWnd* owner = w->owner;
    delete w;
    if (owner) {
        owner->m_hWnd = nullptr;
        S_WndAccess::PostNcDestroy(owner);
    }
    return TRUE;
}

} // namespace vaz_wnd

using namespace vaz_wnd;

// ---------------------------------------------------------------------------------------------------------
// CWnd

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

CWnd::~CWnd() {
    // The derived parts of the object are already gone, so virtual calls made during this
    // destruction end in CWnd's own versions. A class that must react to its window's end destroys
    // the window earlier.
    if (S_WndRec* w = Find(m_hWnd); w && w->owner == this) DestroyRec(w);
    m_hWnd = nullptr;
}

// Null for an unknown handle and also for a window without a CWnd; no temporary object is made.
CWnd* CWnd::FromHandle(HWND hWnd) {
    S_WndRec* w = Find(hWnd);
    return w ? w->owner : nullptr;
}

BOOL CWnd::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID, void*) {
    if (!pParentWnd || !pParentWnd->m_hWnd) return FALSE;
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID, LPVOID lpParam) {
    // Turns edges into position and size, and passes the id in the menu argument, where the other
    // overload reads it for child windows.
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x,
                    int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
    // An object holds one window at a time. Widgets need a QApplication, so a plain
    // QCoreApplication is refused too.
    if (m_hWnd || !qobject_cast<QApplication*>(QCoreApplication::instance())) return FALSE;
    WatchQtFocus();
    // The fields follow CREATESTRUCT's own order, with height before width and y before x.
    CREATESTRUCT cs{lpParam,
                    nullptr,
                    nIDorHMenu,
                    hWndParent,
                    nHeight,
                    nWidth,
                    y,
                    x,
                    static_cast<LONG>(dwStyle),
                    lpszWindowName,
                    lpszClassName,
                    dwExStyle};
    // An override may change any field, so from here on the values come from cs and not from the
    // parameters.
    if (!PreCreateWindow(cs)) return FALSE;
    DWORD style = static_cast<DWORD>(cs.style);
    bool child = style & WS_CHILD;
    S_WndRec* parent = Find(cs.hwndParent);
    // A parent handle without a record is refused, and so is a child without a parent. A top-level
    // window may have no owner.
    if ((cs.hwndParent && !parent) || (child && !parent)) return FALSE;

    auto& ui = Ui();
    auto* w = new S_WndRec;
    HWND h = reinterpret_cast<HWND>(ui.nextHandle);
    ui.nextHandle += 4;
    int cx = std::max(cs.cx, 0), cy = std::max(cs.cy, 0);
    w->hwnd = h;
    w->owner = this;
    w->parent = parent;
    w->child = child;
    // Every window starts hidden. With the bit already set, ShowRec at the end would see no change
    // and return without showing anything.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = cs.dwExStyle;
    // For a top-level window hMenu is not an id, so its id stays 0.
    w->id = child ? static_cast<int>(reinterpret_cast<std::intptr_t>(cs.hMenu)) : 0;
    w->text = cs.lpszName ? cs.lpszName : L"";
    w->rect = CRect(cs.x, cs.y, cs.x + cx, cs.y + cy);
    w->cursor = LoadCursor(nullptr, IDC_ARROW);
    ResizeBacking(w, cx, cy);
    // An owned top-level window is transient for its owner, so that a window manager keeps it above.
    const Qt::WindowFlags kind =
        child ? Qt::Widget : (parent ? Qt::Dialog : Qt::Window) | Qt::FramelessWindowHint;
    w->widget = new WndWidget(h, parent ? parent->widget : nullptr, kind);
    w->widget->setGeometry(cs.x, cs.y, cx, cy);
    if (!child) w->widget->setWindowTitle(QtText(w->text));
    w->widget->setVisible(false);
    // The record, its place in the parent's list and m_hWnd must be in place before the first
    // message. Otherwise Find would fail in the handlers, and DefProc would answer WM_NCCREATE
    // with 0, a refusal.
    ui.windows[reinterpret_cast<std::uintptr_t>(h)] = w;
    if (parent) (child ? parent->children : parent->owned).push_back(w);
    m_hWnd = h;

    if (!::SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        ::SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        // The refusing handler may have destroyed the window already. DestroyRec ends in
        // PostNcDestroy, which may delete this object, so no member is used after it.
        if (S_WndRec* a = Find(h)) DestroyRec(a);
        return FALSE;
    }
    // WM_CREATE may succeed although its handler destroyed the window.
    if (!Find(h)) return FALSE;
    ::SendMessage(h, WM_SIZE, SIZE_RESTORED, PackPoint(cx, cy));
    ::SendMessage(h, WM_MOVE, 0, PackPoint(cs.x, cs.y));
    // Tests the requested style, since the record's own style was stored without WS_VISIBLE.
    if (S_WndRec* a = Find(h); a && (style & WS_VISIBLE)) ShowRec(a, SW_SHOW);
    return Find(h) != nullptr;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) {
    return TRUE;
}

// Called when the record is gone and m_hWnd is null, so an override may delete the object but can
// no longer reach the window.
void CWnd::PostNcDestroy() {}

BOOL CWnd::DestroyWindow() {
    S_WndRec* w = Find(m_hWnd);
    return w ? DestroyRec(w) : FALSE;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    S_WndRec* w = Find(hWnd);
    if (!w || m_hWnd || w->destroying) return FALSE;
    // Only the owner changes; record, widget and handle stay. The former object loses its handle,
    // so its destructor leaves the window alone.
    if (w->owner) w->owner->m_hWnd = nullptr;
    w->owner = this;
    m_hWnd = hWnd;
    return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    CWnd* item = pParent ? pParent->GetDlgItem(static_cast<int>(nID)) : nullptr;
    return item ? SubclassWindow(item->m_hWnd) : FALSE;
}

CWnd* CWnd::GetParent() const {
    return FromHandle(::GetParent(m_hWnd));
}

CWnd* CWnd::GetDlgItem(int nID) const {
    return FromHandle(::GetDlgItem(m_hWnd, nID));
}

int CWnd::GetDlgCtrlID() const {
    return ::GetDlgCtrlID(m_hWnd);
}

DWORD CWnd::GetStyle() const {
    S_WndRec* w = Find(m_hWnd);
    return w ? w->style : 0;
}

DWORD CWnd::GetExStyle() const {
    S_WndRec* w = Find(m_hWnd);
    return w ? w->exStyle : 0;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT) {
    S_WndRec* w = Find(m_hWnd);
    if (!w) return FALSE;
    // Visibility, enabling and the kind of window change only through their own functions.
    const DWORD fixed = WS_VISIBLE | WS_DISABLED | WS_CHILD | WS_POPUP;
    // Bits are removed first and then added, so a bit named in both ends up set. The fixed bits
    // are masked out of both: removing WS_VISIBLE | WS_BORDER drops only the border.
    DWORD style = (w->style & ~(dwRemove & ~fixed)) | (dwAdd & ~fixed);
    if (style == w->style) return FALSE;
    w->style = style;
    return TRUE;
}

BOOL CWnd::IsChild(const CWnd* pWnd) const {
    S_WndRec* self = Find(m_hWnd);
    S_WndRec* w = pWnd ? Find(pWnd->m_hWnd) : nullptr;
    // A window is not its own child. Deeper descendants count, owned windows do not.
    return self && w && w != self && IsInSubtree(w, self);
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}

void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
    if (lpRect)
        ::MoveWindow(m_hWnd, lpRect->left, lpRect->top, lpRect->right - lpRect->left,
                     lpRect->bottom - lpRect->top, bRepaint);
}

void CWnd::GetClientRect(LPRECT lpRect) const {
    ::GetClientRect(m_hWnd, lpRect);
}

void CWnd::GetWindowRect(LPRECT lpRect) const {
    ::GetWindowRect(m_hWnd, lpRect);
}

void CWnd::ScreenToClient(LPPOINT lpPoint) const {
    ::ScreenToClient(m_hWnd, lpPoint);
}

void CWnd::ScreenToClient(LPRECT lpRect) const {
    // A RECT is laid out as two points, left-top and right-bottom, so both corners are moved in
    // one call.
    if (lpRect) ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CWnd::ClientToScreen(LPPOINT lpPoint) const {
    ::ClientToScreen(m_hWnd, lpPoint);
}

void CWnd::ClientToScreen(LPRECT lpRect) const {
    if (lpRect) ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(lpRect), 2);
}

void CWnd::MapWindowPoints(CWnd* pwndTo, LPPOINT lpPoint, UINT nCount) const {
    ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, lpPoint, nCount);
}

void CWnd::MapWindowPoints(CWnd* pwndTo, LPRECT lpRect) const {
    if (lpRect)
        ::MapWindowPoints(m_hWnd, pwndTo ? pwndTo->m_hWnd : nullptr, reinterpret_cast<LPPOINT>(lpRect), 2);
}

BOOL CWnd::ShowWindow(int nCmdShow) {
    return ::ShowWindow(m_hWnd, nCmdShow);
}

BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
    return ::EnableWindow(m_hWnd, bEnable);
}

BOOL CWnd::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_hWnd);
}

void CWnd::SetWindowText(LPCTSTR lpszString) {
    ::SendMessage(m_hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpszString));
}

int CWnd::GetWindowText(LPTSTR lpszStringBuf, int nMaxCount) const {
    // A negative count would turn into a huge WPARAM and pass for an enormous buffer.
    if (nMaxCount <= 0) return 0;
    return static_cast<int>(::SendMessage(m_hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                                          reinterpret_cast<LPARAM>(lpszStringBuf)));
}

int CWnd::GetWindowTextLength() const {
    return static_cast<int>(::SendMessage(m_hWnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL IsWindow(HWND hWnd) {
    return Find(hWnd) != nullptr;
}

BOOL IsWindowVisible(HWND hWnd) {
    S_WndRec* w = Find(hWnd);
    return w && IsVisible(w);
}

HWND GetParent(HWND hWnd) {
    S_WndRec* w = Find(hWnd);
    // For a top-level window this is its owner, as both are kept in the same field.
    return w && w->parent ? w->parent->hwnd : nullptr;
}

HWND GetDlgItem(HWND hDlg, int nID) {
    S_WndRec* w = Find(hDlg);
    if (!w) return nullptr;
    // Looks at direct children only, oldest first, so of two with the same id the one created
    // first is found.
    for (S_WndRec* c : w->children)
        if (c->id == nID) return c->hwnd;
    return nullptr;
}

int GetDlgCtrlID(HWND hWnd) {
    S_WndRec* w = Find(hWnd);
    return w ? w->id : 0;
}

BOOL DestroyWindow(HWND hWnd) {
    S_WndRec* w = Find(hWnd);
    return w ? DestroyRec(w) : FALSE;
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    S_WndRec* w = Find(hWnd);
    return w && !w->destroying ? ShowRec(w, nCmdShow) : FALSE;
}

BOOL MoveWindow(HWND hWnd, int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    S_WndRec* w = Find(hWnd);
    if (!w || w->destroying) return FALSE;
    MoveRec(w, x, y, nWidth, nHeight, bRepaint);
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
    S_WndRec* w = Find(hWnd);
    if (!w || !lpRect) return FALSE;
    *lpRect = RECT{0, 0, w->rect.Width(), w->rect.Height()};
    return TRUE;
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
    S_WndRec* w = Find(hWnd);
    if (!w || !lpRect) return FALSE;
    // The same origin as in ScreenToClient: windows have no separate frame area, so window and
    // client rectangle differ only in their coordinates.
    POINT o = ClientOrigin(w);
    *lpRect = RECT{o.x, o.y, o.x + w->rect.Width(), o.y + w->rect.Height()};
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
    S_WndRec* w = Find(hWnd);
    if (!w || !lpPoint) return FALSE;
    POINT o = ClientOrigin(w);
    lpPoint->x -= o.x;
    lpPoint->y -= o.y;
    return TRUE;
}

BOOL ClientToScreen(HWND hWnd, LPPOINT lpPoint) {
    S_WndRec* w = Find(hWnd);
    if (!w || !lpPoint) return FALSE;
    POINT o = ClientOrigin(w);
    lpPoint->x += o.x;
    lpPoint->y += o.y;
    return TRUE;
}

int MapWindowPoints(HWND hWndFrom, HWND hWndTo, LPPOINT lpPoints, UINT cPoints) {
    S_WndRec* from = Find(hWndFrom);
    S_WndRec* to = Find(hWndTo);
    // A null handle stands for the screen with origin (0,0), while a handle that is given but
    // unknown fails with 0. Windows with the same origin also return 0.
    if ((hWndFrom && !from) || (hWndTo && !to)) return 0;
    POINT a = from ? ClientOrigin(from) : POINT{0, 0};
    POINT b = to ? ClientOrigin(to) : POINT{0, 0};
    // From a window at (100,50) to the screen the shift is (100,50), so (5,5) becomes (105,55).
    // The shift is returned with dx in the low word and dy in the high word, even when no points
    // are given.
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; lpPoints && i < cPoints; ++i) {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

HWND WindowFromPoint(POINT pt) {
    auto& ws = Ui().windows;
    // Handles grow with each creation, so the map read backwards tries the newest top-level window
    // first. One that the point misses passes the search on to the next older.
    for (auto it = ws.rbegin(); it != ws.rend(); ++it)
        if (!it->second->child && !it->second->destroying)
            if (HWND h = HitTest(it->second, pt)) return h;
    return nullptr;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    S_WndRec* w = Find(hWnd);
    if (!w) return FALSE;
    bool wasDisabled = w->style & WS_DISABLED;
    // Already in the wanted state, so no WM_ENABLE is sent. As in ShowRec, the result describes
    // the state before the call, here TRUE for disabled.
    if (wasDisabled == !bEnable) return wasDisabled;
    if (bEnable) {
        w->style &= ~WS_DISABLED;
    } else {
        w->style |= WS_DISABLED;
        FocusAwayFrom(w);
        // Handlers run by the focus change may have destroyed the window.
        if (!(w = Find(hWnd))) return wasDisabled;
    }
    // A disabled control greys; a disabled top-level window looks as it did and only takes no input, nor
    // does anything in it.
    if (w->child)
        w->widget->setEnabled(bEnable);
    else
        WatchDisabledInput();
    SendMessage(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd) {
    S_WndRec* w = Find(hWnd);
    // A child of a disabled parent still reports TRUE unless it is disabled itself.
    return w && !(w->style & WS_DISABLED);
}
