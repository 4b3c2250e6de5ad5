// Modal loops: the top-level windows a modal loop disables, the input that a disabled top-level window
// and everything in it (the Qt widgets of its controls and bars included) never gets, and the keyboard that
// such a window passes on to the loop's window in front of it.
#include "ui/wnd_internal.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace vaz_wnd {

namespace {

// A live modal loop: the window last active in it that the loop left enabled (its dialog, message box or
// file dialog; a window of Qt's own over that one), where a window the loop disabled passes the keyboard.
struct S_Loop {
    QPointer<QWidget> popup;
};

// Innermost last.
std::vector<S_Loop*>& Loops() {
    static std::vector<S_Loop*> loops;
    return loops;
}

// The input a disabled window never sees. A button's release is left alone: it clicks nothing without its
// press, and a press taken before the window was disabled must still end.
bool IsBlockedInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::Close:
        return true;
    default:
        return false;
    }
}

// The window of ours a Qt widget belongs to: the widget itself, the control or bar it is part of, or the
// window whose menu, list or floating bar it is. NULL for a window of Qt's own (a file dialog).
const S_WndRec* OwningWindow(QWidget* w) {
    for (; w; w = w->parentWidget()) {
        if (auto* ours = dynamic_cast<WndWidget*>(w)) return Find(ours->m_hwnd);
        if (!w->isWindow()) continue;
        const Qt::WindowType type = w->windowType();
        if (type != Qt::Popup && type != Qt::Tool && type != Qt::ToolTip) return nullptr;
    }
    return nullptr;
}

bool IsDisabledWindow(QWidget* w) {
    const S_WndRec* ours = OwningWindow(w);
    return ours && !IsEnabled(ours);
}

// The window in front of the windows that the innermost loop disabled: the one last active in the loop
// while it still shows, else the innermost modal dialog of Qt's own (a file dialog), else our newest
// top-level window that shows and takes input.
QWidget* LoopPopup() {
    if (Loops().empty()) return nullptr;
    const auto takesKeys = [](QWidget* w) { return w && w->isVisible() && !IsDisabledWindow(w); };
    if (QWidget* last = Loops().back()->popup; takesKeys(last)) return last;
    if (QWidget* modal = QApplication::activeModalWidget(); takesKeys(modal)) return modal;
    const auto& ws = Ui().windows;
    for (auto it = ws.rbegin(); it != ws.rend(); ++it) {
        const S_WndRec* w = it->second;
        if (!w->child && !w->destroying && IsVisible(w) && IsEnabled(w) && w->widget->isVisible())
            return w->widget;
    }
    return nullptr;
}

// As on the desktop, a window disabled by a modal loop that is activated (given the X focus: a window
// manager's focus that follows the pointer, a click with no window manager) or clicked activates the
// loop's window in front of it instead, so that the keys are never left with a window that ignores them.
// Once control is back in the event loop: not from inside Qt's change of the active window.
void PassKeyboardOnLater() {
    static bool queued = false;
    if (queued) return;
    queued = true;
    QTimer::singleShot(0, qApp, [] {
        queued = false;
        if (QApplication::activePopupWidget()) return;
        QWidget* popup = LoopPopup();
        if (!popup || QApplication::activeWindow() == popup) return;
        popup->raise();
        popup->activateWindow();
    });
}

// A window activated during a loop: one the loop disabled passes the keyboard on, any other is the loop's
// window in front from now on.
void NoteActivated(QWidget* w) {
    if (Loops().empty() || !w->isWindow()) return;
    const Qt::WindowType type = w->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip) return;
    if (IsDisabledWindow(w))
        PassKeyboardOnLater();
    else
        Loops().back()->popup = w;
}

// A key that reached a window the loop disabled belongs to the loop's window in front: the X server sends
// the keys to the window under the pointer when a window manager leaves the focus there (twm over a window it
// does not decorate, the floating sheet), which tells the program nothing before the key itself, and a key
// can overtake the loop's window taking the keyboard back.
void PassKeyOn(QEvent* e) {
    static bool passing = false;
    if (passing || (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease)) return;
    QWidget* popup = LoopPopup();
    QWindow* to = popup ? popup->windowHandle() : nullptr;
    if (!to) return;
    PassKeyboardOnLater();
    passing = true;
    const std::unique_ptr<QEvent> key(e->clone());
    QCoreApplication::sendEvent(to, key.get());
    passing = false;
}

class DisabledInputFilter final : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!o->isWidgetType()) return false;
        if (e->type() == QEvent::WindowActivate) NoteActivated(static_cast<QWidget*>(o));
        if (!IsBlockedInput(e->type())) return false;
        if (!IsDisabledWindow(static_cast<QWidget*>(o))) return false;
        if (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonDblClick)
            PassKeyboardOnLater();
        PassKeyOn(e);
        e->ignore();
        return true;
    }
};

} // namespace

void WatchDisabledInput() {
    static DisabledInputFilter* filter = nullptr;
    if (filter || !qApp) return;
    filter = new DisabledInputFilter;
    filter->setParent(qApp);
    qApp->installEventFilter(filter);
}

} // namespace vaz_wnd

using namespace vaz_wnd;

struct cModalScope::S_Keyboard {
    HWND focus = nullptr;
    QPointer<QWidget> active; // also a window of Qt's own (a file dialog under a message box)
    S_Loop loop;
};

cModalScope::cModalScope(HWND owner) : m_keyboard(std::make_unique<S_Keyboard>()), m_owner(owner) {
    ++Ui().modalLoops;
    m_keyboard->focus = ::GetFocus();
    m_keyboard->active = QApplication::activeWindow();
    Loops().push_back(&m_keyboard->loop);
    WatchDisabledInput();
    for (auto& [key, w] : Ui().windows) {
        if (w->child || w->destroying || (w->style & WS_DISABLED)) continue;
        m_disabled.push_back(w->hwnd);
    }
    // Disabling takes the focus away from a window (FocusAwayFrom): it is given back at the end.
    for (HWND h : m_disabled) ::EnableWindow(h, FALSE);
}

namespace {

// The keys were in no window that still shows (a tool window hidden before the loop, whose hiding the
// window system had not yet reported as the loop began): the owner takes them, as the window the desktop
// activates when an owned window closes; a frame passes them on to its view.
QWidget* GiveKeysToOwner(HWND owner) {
    ::SetFocus(owner);
    const S_WndRec* o = Find(owner);
    return o ? o->widget->window() : nullptr;
}

} // namespace

cModalScope::~cModalScope() {
    auto& loops = Loops();
    loops.erase(std::remove(loops.begin(), loops.end(), &m_keyboard->loop), loops.end());
    for (HWND h : m_disabled)
        if (::IsWindow(h)) ::EnableWindow(h, TRUE);
    // The loop's own window is hidden or gone by now, and a window disabled meanwhile took no focus: a focus
    // that still takes keys was put there on purpose (a window the loop left shown) and stays.
    const S_WndRec* now = Find(::GetFocus());
    const bool takesKeys = now && IsVisible(now) && IsEnabled(now) && !HiddenSinceShown(now);
    if (const S_WndRec* was = Find(m_keyboard->focus); !takesKeys && was && IsVisible(was))
        ::SetFocus(was->hwnd);
    // The active window too, whatever activated meanwhile: without a window manager the keyboard would
    // otherwise stay with the closed dialog's window, that is with no window at all.
    QWidget* top = nullptr;
    if (const S_WndRec* f = Find(::GetFocus()); f && IsVisible(f))
        top = f->widget->window();
    else if (m_keyboard->active && m_keyboard->active->window()->isVisible())
        top = m_keyboard->active->window();
    else if (const S_WndRec* o = Find(m_owner); o && IsVisible(o) && IsEnabled(o))
        top = GiveKeysToOwner(o->hwnd);
    if (top && top->isVisible()) top->activateWindow();
}
