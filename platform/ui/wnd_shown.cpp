// When what a window painted has reached the screen: the start-up measurement waits for it.
#include "ui/wnd_internal.h"

#include <QGuiApplication>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

// Xlib's macros (None, Bool, Status, True, False) must not reach anything included above.
#include <X11/Xlib.h>

namespace {

// The display server has taken every request sent so far (an X server draws a put image when it takes it).
void SyncDisplay() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (Display* display = x11 ? x11->display() : nullptr) XSync(display, False);
}

// Waits for the widget's next Qt paint; Qt flushes the top-level window's backing store right after its
// paints.
class ShownWatch final : public QObject {
public:
    explicit ShownWatch(std::function<void()> shown) : m_shown(std::move(shown)) {}

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                SyncDisplay();
                const auto shown = std::move(m_shown);
                deleteLater();
                shown();
            });
        }
        return false;
    }

private:
    std::function<void()> m_shown;
};

} // namespace

void VazUiWhenShown(HWND h, std::function<void()> shown) {
    QWidget* widget = VazUiWidgetOf(h);
    if (!widget) {
        shown();
        return;
    }
    auto* watch = new ShownWatch(std::move(shown));
    watch->setParent(widget);
    widget->installEventFilter(watch);
    widget->update();
}
