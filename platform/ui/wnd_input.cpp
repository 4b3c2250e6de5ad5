// Mouse and keyboard state: the window under the pointer, mouse-leave tracking, capture, focus and key state.
#include "ui/dialog.h"
#include "ui/keystate.h"
#include "ui/wnd_internal.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>

#include <algorithm>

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

// ---------------------------------------------------------------------------------------------------------
// Focus

namespace {

// The window whose focus a Qt widget stands for: our window's own widget, or the control widget it hosts
// (its focus proxy) and anything inside that. NULL for a widget that is not ours, also a bare Qt widget
// laid into one of our windows.
HWND WindowOfWidget(QWidget* widget) {
    QWidget* inner = nullptr;
    for (QWidget* q = widget; q; inner = q, q = q->parentWidget()) {
        auto* own = dynamic_cast<WndWidget*>(q);
        if (!own) continue;
        if (!own->m_hwnd || (inner && own->focusProxy() != inner)) return nullptr;
        return Find(own->m_hwnd) ? own->m_hwnd : nullptr;
    }
    return nullptr;
}

// Our focus follows Qt's keyboard focus, and the active window follows our focus. The order of Qt's events
// this relies on:
//  1. A move of Qt's focus sends FocusOut to the widget losing it and FocusIn to the one taking it, then
//     emits QApplication::focusChanged. The application's event filter sees the events first: at the
//     signal, the cause of the move is known.
//  2. A change of the active window sends its QWindow a FocusIn, then moves the focus to the window's focus
//     widget, both with ActiveWindowFocusReason and from inside Qt's handling of that change, which goes on
//     with the windows it started with afterwards.
//  3. A zero single shot runs once control is back in the event loop, after the events already posted, in
//     the order queued.
// A move with another cause is followed at once. A move made by an activation is followed once that change
// is over (3), and only if Qt's focus is still there then and no focus was given since: the focus messages'
// handlers may run a modal loop (a refused value's message), which must not run inside Qt's change (2; the
// loop may delete its windows), and of activations queued one after another, or an activation and a focus
// given after it, only the last one counts.
class cFocusFollower {
public:
    // From the first call on, once a Qt application exists.
    void Watch();
    // The active window follows our focus once control is back in the event loop: the window the focus is
    // in by then, so that the focus given last wins over windows focused on the way.
    void ActivateFocusWindowLater();
    // The focus was given to a window (or taken from all): an activation followed later is older.
    void Requested() { ++m_nRequests; }
    void Overtaken();

private:
    // Why Qt's focus moved last: the reason of the last focus-in, or of a widget's focus-out when the focus
    // went to no widget (1).
    enum class E_Cause { kOther, kActivation };
    enum class E_Watch { kOff, kOn };
    // Whether Qt's next report of a move is followed, or past (FocusMoveOvertaken).
    enum class E_Report { kFollow, kPast };
    // Whether a single shot that activates the focus window is on its way.
    enum class E_Activate { kIdle, kQueued };

    class cCauseFilter final : public QObject {
    public:
        cCauseFilter(QObject* parent, cFocusFollower& follower) : QObject(parent), m_follower(follower) {}

    protected:
        bool eventFilter(QObject* o, QEvent* e) override;

    private:
        cFocusFollower& m_follower;
    };

    void QtFocusChanged(QWidget* old, QWidget* now);
    void PressedIn(QWidget* w);
    void BarRefocusedLater(QMenuBar* bar);
    void LeaveBar(QMenuBar* bar);
    void FollowActivation(HWND from, HWND to);
    void Follow(HWND from, HWND to);
    void ActivateFocusWindow();

    E_Cause m_cause = E_Cause::kOther;
    E_Watch m_watch = E_Watch::kOff;
    E_Activate m_activate = E_Activate::kIdle;
    unsigned m_nRequests = 0;   // focus requests so far
    HWND m_barKeeper = nullptr; // our focus window when a menu bar last took Qt's focus
    E_Report m_report = E_Report::kFollow;
};

cFocusFollower& Follower() {
    static cFocusFollower follower;
    return follower;
}

void cFocusFollower::Watch() {
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (m_watch == E_Watch::kOn || !app) return;
    m_watch = E_Watch::kOn;
    app->installEventFilter(new cCauseFilter(app, *this));
    QObject::connect(app, &QApplication::focusChanged, app,
                     [this](QWidget* old, QWidget* now) { QtFocusChanged(old, now); });
}

bool cFocusFollower::cCauseFilter::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::MouseButtonPress && o->isWidgetType())
        m_follower.PressedIn(static_cast<QWidget*>(o));
    if (e->type() == QEvent::FocusIn || (e->type() == QEvent::FocusOut && o->isWidgetType()))
        m_follower.m_cause = static_cast<QFocusEvent*>(e)->reason() == Qt::ActiveWindowFocusReason
                                 ? E_Cause::kActivation
                                 : E_Cause::kOther;
    return false;
}

// Qt moved its focus. A move from our focus window to a widget that is not ours (or to none, when the
// program loses the keyboard) takes the focus from it, as the system does when another window takes it. A
// pop-up (a menu, a dropped list) takes the keys but not the focus, and so does a menu bar the keyboard
// entered (Alt, F10): the menus leave the focus where it is, and a move away from the bar is one away from
// the window that kept it.
void cFocusFollower::QtFocusChanged(QWidget* old, QWidget* now) {
    // The report of a move overtaken under way comes with Qt's focus as it is by then (often none, the
    // message having taken the activation): followed, it would take the focus from the window that has it.
    if (m_report == E_Report::kPast) {
        m_report = E_Report::kFollow;
        if (S_WndRec* f = Find(Ui().focus); f && IsVisible(f) && IsEnabled(f))
            f->widget->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (auto* bar = qobject_cast<QMenuBar*>(now)) {
        if (m_cause == E_Cause::kActivation)
            BarRefocusedLater(bar);
        else
            m_barKeeper = Ui().focus;
        return;
    }
    if (QApplication::activePopupWidget() || (now && now->window()->windowType() == Qt::Popup)) return;
    const HWND to = now ? WindowOfWidget(now) : nullptr;
    const HWND from = qobject_cast<QMenuBar*>(old) ? Ui().focus : old ? WindowOfWidget(old) : nullptr;
    if (m_cause != E_Cause::kActivation) {
        Follow(from, to);
        return;
    }
    const unsigned requests = m_nRequests;
    QTimer::singleShot(0, qApp, [this, from, to, requests] {
        // A focus given since is newer than the activation: the last request wins.
        if (requests == m_nRequests) FollowActivation(from, to);
    });
}

// Qt reports a move at once after the focus-in that ran the loop. A focus-in sent alone (a pop-up closing
// sends one to the focus widget) has no report: the mark does not outlast the event being handled.
void cFocusFollower::Overtaken() {
    m_report = E_Report::kPast;
    QTimer::singleShot(0, qApp, [this] { m_report = E_Report::kFollow; });
}

// A menu bar the keyboard entered keeps Qt's focus until a key leaves it; a click anywhere else in its window
// leaves it too, as on the desktop.
void cFocusFollower::PressedIn(QWidget* w) {
    auto* bar = qobject_cast<QMenuBar*>(QApplication::focusWidget());
    if (bar && bar != w && !bar->isAncestorOf(w) && w->window() == bar->window()) LeaveBar(bar);
}

// A window activated again gives its menu bar back the focus it had when the window was left: the bar left
// the keyboard mode then (a window manager may take the activation away for a moment when a menu closes).
// Once that activation is over, and unless a focus was given since, the bar lets the focus go.
void cFocusFollower::BarRefocusedLater(QMenuBar* bar) {
    QTimer::singleShot(0, bar, [this, bar, requests = m_nRequests] {
        if (requests == m_nRequests && QApplication::focusWidget() == bar &&
            !QApplication::activePopupWidget())
            LeaveBar(bar);
    });
}

// The keys go back from the menu bar to the window whose focus it held, when that is in the bar's window.
void cFocusFollower::LeaveBar(QMenuBar* bar) {
    const HWND keeper = Ui().focus ? Ui().focus : m_barKeeper;
    const S_WndRec* k = Find(keeper);
    if (!k || k->widget->window() != bar->window() || !IsVisible(k) || !IsEnabled(k)) {
        bar->clearFocus();
    } else if (Ui().focus == keeper) {
        k->widget->setFocus(Qt::OtherFocusReason);
    } else {
        ::SetFocus(keeper);
    }
}

void cFocusFollower::FollowActivation(HWND from, HWND to) {
    QWidget* q = QApplication::focusWidget();
    const HWND at = q ? WindowOfWidget(q) : nullptr;
    if (at != to || (QApplication::activePopupWidget() && !to)) return;
    m_cause = E_Cause::kActivation; // the move followed is the activation's, whatever moved since
    Follow(from, to);
}

// The move Qt's focus made, as our focus follows it. A window activated again gets back the focus it had,
// which Qt may remember otherwise (it was given while the window was inactive).
void cFocusFollower::Follow(HWND from, HWND to) {
    auto& ui = Ui();
    if (to) {
        if (ui.focus == to) return;
        S_WndRec* f = Find(ui.focus);
        S_WndRec* t = Find(to);
        if (m_cause == E_Cause::kActivation && f && t && f->widget->window() == t->widget->window() &&
            IsVisible(f) && IsEnabled(f)) {
            f->widget->setFocus(Qt::OtherFocusReason);
            return;
        }
        SetFocus(to);
        return;
    }
    if (!from || from != ui.focus) return;
    ui.focus = nullptr;
    SendMessage(from, WM_KILLFOCUS, 0, 0);
}

void cFocusFollower::ActivateFocusWindowLater() {
    if (m_activate == E_Activate::kQueued) return;
    m_activate = E_Activate::kQueued;
    QTimer::singleShot(0, qApp, [this] {
        m_activate = E_Activate::kIdle;
        ActivateFocusWindow();
    });
}

void cFocusFollower::ActivateFocusWindow() {
    S_WndRec* f = Find(Ui().focus);
    if (!f || !IsVisible(f) || !IsEnabled(f)) return;
    QWidget* top = f->widget->window();
    if (top->isVisible() && !top->isActiveWindow() && !QApplication::activePopupWidget())
        top->activateWindow();
}

} // namespace

bool HiddenSinceShown(const S_WndRec* w) {
    for (; w; w = w->child ? w->parent : nullptr)
        if (w->shown && !(w->style & WS_VISIBLE)) return true;
    return false;
}

bool IsTabStop(const S_WndRec* c) {
    return (c->style & WS_TABSTOP) && (c->style & WS_VISIBLE) && !(c->style & WS_DISABLED);
}

void WatchQtFocus() {
    Follower().Watch();
}

void FocusMoveOvertaken() {
    Follower().Overtaken();
}

HWND NextTabStop(const S_WndRec* parent, const S_WndRec* from, bool back) {
    const auto& cs = parent->children;
    const int n = static_cast<int>(cs.size());
    const int at = static_cast<int>(std::find(cs.begin(), cs.end(), from) - cs.begin());
    for (int k = 1; k <= n; ++k) {
        // Without a starting window: the first stop (the last one backwards).
        int i = at >= n ? (back ? n - k : k - 1) : (at + (back ? n - k : k)) % n;
        if (cs[i] != from && IsTabStop(cs[i])) return cs[i]->hwnd;
    }
    return nullptr;
}

void FocusAwayFrom(S_WndRec* w) {
    S_WndRec* f = Find(Ui().focus);
    if (!f || !IsInSubtree(f, w)) return;
    HWND to = nullptr;
    if (w->child && w->parent) {
        S_WndRec* p = w->parent;
        if (dynamic_cast<CDialog*>(p->owner)) to = NextTabStop(p, w, false);
        for (; !to && p; p = p->child ? p->parent : nullptr)
            if (IsVisible(p) && IsEnabled(p)) to = p->hwnd;
    }
    SetFocus(to);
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
    // A disabled window, or one inside a disabled window, takes no focus, as it takes no input. A modal loop
    // disables the program's other windows: a control refocused there (after a refused value's message, or
    // by Qt as it activates such a window) would lose the focus to the dialog again at once, and its focus
    // loss repeat for ever. So would a control refocused in a window being hidden: a window hidden since it
    // was shown takes none either (one not shown yet does: a dialog focuses a control before it appears).
    if (hWnd && (!w || !IsEnabled(w) || HiddenSinceShown(w))) return nullptr;
    Follower().Requested();
    if (hWnd == old) {
        if (hWnd) Follower().ActivateFocusWindowLater();
        return old;
    }
    ui.focus = hWnd;
    if (S_WndRec* o = Find(old)) {
        if (!w && o->widget->hasFocus()) o->widget->clearFocus();
        SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hWnd), 0);
    }
    if (S_WndRec* a = Find(hWnd); a && ui.focus == hWnd) {
        a->widget->setFocus(Qt::OtherFocusReason);
        Follower().ActivateFocusWindowLater();
        SendMessage(hWnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
        // A dialog draws the push button that Return would press as its default.
        if (S_WndRec* c = Find(hWnd); c && ui.focus == hWnd && c->child && c->parent)
            if (auto* dialog = dynamic_cast<CDialog*>(c->parent->owner)) dialog->DefaultFollowsFocus(hWnd);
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
