// Modal loops: the top-level windows a modal loop disables, and the input that a disabled top-level window
// and everything in it (the Qt widgets of its controls and bars included) never gets.
#include "ui/wnd_internal.h"

#include <QApplication>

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

cModalScope::cModalScope() {
    for (auto& [key, w] : Ui().windows) {
        if (w->child || w->destroying || (w->style & WS_DISABLED)) continue;
        m_disabled.push_back(w->hwnd);
    }
    for (HWND h : m_disabled) ::EnableWindow(h, FALSE);
}

cModalScope::~cModalScope() {
    for (HWND h : m_disabled)
        if (::IsWindow(h)) ::EnableWindow(h, TRUE);
}
