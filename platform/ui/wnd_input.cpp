// Mouse and keyboard state: the window under the pointer, mouse-leave tracking, capture, focus and key state.
#include "ui/keystate.h"
#include "ui/wnd_internal.h"

#include <QGuiApplication>
#include <QWidget>

namespace vaz_wnd {

// ---------------------------------------------------------------------------------------------------------
// Mouse state

void SetHover(HWND h) {
    auto& ui = Ui();
    if (ui.hover == h) return;
    HWND old = ui.hover;
    ui.hover = h;
    if (S_WndRec* o = Find(old); o && o->trackLeave) {
        o->trackLeave = false;
        PostMessage(old, WM_MOUSELEAVE, 0, 0);
    }
}

// The deepest visible window at a screen point inside `w`, else NULL.
HWND HitTest(const S_WndRec* w, POINT pt) {
    if (!(w->style & WS_VISIBLE)) return nullptr;
    POINT o = ClientOrigin(w);
    if (pt.x < o.x || pt.y < o.y || pt.x >= o.x + w->rect.Width() || pt.y >= o.y + w->rect.Height())
        return nullptr;
    for (auto it = w->children.rbegin(); it != w->children.rend(); ++it)
        if (HWND h = HitTest(*it, pt)) return h;
    return w->hwnd;
}

const S_WndRec* TopLevelOf(const S_WndRec* w) {
    while (w->child && w->parent) w = w->parent;
    return w;
}

void ReleaseSubtreeState(S_WndRec* w) {
    auto& ui = Ui();
    if (S_WndRec* c = Find(ui.capture); c && IsInSubtree(c, w)) {
        ui.capture = nullptr;
        if (c->widget && QWidget::mouseGrabber() == c->widget) c->widget->releaseMouse();
    }
    if (S_WndRec* h = Find(ui.hover); h && IsInSubtree(h, w)) ui.hover = nullptr;
    if (S_WndRec* f = Find(ui.focus); f && IsInSubtree(f, w)) {
        ui.focus = nullptr;
        SendMessage(f->hwnd, WM_KILLFOCUS, 0, 0);
    }
}

} // namespace vaz_wnd

using namespace vaz_wnd;

CWnd* CWnd::SetCapture() {
    return FromHandle(::SetCapture(m_hWnd));
}

CWnd* CWnd::GetCapture() {
    return FromHandle(::GetCapture());
}

CWnd* CWnd::SetFocus() {
    return FromHandle(::SetFocus(m_hWnd));
}

CWnd* CWnd::GetFocus() {
    return FromHandle(::GetFocus());
}

BOOL TrackMouseEvent(LPTRACKMOUSEEVENT tme) {
    if (!tme || tme->cbSize < sizeof(TRACKMOUSEEVENT)) return FALSE;
    auto& ui = Ui();
    if (tme->dwFlags & TME_QUERY) {
        S_WndRec* h = Find(ui.hover);
        bool tracking = h && h->trackLeave;
        tme->dwFlags = tracking ? TME_LEAVE : 0;
        tme->hwndTrack = tracking ? h->hwnd : nullptr;
        tme->dwHoverTime = 0;
        return TRUE;
    }
    S_WndRec* w = Find(tme->hwndTrack);
    if (!w) return FALSE;
    if (!(tme->dwFlags & TME_LEAVE)) return TRUE;
    if (tme->dwFlags & TME_CANCEL)
        w->trackLeave = false;
    else if (ui.hover == w->hwnd)
        w->trackLeave = true;
    else
        PostMessage(w->hwnd, WM_MOUSELEAVE, 0, 0); // the pointer is not over it: the leave is due at once
    return TRUE;
}

HWND SetCapture(HWND hWnd) {
    auto& ui = Ui();
    S_WndRec* w = Find(hWnd);
    HWND old = ui.capture;
    if (!w || old == hWnd) return old;
    ui.capture = hWnd;
    if (S_WndRec* o = Find(old)) {
        if (QWidget::mouseGrabber() == o->widget) o->widget->releaseMouse();
        SendMessage(old, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hWnd));
    }
    if (S_WndRec* a = Find(hWnd); a && ui.capture == hWnd) {
        if (a->widget->isVisible() && QGuiApplication::platformName() != QLatin1String("offscreen"))
            a->widget->grabMouse(); // pointer input outside our windows too; offscreen has no grabs
        SetHover(hWnd);
    }
    return old;
}

BOOL ReleaseCapture() {
    auto& ui = Ui();
    HWND old = ui.capture;
    if (!old) return TRUE;
    ui.capture = nullptr;
    S_WndRec* w = Find(old);
    if (w && QWidget::mouseGrabber() == w->widget) w->widget->releaseMouse();
    SendMessage(old, WM_CAPTURECHANGED, 0, 0);
    // The pointer may be over another window by now.
    if (S_WndRec* a = Find(old)) SetHover(HitTest(TopLevelOf(a), ui.cursorPos));
    return TRUE;
}

HWND GetCapture() {
    return Ui().capture;
}

HWND SetFocus(HWND hWnd) {
    auto& ui = Ui();
    S_WndRec* w = Find(hWnd);
    HWND old = ui.focus;
    if (hWnd && !w) return nullptr;
    if (hWnd == old) return old;
    ui.focus = hWnd;
    if (S_WndRec* o = Find(old)) {
        if (!w && o->widget->hasFocus()) o->widget->clearFocus();
        SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    }
    if (S_WndRec* a = Find(hWnd); a && ui.focus == hWnd) {
        a->widget->setFocus(Qt::OtherFocusReason);
        SendMessage(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
    }
    return old;
}

HWND GetFocus() {
    return Ui().focus;
}

SHORT GetKeyState(int nVirtKey) {
    auto& ui = Ui();
    bool down = false;
    switch (static_cast<UINT>(nVirtKey)) {
    case VK_SHIFT:
        down = ui.modifiers & Qt::ShiftModifier;
        break;
    case VK_CONTROL:
        down = ui.modifiers & Qt::ControlModifier;
        break;
    case VK_MENU:
        down = ui.modifiers & Qt::AltModifier;
        break;
    case VK_LBUTTON:
        down = ui.buttons & Qt::LeftButton;
        break;
    case VK_RBUTTON:
        down = ui.buttons & Qt::RightButton;
        break;
    case VK_MBUTTON:
        down = ui.buttons & Qt::MiddleButton;
        break;
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL:
        return VazLockKeyToggled(static_cast<UINT>(nVirtKey)) ? 1 : 0; // the toggle bit only
    default:
        break;
    }
    return down ? static_cast<SHORT>(0x8000) : 0;
}
