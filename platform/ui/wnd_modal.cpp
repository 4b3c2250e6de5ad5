// Modal loops: the top-level windows a modal loop disables, and the input that a disabled top-level window
// and everything in it (the Qt widgets of its controls and bars included) never gets.
#include "ui/wnd_internal.h"

#include <QApplication>
#include <QPointer>

namespace vaz_wnd {

namespace {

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

class DisabledInputFilter final : public QObject {
protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (!IsBlockedInput(e->type()) || !o->isWidgetType()) return false;
        const S_WndRec* w = OwningWindow(static_cast<QWidget*>(o));
        if (!w || IsEnabled(w)) return false;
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
};

cModalScope::cModalScope(HWND owner) : m_keyboard(std::make_unique<S_Keyboard>()), m_owner(owner) {
    ++Ui().modalLoops;
    m_keyboard->focus = ::GetFocus();
    m_keyboard->active = QApplication::activeWindow();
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
