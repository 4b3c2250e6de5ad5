// Windows over Qt widgets: window records, geometry, the message queue and dispatch, painting into backing
// images, and the Qt event adapter that turns Qt input into Windows messages.
#include "ui/wnd.h"

#include <QApplication>
#include <QCloseEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <vector>

// Protected members of CWnd for the window layer.
struct S_WndAccess {
    static LRESULT WindowProc(CWnd* w, UINT m, WPARAM wp, LPARAM lp) { return w->WindowProc(m, wp, lp); }
    static void PostNcDestroy(CWnd* w) { w->PostNcDestroy(); }
};

namespace {

class WndWidget;

// The pixels of a window's client area: 24-bit B,G,R rows, top-down, each padded to 4 bytes.
struct S_Backing {
    int width = 0;
    int height = 0;
    int stride = 0;
    std::unique_ptr<BYTE[]> bits;
    S_Surface Surface() const { return S_Surface{bits.get(), width, height, stride}; }
};

struct S_Timer {
    QTimer* timer = nullptr;
    TIMERPROC proc = nullptr;
    bool queued = false; // a WM_TIMER for it waits in the queue
};

struct S_WndRec {
    HWND hwnd = nullptr;
    CWnd* owner = nullptr;      // the object whose map handles the messages
    S_WndRec* parent = nullptr; // a child's parent, or a top-level window's owner
    bool child = false;
    std::vector<S_WndRec*> children; // child windows, bottom to top
    std::vector<S_WndRec*> owned;    // top-level windows owned by this one
    WndWidget* widget = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    int id = 0;
    std::wstring text;
    CRect rect; // a child's in its parent's client coordinates, a top-level window's on the screen
    std::shared_ptr<S_Backing> backing;
    QRegion update;
    bool erase = false;
    bool paintBegun = false;
    bool trackLeave = false;
    bool destroying = false;
    HCURSOR cursor = nullptr;
    std::map<UINT_PTR, S_Timer> timers;
};

class PumpObject;

struct S_UiState {
    std::map<std::uintptr_t, S_WndRec*> windows; // by handle value: creation order
    std::uintptr_t nextHandle = 0x10000;
    std::deque<MSG> queue;
    PumpObject* pump = nullptr;
    bool wakePending = false;
    HWND hover = nullptr; // the window under the pointer, as the messages see it
    HWND capture = nullptr;
    HWND focus = nullptr;
    HCURSOR cursor = nullptr;
    POINT cursorPos{0, 0};
    Qt::MouseButtons buttons;
    Qt::KeyboardModifiers modifiers;
    const MSG* current = nullptr;
    PreTranslateFilter filter = nullptr;
    std::map<UINT_PTR, S_Timer> threadTimers;
    UINT_PTR nextThreadTimer = 1;
    std::set<CDC*> windowDCs; // given out by GetDC and BeginPaint
};

S_UiState& Ui() {
    static S_UiState ui;
    return ui;
}

DWORD TickCount() {
    using namespace std::chrono;
    return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

S_WndRec* Find(HWND h) {
    if (!h) return nullptr;
    auto& ws = Ui().windows;
    auto it = ws.find(reinterpret_cast<std::uintptr_t>(h));
    return it == ws.end() ? nullptr : it->second;
}

bool IsInSubtree(const S_WndRec* w, const S_WndRec* root) {
    for (; w; w = w->child ? w->parent : nullptr)
        if (w == root) return true;
    return false;
}

bool IsVisible(const S_WndRec* w) {
    for (; w; w = w->child ? w->parent : nullptr)
        if (!(w->style & WS_VISIBLE)) return false;
    return true;
}

bool IsEnabled(const S_WndRec* w) {
    for (; w; w = w->child ? w->parent : nullptr)
        if (w->style & WS_DISABLED) return false;
    return true;
}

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
    return RECT{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

LPARAM PackPoint(int x, int y) {
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

void ResizeBacking(S_WndRec* w, int cx, int cy) {
    auto b = std::make_shared<S_Backing>();
    b->width = cx;
    b->height = cy;
    b->stride = (cx * 3 + 3) & ~3;
    std::size_t size = static_cast<std::size_t>(b->stride) * cy;
    if (size) b->bits.reset(new BYTE[size]);
    // New pixels show the classic dialog face, what the parent's background erase would leave there.
    COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (int y = 0; y < cy; ++y) {
        BYTE* row = b->bits.get() + static_cast<std::size_t>(y) * b->stride;
        for (int x = 0; x < cx; ++x) {
            row[3 * x] = GetBValue(face);
            row[3 * x + 1] = GetGValue(face);
            row[3 * x + 2] = GetRValue(face);
        }
    }
    if (const S_Backing* old = w->backing.get()) {
        int rows = std::min(cy, old->height);
        int bytes = 3 * std::min(cx, old->width);
        for (int y = 0; bytes > 0 && y < rows; ++y)
            std::memcpy(b->bits.get() + static_cast<std::size_t>(y) * b->stride,
                        old->bits.get() + static_cast<std::size_t>(y) * old->stride, bytes);
    }
    w->backing = std::move(b);
    w->update &= QRect(0, 0, cx, cy);
}

// ---------------------------------------------------------------------------------------------------------
// The message queue: posted messages, timers and pending paints are handled from one Qt event.

class PumpObject : public QObject {
public:
    static QEvent::Type WakeType() {
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    bool event(QEvent* e) override;
};

void Wake() {
    auto& ui = Ui();
    if (ui.wakePending || !QCoreApplication::instance()) return;
    if (!ui.pump) ui.pump = new PumpObject;
    ui.wakePending = true;
    QCoreApplication::postEvent(ui.pump, new QEvent(PumpObject::WakeType()));
}

BOOL DefaultFilter(MSG* msg) {
    return CWnd::WalkPreTranslateTree(nullptr, msg);
}

// An input or posted message: the filters first, then the window.
void PumpOne(MSG& msg) {
    PreTranslateFilter filter = Ui().filter ? Ui().filter : DefaultFilter;
    if (!filter(&msg)) DispatchMessage(&msg);
}

// Handles the messages queued so far; `all` also those that they post.
void FlushPosted(bool all) {
    auto& q = Ui().queue;
    std::size_t n = q.size();
    while (!q.empty() && (all || n-- > 0)) {
        MSG msg = q.front();
        q.pop_front();
        PumpOne(msg);
    }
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

bool PumpObject::event(QEvent* e) {
    if (e->type() != WakeType()) return QObject::event(e);
    Ui().wakePending = false;
    FlushPosted(false);
    PaintPending();
    if (!Ui().queue.empty()) Wake();
    return true;
}

void InvalidateRec(S_WndRec* w, const RECT* r, bool erase) {
    QRect client(0, 0, w->backing->width, w->backing->height);
    QRect q = r ? ToQRect(*r) & client : client;
    if (q.isEmpty()) return;
    w->update += q;
    if (erase) w->erase = true;
    Wake();
}

void InvalidateTree(S_WndRec* w) {
    InvalidateRec(w, nullptr, true);
    for (S_WndRec* c : w->children)
        if (c->style & WS_VISIBLE) InvalidateTree(c);
}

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

bool IsExtendedKey(UINT vk) {
    return (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE || vk == VK_DIVIDE;
}

class WndWidget final : public QWidget {
public:
    WndWidget(HWND h, QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags), m_hwnd(h) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setMouseTracking(true);
        setFocusPolicy(Qt::NoFocus);
    }
    HWND m_hwnd; // NULL once the window is destroyed

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    void Mouse(QMouseEvent* e);
    void Wheel(QWheelEvent* e);
    void Key(QKeyEvent* e);
    void SyncTopLevelGeometry();
};

void WndWidget::paintEvent(QPaintEvent* e) {
    S_WndRec* w = Find(m_hwnd);
    if (!w || !w->backing->bits) return;
    const S_Backing& b = *w->backing;
    QImage image(b.bits.get(), b.width, b.height, b.stride, QImage::Format_BGR888);
    QPainter p(this);
    p.drawImage(e->rect().topLeft(), image, e->rect());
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
    case QEvent::Leave: {
        // Qt's leave of this widget (or of its window): the pointer is over none of this subtree any more.
        auto& ui = Ui();
        S_WndRec* self = Find(m_hwnd);
        S_WndRec* h = Find(ui.hover);
        if (!ui.capture && self && h && IsInSubtree(h, self)) SetHover(nullptr);
        break;
    }
    case QEvent::FocusIn:
        if (Ui().focus != m_hwnd) SetFocus(m_hwnd);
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
    QPointF p = e->position();
    POINT o = ClientOrigin(w);
    POINT screen{o.x + static_cast<LONG>(std::floor(p.x())), o.y + static_cast<LONG>(std::floor(p.y()))};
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
    QPointF p = e->position();
    POINT o = ClientOrigin(w);
    POINT screen{o.x + static_cast<LONG>(std::floor(p.x())), o.y + static_cast<LONG>(std::floor(p.y()))};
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
    HWND target = m_hwnd;
    S_WndRec* w = Find(target);
    if (!w || !IsEnabled(w)) return;
    ui.modifiers = e->modifiers();
    bool up = e->type() == QEvent::KeyRelease;
    bool alt = e->modifiers() & Qt::AltModifier;
    UINT vk = VirtualKey(e->key(), e->modifiers());
    quint32 native = e->nativeScanCode();
    LPARAM flags = (native > 8 ? ((native - 8) & 0xFF) : 0) | (IsExtendedKey(vk) ? 0x100 : 0) |
                   (alt ? 0x2000 : 0) | (up || e->isAutoRepeat() ? 0x4000 : 0) | (up ? 0x8000 : 0);
    LPARAM lParam = static_cast<LPARAM>(MAKELONG(1, static_cast<WORD>(flags)));
    if (vk) {
        MSG msg{target,      alt ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN),
                vk,          lParam,
                TickCount(), ui.cursorPos};
        PreTranslateFilter filter = ui.filter ? ui.filter : DefaultFilter;
        if (filter(&msg)) return;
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

} // namespace

// For controls that are Qt widgets: a key pressed in the control's widget passes the thread's filter (dialog
// keys, accelerators) as the key of a window would, with the control as its target. TRUE when a filter took
// it; the widget then never sees the key.
bool VazUiPreTranslateKey(HWND target, QKeyEvent* e) {
    auto& ui = Ui();
    FlushPosted(true);
    S_WndRec* w = Find(target);
    if (!w || !IsEnabled(w)) return false;
    ui.modifiers = e->modifiers();
    bool up = e->type() == QEvent::KeyRelease;
    bool alt = e->modifiers() & Qt::AltModifier;
    UINT vk = VirtualKey(e->key(), e->modifiers());
    if (!vk) return false;
    LPARAM flags = (IsExtendedKey(vk) ? 0x100 : 0) | (alt ? 0x2000 : 0) |
                   (up || e->isAutoRepeat() ? 0x4000 : 0) | (up ? 0x8000 : 0);
    MSG msg{target,      alt ? (up ? WM_SYSKEYUP : WM_SYSKEYDOWN) : (up ? WM_KEYUP : WM_KEYDOWN),
            vk,          static_cast<LPARAM>(MAKELONG(1, static_cast<WORD>(flags))),
            TickCount(), ui.cursorPos};
    PreTranslateFilter filter = ui.filter ? ui.filter : DefaultFilter;
    return filter(&msg);
}

namespace {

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

// ---------------------------------------------------------------------------------------------------------
// Default window procedure

LRESULT DefProc(HWND h, UINT message, WPARAM wParam, LPARAM lParam) {
    S_WndRec* w = Find(h);
    if (!w) return 0;
    switch (message) {
    case WM_NCCREATE:
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(h, &ps);
        EndPaint(h, &ps);
        return 0;
    }
    case WM_CLOSE:
        DestroyWindow(h);
        return 0;
    case WM_SETCURSOR:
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
        if (w->child && w->parent) return SendMessage(w->parent->hwnd, message, wParam, lParam);
        return 0;
    case WM_SETTEXT:
        w->text = lParam ? reinterpret_cast<LPCTSTR>(lParam) : L"";
        if (!w->child && w->widget) w->widget->setWindowTitle(QString::fromStdWString(w->text));
        return TRUE;
    case WM_GETTEXT: {
        auto* buf = reinterpret_cast<LPTSTR>(lParam);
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

BOOL ShowRec(S_WndRec* w, int nCmdShow) {
    HWND h = w->hwnd;
    bool was = w->style & WS_VISIBLE;
    bool show = nCmdShow != SW_HIDE;
    if (show == was) return was;
    SendMessage(h, WM_SHOWWINDOW, show, 0);
    if (!(w = Find(h)) || w->destroying) return was;
    if (show) {
        w->style |= WS_VISIBLE;
        w->widget->setVisible(true);
        InvalidateTree(w);
    } else {
        w->style &= ~WS_VISIBLE;
        w->widget->setVisible(false);
        if (S_WndRec* hv = Find(Ui().hover); hv && IsInSubtree(hv, w)) SetHover(nullptr);
        if (w->child && w->parent && IsVisible(w->parent)) InvalidateRec(w->parent, &w->rect, true);
    }
    return was;
}

void MoveRec(S_WndRec* w, int x, int y, int cx, int cy, BOOL bRepaint) {
    HWND h = w->hwnd;
    cx = std::max(cx, 0);
    cy = std::max(cy, 0);
    CRect old = w->rect;
    CRect r(x, y, x + cx, y + cy);
    bool sized = r.Size() != old.Size();
    w->rect = r;
    w->widget->setGeometry(x, y, cx, cy);
    if (sized) ResizeBacking(w, cx, cy);
    SendMessage(h, WM_MOVE, 0, PackPoint(x, y));
    SendMessage(h, WM_SIZE, SIZE_RESTORED, PackPoint(cx, cy));
    if (!bRepaint || !(w = Find(h))) return;
    if (sized) InvalidateRec(w, nullptr, true);
    if (w->child && w->parent && (w->style & WS_VISIBLE) && old != r) InvalidateRec(w->parent, &old, true);
}

void RemoveQueued(HWND h, bool timersOnly, UINT_PTR id) {
    auto& q = Ui().queue;
    q.erase(std::remove_if(q.begin(), q.end(),
                           [&](const MSG& m) {
                               return m.hwnd == h &&
                                      (!timersOnly || (m.message == WM_TIMER && m.wParam == id));
                           }),
            q.end());
}

BOOL DestroyRec(S_WndRec* w) {
    if (w->destroying) return FALSE;
    w->destroying = true;
    HWND h = w->hwnd;
    auto owned = w->owned;
    for (S_WndRec* o : owned) DestroyRec(o);
    if (w->widget) w->widget->setVisible(false);
    if (w->child && w->parent && !w->parent->destroying && (w->style & WS_VISIBLE) && IsVisible(w->parent))
        InvalidateRec(w->parent, &w->rect, true);
    ReleaseSubtreeState(w);
    SendMessage(h, WM_DESTROY, 0, 0);
    auto children = w->children;
    for (S_WndRec* c : children) DestroyRec(c);
    SendMessage(h, WM_NCDESTROY, 0, 0);

    for (auto& [id, t] : w->timers) delete t.timer;
    w->timers.clear();
    RemoveQueued(h, false, 0);
    if (S_WndRec* p = w->parent) {
        auto& list = w->child ? p->children : p->owned;
        list.erase(std::remove(list.begin(), list.end(), w), list.end());
    }
    Ui().windows.erase(reinterpret_cast<std::uintptr_t>(h));
    if (w->widget) {
        w->widget->m_hwnd = nullptr;
        w->widget->deleteLater();
    }
    CWnd* owner = w->owner;
    delete w;
    if (owner) {
        owner->m_hWnd = nullptr;
        S_WndAccess::PostNcDestroy(owner);
    }
    return TRUE;
}

} // namespace

// For the test harness: is anything left to dispatch or paint?
bool VazUiHasPendingWork() {
    auto& ui = Ui();
    if (!ui.queue.empty()) return true;
    for (auto& [key, w] : ui.windows)
        if (!w->update.isEmpty() && !w->destroying && IsVisible(w)) return true;
    return false;
}

// For the test harness: the Qt widget of a window.
QWidget* VazUiWidgetOf(HWND h) {
    S_WndRec* w = Find(h);
    return w ? w->widget : nullptr;
}

// For the test harness: the backing image of a window.
S_Surface VazUiSurfaceOf(HWND h) {
    S_WndRec* w = Find(h);
    return w ? w->backing->Surface() : S_Surface{};
}

// ---------------------------------------------------------------------------------------------------------
// CCmdTarget

const S_MessageMap* CCmdTarget::GetThisMessageMap() {
    static const S_MsgMapEntry entries[] = {{0, 0, 0, 0, nullptr}};
    static const S_MessageMap map = {nullptr, entries};
    return &map;
}

const S_MessageMap* CCmdTarget::GetMessageMap() const {
    return GetThisMessageMap();
}

const S_MsgMapEntry* CCmdTarget::FindMessageEntry(const S_MessageMap* map, UINT nMessage, UINT nCode,
                                                  UINT nID) {
    for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
        for (const S_MsgMapEntry* e = map->lpEntries; e && e->nMessage; ++e) {
            if (e->nMessage != nMessage) continue;
            if (nMessage != WM_COMMAND && nMessage != WM_NOTIFY) return e;
            if (e->nCode == nCode && nID >= e->nID && nID <= e->nLastID) return e;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) {
    const S_MsgMapEntry* e = FindMessageEntry(GetMessageMap(), WM_COMMAND, static_cast<UINT>(nCode), nID);
    if (!e) return FALSE;
    if (!pHandlerInfo) e->pfn(this, nID, 0, pExtra);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------------
// CWnd

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

CWnd::~CWnd() {
    if (S_WndRec* w = Find(m_hWnd); w && w->owner == this) DestroyRec(w);
    m_hWnd = nullptr;
}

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
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, pParentWnd ? pParentWnd->m_hWnd : nullptr,
                    reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(nID)), lpParam);
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, int x,
                    int y, int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
    if (m_hWnd || !qobject_cast<QApplication*>(QCoreApplication::instance())) return FALSE;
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
    if (!PreCreateWindow(cs)) return FALSE;
    DWORD style = static_cast<DWORD>(cs.style);
    bool child = style & WS_CHILD;
    S_WndRec* parent = Find(cs.hwndParent);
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
    w->style = style & ~WS_VISIBLE;
    w->exStyle = cs.dwExStyle;
    w->id = child ? static_cast<int>(reinterpret_cast<std::intptr_t>(cs.hMenu)) : 0;
    w->text = cs.lpszName ? cs.lpszName : L"";
    w->rect = CRect(cs.x, cs.y, cs.x + cx, cs.y + cy);
    w->cursor = LoadCursor(nullptr, IDC_ARROW);
    ResizeBacking(w, cx, cy);
    w->widget = new WndWidget(h, parent ? parent->widget : nullptr,
                              child ? Qt::Widget : Qt::Window | Qt::FramelessWindowHint);
    w->widget->setGeometry(cs.x, cs.y, cx, cy);
    if (!child) w->widget->setWindowTitle(QString::fromStdWString(w->text));
    w->widget->setVisible(false);
    ui.windows[reinterpret_cast<std::uintptr_t>(h)] = w;
    if (parent) (child ? parent->children : parent->owned).push_back(w);
    m_hWnd = h;

    if (!::SendMessage(h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs)) ||
        ::SendMessage(h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        if (S_WndRec* a = Find(h)) DestroyRec(a);
        return FALSE;
    }
    if (!Find(h)) return FALSE;
    ::SendMessage(h, WM_SIZE, SIZE_RESTORED, PackPoint(cx, cy));
    ::SendMessage(h, WM_MOVE, 0, PackPoint(cs.x, cs.y));
    if (S_WndRec* a = Find(h); a && (style & WS_VISIBLE)) ShowRec(a, SW_SHOW);
    return Find(h) != nullptr;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT&) {
    return TRUE;
}

void CWnd::PostNcDestroy() {}

BOOL CWnd::DestroyWindow() {
    S_WndRec* w = Find(m_hWnd);
    return w ? DestroyRec(w) : FALSE;
}

BOOL CWnd::SubclassWindow(HWND hWnd) {
    S_WndRec* w = Find(hWnd);
    if (!w || m_hWnd || w->destroying) return FALSE;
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

int CWnd::SetDlgCtrlID(int nID) {
    S_WndRec* w = Find(m_hWnd);
    if (!w || !w->child) return 0;
    int old = w->id;
    w->id = nID;
    return old;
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
    DWORD style = (w->style & ~(dwRemove & ~fixed)) | (dwAdd & ~fixed);
    if (style == w->style) return FALSE;
    w->style = style;
    return TRUE;
}

BOOL CWnd::IsChild(const CWnd* pWnd) const {
    S_WndRec* self = Find(m_hWnd);
    S_WndRec* w = pWnd ? Find(pWnd->m_hWnd) : nullptr;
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
    if (nMaxCount <= 0) return 0;
    return static_cast<int>(::SendMessage(m_hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount),
                                          reinterpret_cast<LPARAM>(lpszStringBuf)));
}

int CWnd::GetWindowTextLength() const {
    return static_cast<int>(::SendMessage(m_hWnd, WM_GETTEXTLENGTH, 0, 0));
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

CDC* CWnd::GetWindowDC() {
    if (!m_hWnd) return nullptr;
    CDC* dc = new CWindowDC(this);
    Ui().windowDCs.insert(dc);
    return dc;
}

int CWnd::ReleaseDC(CDC* pDC) {
    if (!pDC || !Ui().windowDCs.erase(pDC)) return 0;
    delete pDC;
    return 1;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return m_hWnd ? ::PostMessage(m_hWnd, message, wParam, lParam) : FALSE;
}

BOOL CWnd::PreTranslateMessage(MSG*) {
    return FALSE;
}

BOOL CWnd::WalkPreTranslateTree(HWND hWndStop, MSG* pMsg) {
    if (!pMsg) return FALSE;
    for (HWND h = pMsg->hwnd; h; h = ::GetParent(h)) {
        if (CWnd* w = FromHandle(h); w && w->PreTranslateMessage(pMsg)) return TRUE;
        if (h == hWndStop) break;
    }
    return FALSE;
}

BOOL CWnd::IsDialogMessage(LPMSG lpMsg) {
    S_WndRec* self = Find(m_hWnd);
    S_WndRec* target = lpMsg ? Find(lpMsg->hwnd) : nullptr;
    if (!self || !target || !IsInSubtree(target, self)) return FALSE;
    UINT key = 0;
    if (lpMsg->message == WM_KEYDOWN)
        key = static_cast<UINT>(lpMsg->wParam);
    else if (lpMsg->message == WM_CHAR)
        key = lpMsg->wParam == '\t'   ? VK_TAB
              : lpMsg->wParam == '\r' ? VK_RETURN
              : lpMsg->wParam == 0x1B ? VK_ESCAPE
                                      : 0;
    if (key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE) return FALSE;
    UINT code =
        static_cast<UINT>(::SendMessage(lpMsg->hwnd, WM_GETDLGCODE, key, reinterpret_cast<LPARAM>(lpMsg)));
    bool keyDown = lpMsg->message == WM_KEYDOWN;
    if (key == VK_TAB) {
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) return FALSE;
        if (!keyDown) return TRUE;
        std::vector<HWND> stops;
        for (S_WndRec* c : self->children)
            if ((c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED))
                stops.push_back(c->hwnd);
        if (stops.empty()) return TRUE;
        S_WndRec* focus = Find(Ui().focus);
        int at = -1;
        for (std::size_t i = 0; i < stops.size(); ++i)
            if (focus && IsInSubtree(focus, Find(stops[i]))) at = static_cast<int>(i);
        int n = static_cast<int>(stops.size());
        bool back = GetKeyState(VK_SHIFT) < 0;
        int next = at < 0 ? (back ? n - 1 : 0) : (at + (back ? n - 1 : 1)) % n;
        ::SetFocus(stops[next]);
        return TRUE;
    }
    if (code & DLGC_WANTALLKEYS) return FALSE;
    if (keyDown) ::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(key == VK_RETURN ? IDOK : IDCANCEL, 0), 0);
    return TRUE;
}

const MSG* CWnd::GetCurrentMessage() {
    return Ui().current;
}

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

UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, TIMERPROC lpfnTimer) {
    return m_hWnd ? ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer) : 0;
}

BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    return ::KillTimer(m_hWnd, nIDEvent);
}

LRESULT CWnd::Default() {
    const MSG* m = Ui().current;
    if (!m || !m_hWnd || m->hwnd != m_hWnd) return 0;
    return DefWindowProc(m->message, m->wParam, m->lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
    return result;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefProc(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT result = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam)) return FALSE;
    } else if (message == WM_NOTIFY) {
        // Notifications are matched by their code and the sender's id, like commands.
        const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
        const S_MsgMapEntry* e =
            nm ? FindMessageEntry(GetMessageMap(), message, nm->code, static_cast<UINT>(nm->idFrom))
               : nullptr;
        if (!e) return FALSE;
        result = e->pfn(this, wParam, lParam, nullptr);
    } else {
        const S_MsgMapEntry* e = FindMessageEntry(GetMessageMap(), message, 0, 0);
        if (!e) return FALSE;
        result = e->pfn(this, wParam, lParam, nullptr);
    }
    if (pResult) *pResult = result;
    return TRUE;
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT nID = LOWORD(wParam);
    int nCode = lParam ? HIWORD(wParam) : CN_COMMAND; // menus and accelerators are plain commands
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

int CWnd::OnCreate(LPCREATESTRUCT) {
    return static_cast<int>(Default());
}
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnNcDestroy() {
    Default();
}
void CWnd::OnClose() {
    Default();
}
void CWnd::OnPaint() {
    Default();
}
BOOL CWnd::OnEraseBkgnd(CDC*) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnSize(UINT, int, int) {
    Default();
}
void CWnd::OnMove(int, int) {
    Default();
}
void CWnd::OnShowWindow(BOOL, UINT) {
    Default();
}
void CWnd::OnNcCalcSize(BOOL, NCCALCSIZE_PARAMS*) {
    Default();
}
void CWnd::OnLButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnLButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDown(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonUp(UINT, CPoint) {
    Default();
}
void CWnd::OnRButtonDblClk(UINT, CPoint) {
    Default();
}
void CWnd::OnMouseMove(UINT, CPoint) {
    Default();
}
void CWnd::OnMouseLeave() {
    Default();
}
BOOL CWnd::OnMouseWheel(UINT, short, CPoint) {
    return static_cast<BOOL>(Default());
}
void CWnd::OnKeyDown(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnKeyUp(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnChar(UINT, UINT, UINT) {
    Default();
}
void CWnd::OnTimer(UINT_PTR) {
    Default();
}
BOOL CWnd::OnSetCursor(CWnd*, UINT, UINT) {
    return static_cast<BOOL>(Default());
}
UINT CWnd::OnGetDlgCode() {
    return static_cast<UINT>(Default());
}
void CWnd::OnSetFocus(CWnd*) {
    Default();
}
void CWnd::OnKillFocus(CWnd*) {
    Default();
}
void CWnd::OnCaptureChanged(CWnd*) {
    Default();
}

// ---------------------------------------------------------------------------------------------------------
// Window DCs

namespace {

// Attaches `dc` to the window's backing image, clipped to the update region; sends WM_ERASEBKGND when an
// erase was asked for, and validates.
void BeginPaintOn(S_WndRec* w, CDC& dc, PAINTSTRUCT& ps) {
    ps = PAINTSTRUCT{};
    QRegion region = w->update & QRect(0, 0, w->backing->width, w->backing->height);
    std::vector<RECT> rects;
    for (const QRect& r : region) rects.push_back(ToRect(r));
    dc.AttachSurface(w->backing->Surface(), nullptr, w->backing);
    dc.SetDeviceClip(rects.data(), static_cast<int>(rects.size()));
    bool erase = w->erase;
    w->update = QRegion();
    w->erase = false;
    w->paintBegun = true;
    ps.hdc = dc.m_hDC;
    ps.rcPaint = region.isEmpty() ? RECT{0, 0, 0, 0} : ToRect(region.boundingRect());
    if (erase)
        ps.fErase = SendMessage(w->hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc.m_hDC), 0) ? FALSE : TRUE;
}

void AttachClient(S_WndRec* w, CDC& dc) {
    RECT client{0, 0, w->backing->width, w->backing->height};
    dc.AttachSurface(w->backing->Surface(), &client, w->backing);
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

// ---------------------------------------------------------------------------------------------------------
// Handle-level functions

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    S_WndRec* w = Find(hWnd);
    if (!w || !w->owner) return 0;
    auto& ui = Ui();
    MSG msg{hWnd, message, wParam, lParam, TickCount(), ui.cursorPos};
    const MSG* saved = ui.current;
    ui.current = &msg;
    LRESULT r = S_WndAccess::WindowProc(w->owner, message, wParam, lParam);
    ui.current = saved;
    return r;
}

BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (hWnd && !Find(hWnd)) return FALSE;
    Ui().queue.push_back(MSG{hWnd, message, wParam, lParam, TickCount(), Ui().cursorPos});
    Wake();
    return TRUE;
}

LRESULT DispatchMessage(const MSG* lpMsg) {
    if (!lpMsg) return 0;
    if (lpMsg->message == WM_TIMER) {
        S_WndRec* w = Find(lpMsg->hwnd);
        if (lpMsg->hwnd && !w) return 0;
        auto& timers = w ? w->timers : Ui().threadTimers;
        auto it = timers.find(static_cast<UINT_PTR>(lpMsg->wParam));
        if (it == timers.end()) return 0; // killed meanwhile
        it->second.queued = false;
        if (TIMERPROC proc = it->second.proc) {
            proc(lpMsg->hwnd, WM_TIMER, lpMsg->wParam, TickCount());
            return 0;
        }
    }
    return SendMessage(lpMsg->hwnd, lpMsg->message, lpMsg->wParam, lpMsg->lParam);
}

PreTranslateFilter SetPreTranslateFilter(PreTranslateFilter filter) {
    PreTranslateFilter old = Ui().filter ? Ui().filter : DefaultFilter;
    Ui().filter = filter;
    return old;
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
    return w && w->parent ? w->parent->hwnd : nullptr;
}

HWND GetDlgItem(HWND hDlg, int nID) {
    S_WndRec* w = Find(hDlg);
    if (!w) return nullptr;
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
    if ((hWndFrom && !from) || (hWndTo && !to)) return 0;
    POINT a = from ? ClientOrigin(from) : POINT{0, 0};
    POINT b = to ? ClientOrigin(to) : POINT{0, 0};
    int dx = a.x - b.x, dy = a.y - b.y;
    for (UINT i = 0; lpPoints && i < cPoints; ++i) {
        lpPoints[i].x += dx;
        lpPoints[i].y += dy;
    }
    return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

HWND WindowFromPoint(POINT pt) {
    auto& ws = Ui().windows;
    for (auto it = ws.rbegin(); it != ws.rend(); ++it)
        if (!it->second->child && !it->second->destroying)
            if (HWND h = HitTest(it->second, pt)) return h;
    return nullptr;
}

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    S_WndRec* w = Find(hWnd);
    if (!w) return FALSE;
    bool wasDisabled = w->style & WS_DISABLED;
    if (wasDisabled == !bEnable) return wasDisabled;
    if (bEnable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    w->widget->setEnabled(bEnable);
    SendMessage(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd) {
    S_WndRec* w = Find(hWnd);
    return w && !(w->style & WS_DISABLED);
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

BOOL GetCursorPos(LPPOINT lpPoint) {
    if (!lpPoint) return FALSE;
    *lpPoint = Ui().cursorPos;
    return TRUE;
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
    default:
        break;
    }
    return down ? static_cast<SHORT>(0x8000) : 0;
}

namespace {
void TimerFired(HWND h, UINT_PTR id) {
    S_WndRec* w = Find(h);
    if (h && !w) return;
    auto& timers = w ? w->timers : Ui().threadTimers;
    auto it = timers.find(id);
    if (it == timers.end() || it->second.queued) return; // one WM_TIMER at a time
    it->second.queued = true;
    Ui().queue.push_back(
        MSG{h, WM_TIMER, id, reinterpret_cast<LPARAM>(it->second.proc), TickCount(), Ui().cursorPos});
    Wake();
}
} // namespace

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, TIMERPROC lpTimerFunc) {
    auto& ui = Ui();
    S_WndRec* w = Find(hWnd);
    if ((hWnd && !w) || (!hWnd && !lpTimerFunc) || !QCoreApplication::instance()) return 0;
    if (!hWnd && !ui.threadTimers.count(nIDEvent)) nIDEvent = ui.nextThreadTimer++;
    if (!ui.pump) ui.pump = new PumpObject;
    auto& timers = w ? w->timers : ui.threadTimers;
    S_Timer& t = timers[nIDEvent];
    if (!t.timer) {
        t.timer = new QTimer(w ? static_cast<QObject*>(w->widget) : ui.pump);
        t.timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(t.timer, &QTimer::timeout, [hWnd, nIDEvent] { TimerFired(hWnd, nIDEvent); });
    }
    t.proc = lpTimerFunc;
    t.timer->start(static_cast<int>(std::clamp<UINT>(uElapse, USER_TIMER_MINIMUM, 0x7FFFFFFF)));
    return hWnd && nIDEvent == 0 ? 1 : nIDEvent;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    S_WndRec* w = Find(hWnd);
    if (hWnd && !w) return FALSE;
    auto& timers = w ? w->timers : Ui().threadTimers;
    auto it = timers.find(uIDEvent);
    if (it == timers.end()) return FALSE;
    delete it->second.timer;
    timers.erase(it);
    RemoveQueued(hWnd, true, uIDEvent);
    return TRUE;
}

// ---------------------------------------------------------------------------------------------------------
// Cursors

namespace {
struct S_CursorDef {
    WORD id;
    Qt::CursorShape shape;
};
constexpr S_CursorDef kCursors[] = {
    {32512, Qt::ArrowCursor},     {32513, Qt::IBeamCursor},        {32514, Qt::WaitCursor},
    {32515, Qt::CrossCursor},     {32642, Qt::SizeFDiagCursor},    {32643, Qt::SizeBDiagCursor},
    {32644, Qt::SizeHorCursor},   {32645, Qt::SizeVerCursor},      {32646, Qt::SizeAllCursor},
    {32648, Qt::ForbiddenCursor}, {32649, Qt::PointingHandCursor},
};

const S_CursorDef* CursorDef(std::uintptr_t id) {
    for (const S_CursorDef& c : kCursors)
        if (c.id == id) return &c;
    return nullptr;
}
} // namespace

HCURSOR LoadCursor(HINSTANCE hInstance, LPCTSTR lpCursorName) {
    auto id = reinterpret_cast<std::uintptr_t>(lpCursorName);
    if (hInstance || !CursorDef(id)) return nullptr;
    return reinterpret_cast<HCURSOR>(id);
}

HCURSOR SetCursor(HCURSOR hCursor) {
    auto& ui = Ui();
    HCURSOR old = ui.cursor;
    ui.cursor = hCursor;
    if (S_WndRec* w = Find(ui.hover)) {
        const S_CursorDef* def = CursorDef(reinterpret_cast<std::uintptr_t>(hCursor));
        w->widget->setCursor(def ? def->shape : Qt::BlankCursor);
    }
    return old;
}

HCURSOR GetCursor() {
    return Ui().cursor;
}

ULONG_PTR SetClassLongPtrW(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
    S_WndRec* w = Find(hWnd);
    if (!w || nIndex != GCLP_HCURSOR) return 0;
    HCURSOR old = w->cursor;
    w->cursor = reinterpret_cast<HCURSOR>(dwNewLong);
    return reinterpret_cast<ULONG_PTR>(old);
}

ULONG_PTR GetClassLongPtrW(HWND hWnd, int nIndex) {
    S_WndRec* w = Find(hWnd);
    return w && nIndex == GCLP_HCURSOR ? reinterpret_cast<ULONG_PTR>(w->cursor) : 0;
}

DWORD SetClassLongW(HWND hWnd, int nIndex, LONG dwNewLong) {
    return static_cast<DWORD>(
        SetClassLongPtrW(hWnd, nIndex, static_cast<LONG_PTR>(static_cast<std::uint32_t>(dwNewLong))));
}

DWORD GetClassLongW(HWND hWnd, int nIndex) {
    return static_cast<DWORD>(GetClassLongPtrW(hWnd, nIndex));
}
