// The bridge to Qt: a window's widget turns Qt's mouse, wheel, key, focus, close and geometry events into
// Windows messages.
#include "ui/wnd_internal.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {

UINT MouseFlags(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
    UINT f = 0;
    if (b & Qt::LeftButton) f |= MK_LBUTTON;
    if (b & Qt::RightButton) f |= MK_RBUTTON;
    if (b & Qt::MiddleButton) f |= MK_MBUTTON;
    if (m & Qt::ShiftModifier) f |= MK_SHIFT;
    if (m & Qt::ControlModifier) f |= MK_CONTROL;
    return f;
}

// 0 down, 1 up, 2 double click
UINT ButtonMessage(Qt::MouseButton b, int kind) {
    switch (b) {
    case Qt::LeftButton:
        return WM_LBUTTONDOWN + kind;
    case Qt::RightButton:
        return WM_RBUTTONDOWN + kind;
    case Qt::MiddleButton:
        return WM_MBUTTONDOWN + kind;
    default:
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------------------
// Qt side of a window

UINT VirtualKey(int key, Qt::KeyboardModifiers mods) {
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'A' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return (mods & Qt::KeypadModifier) ? VK_NUMPAD0 + (key - Qt::Key_0) : '0' + (key - Qt::Key_0);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) return VK_F1 + (key - Qt::Key_F1);
    switch (key) {
    case Qt::Key_Backspace:
        return VK_BACK;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return VK_RETURN;
    case Qt::Key_Shift:
        return VK_SHIFT;
    case Qt::Key_Control:
        return VK_CONTROL;
    case Qt::Key_Alt:
        return VK_MENU;
    case Qt::Key_Pause:
        return VK_PAUSE;
    case Qt::Key_Escape:
        return VK_ESCAPE;
    case Qt::Key_Space:
        return VK_SPACE;
    case Qt::Key_PageUp:
        return VK_PRIOR;
    case Qt::Key_PageDown:
        return VK_NEXT;
    case Qt::Key_End:
        return VK_END;
    case Qt::Key_Home:
        return VK_HOME;
    case Qt::Key_Left:
        return VK_LEFT;
    case Qt::Key_Up:
        return VK_UP;
    case Qt::Key_Right:
        return VK_RIGHT;
    case Qt::Key_Down:
        return VK_DOWN;
    case Qt::Key_Insert:
        return VK_INSERT;
    case Qt::Key_Delete:
        return VK_DELETE;
    case Qt::Key_Asterisk:
        return (mods & Qt::KeypadModifier) ? VK_MULTIPLY : 0;
    case Qt::Key_Plus:
        return (mods & Qt::KeypadModifier) ? VK_ADD : 0;
    case Qt::Key_Minus:
        return (mods & Qt::KeypadModifier) ? VK_SUBTRACT : 0;
    case Qt::Key_Slash:
        return (mods & Qt::KeypadModifier) ? VK_DIVIDE : 0;
    case Qt::Key_Period:
        return (mods & Qt::KeypadModifier) ? VK_DECIMAL : 0;
    default:
        return 0;
    }
}

// A point of a widget of `w` on the screen.
POINT ScreenPoint(const vaz_wnd::S_WndRec* w, QPointF p) {
    POINT o = vaz_wnd::ClientOrigin(w);
    return POINT{o.x + static_cast<LONG>(std::floor(p.x())), o.y + static_cast<LONG>(std::floor(p.y()))};
}

UINT KeyMessage(bool alt, bool up) {
    return alt ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN);
}

bool IsExtendedKey(UINT vk) {
    return (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE || vk == VK_DIVIDE;
}

// A key message's lParam: one repeat, the scan code (when asked and Qt knows it), the extended, Alt, previous
// state and transition bits.
LPARAM KeyLParam(const QKeyEvent* e, UINT vk, bool withScanCode) {
    bool up = e->type() == QEvent::KeyRelease;
    bool alt = e->modifiers() & Qt::AltModifier;
    quint32 native = withScanCode ? e->nativeScanCode() : 0;
    LPARAM flags = (native > 8 ? ((native - 8) & 0xFF) : 0) | (IsExtendedKey(vk) ? 0x100 : 0) |
                   (alt ? 0x2000 : 0) | (up || e->isAutoRepeat() ? 0x4000 : 0) | (up ? 0x8000 : 0);
    return static_cast<LPARAM>(MAKELONG(1, static_cast<WORD>(flags)));
}

} // namespace

namespace vaz_wnd {

WndWidget::WndWidget(HWND h, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), m_hwnd(h) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
}

bool WndWidget::event(QEvent* e) {
    if (!m_hwnd) return QWidget::event(e);
    switch (e->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
        Mouse(static_cast<QMouseEvent*>(e));
        return true;
    case QEvent::Wheel:
        Wheel(static_cast<QWheelEvent*>(e));
        return true;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        Key(static_cast<QKeyEvent*>(e));
        return true;
    case QEvent::Enter: {
        // Over a control's Qt widget the moves stay with that widget and never reach the window layer: the
        // enter tells that the pointer is over this window (or one of its children) now, so a parent that
        // tracks the leave gets it, as when the pointer moves onto any child window.
        auto& ui = Ui();
        S_WndRec* self = Find(m_hwnd);
        if (ui.capture || !self) break;
        if (HWND under = HitTest(self, ScreenPoint(self, static_cast<QEnterEvent*>(e)->position())))
            SetHover(under);
        break;
    }
    case QEvent::Leave: {
        // Qt's leave of this widget (or of its window): the pointer is over none of this subtree any more.
        auto& ui = Ui();
        S_WndRec* self = Find(m_hwnd);
        S_WndRec* h = Find(ui.hover);
        if (!ui.capture && self && h && IsInSubtree(h, self)) SetHover(nullptr);
        break;
    }
    case QEvent::FocusIn:
        // A window activated gets its focus once Qt's change of the active window is over (FollowQtFocus).
        if (Ui().focus != m_hwnd && static_cast<QFocusEvent*>(e)->reason() != Qt::ActiveWindowFocusReason)
            SetFocus(m_hwnd);
        break;
    case QEvent::Close:
        e->ignore();
        SendMessage(m_hwnd, WM_CLOSE, 0, 0);
        return true;
    case QEvent::Move:
    case QEvent::Resize:
        if (isWindow()) SyncTopLevelGeometry();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

// A top-level window moved or resized by the window system.
void WndWidget::SyncTopLevelGeometry() {
    S_WndRec* w = Find(m_hwnd);
    if (!w || w->destroying) return;
    QRect g = geometry();
    CRect r = ToRect(g);
    if (r == w->rect) return;
    bool sized = r.Size() != w->rect.Size();
    w->rect = r;
    if (sized) ResizeBacking(w, r.Width(), r.Height());
    HWND h = m_hwnd;
    SendMessage(h, WM_MOVE, 0, PackPoint(r.left, r.top));
    SendMessage(h, WM_SIZE, SIZE_RESTORED, PackPoint(r.Width(), r.Height()));
    if (sized)
        if (S_WndRec* a = Find(h)) InvalidateRec(a, nullptr, true);
}

void WndWidget::Mouse(QMouseEvent* e) {
    auto& ui = Ui();
    FlushPosted(true); // posted messages come before input
    S_WndRec* w = Find(m_hwnd);
    if (!w) return;
    POINT screen = ScreenPoint(w, e->position());
    ui.cursorPos = screen;
    ui.buttons = e->buttons();
    ui.modifiers = e->modifiers();

    // Qt sends everything to the pressed widget until the release; Windows sends it to the window under the
    // pointer (or to the capture).
    HWND target = ui.capture ? ui.capture : HitTest(TopLevelOf(w), screen);
    if (!ui.capture) SetHover(target);
    S_WndRec* t = Find(target);
    if (!t || !IsEnabled(t)) return;

    UINT message = 0;
    switch (e->type()) {
    case QEvent::MouseMove:
        message = WM_MOUSEMOVE;
        break;
    case QEvent::MouseButtonPress:
        // The second press of a double click: the double-click event that follows stands for it.
        if (e->flags() & Qt::MouseEventCreatedDoubleClick) return;
        message = ButtonMessage(e->button(), 0);
        break;
    case QEvent::MouseButtonRelease:
        message = ButtonMessage(e->button(), 1);
        break;
    case QEvent::MouseButtonDblClick:
        message = ButtonMessage(e->button(), 2);
        break;
    default:
        return;
    }
    if (!message) return;
    bool setCursor = !ui.capture && (message == WM_MOUSEMOVE || message == WM_LBUTTONDOWN ||
                                     message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN);
    if (setCursor) {
        SendMessage(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, message));
        t = Find(target);
        if (!t) return;
    }
    POINT to = ClientOrigin(t);
    MSG msg{target,
            message,
            MouseFlags(e->buttons(), e->modifiers()),
            PackPoint(screen.x - to.x, screen.y - to.y),
            TickCount(),
            screen};
    PumpOne(msg);
}

void WndWidget::Wheel(QWheelEvent* e) {
    auto& ui = Ui();
    FlushPosted(true);
    S_WndRec* w = Find(m_hwnd);
    if (!w) return;
    int delta = e->angleDelta().y();
    if (!delta) return;
    delta = std::clamp(delta, -32768, 32767);
    POINT screen = ScreenPoint(w, e->position());
    ui.cursorPos = screen;
    ui.modifiers = e->modifiers();
    HWND target = ui.capture ? ui.capture : HitTest(TopLevelOf(w), screen);
    S_WndRec* t = Find(target);
    if (!t || !IsEnabled(t)) return;
    MSG msg{target,
            WM_MOUSEWHEEL,
            MAKEWPARAM(static_cast<WORD>(MouseFlags(e->buttons(), e->modifiers())), static_cast<WORD>(delta)),
            PackPoint(screen.x, screen.y),
            TickCount(),
            screen};
    PumpOne(msg);
}

void WndWidget::Key(QKeyEvent* e) {
    auto& ui = Ui();
    FlushPosted(true);
    VazUiRequestIdle(); // runs after the key's messages
    HWND target = m_hwnd;
    S_WndRec* w = Find(target);
    if (!w || !IsEnabled(w)) return;
    ui.modifiers = e->modifiers();
    bool up = e->type() == QEvent::KeyRelease;
    bool alt = e->modifiers() & Qt::AltModifier;
    UINT vk = VirtualKey(e->key(), e->modifiers());
    LPARAM lParam = KeyLParam(e, vk, true);
    if (vk) {
        MSG msg{target, KeyMessage(alt, up), vk, lParam, TickCount(), ui.cursorPos};
        if (PassFilters(&msg)) return;
        if (!up) {
            // The characters of the key follow it, as TranslateMessage posts them.
            const QString text = e->text();
            for (QChar ch : text) PostMessage(target, alt ? WM_SYSCHAR : WM_CHAR, ch.unicode(), lParam);
        }
        DispatchMessage(&msg);
    } else if (!up) {
        const QString text = e->text();
        for (QChar ch : text) PostMessage(target, alt ? WM_SYSCHAR : WM_CHAR, ch.unicode(), lParam);
    }
}

} // namespace vaz_wnd

using namespace vaz_wnd;

// For controls that are Qt widgets: a key pressed in the control's widget passes the thread's filter (dialog
// keys, accelerators) as the key of a window would, with the control as its target. TRUE when a filter took
// it; the widget then never sees the key.
bool VazUiPreTranslateKey(HWND target, QKeyEvent* e) {
    auto& ui = Ui();
    FlushPosted(true);
    VazUiRequestIdle();
    S_WndRec* w = Find(target);
    if (!w || !IsEnabled(w)) return false;
    ui.modifiers = e->modifiers();
    bool up = e->type() == QEvent::KeyRelease;
    bool alt = e->modifiers() & Qt::AltModifier;
    UINT vk = VirtualKey(e->key(), e->modifiers());
    if (!vk) return false;
    MSG msg{target, KeyMessage(alt, up), vk, KeyLParam(e, vk, false), TickCount(), ui.cursorPos};
    return PassFilters(&msg);
}

// For the test harness: the Qt widget of a window.
QWidget* VazUiWidgetOf(HWND h) {
    S_WndRec* w = Find(h);
    return w ? w->widget : nullptr;
}
