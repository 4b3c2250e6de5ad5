// Lock-key states from the X server's keyboard indicators, through the xcb platform's Xlib display: read
// once, then followed through the indicator events the server sends, so that asking costs no round trip.
#include "ui/keystate.h"

#include "ui/wnd_internal.h"

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QtGui/qguiapplication_platform.h>

#include <cstdint>
#include <cstring>
#include <iterator>

// Xlib's macros (None, Bool, Status, True, False) must not reach anything included above.
#include <X11/XKBlib.h>

namespace {

std::function<BOOL(UINT)>& Source() {
    static std::function<BOOL(UINT)> source;
    return source;
}

// The lock keys and the names of their indicators; -1 for any other key.
int LockIndex(UINT nVirtKey) {
    switch (nVirtKey) {
    case VK_CAPITAL:
        return 0;
    case VK_NUMLOCK:
        return 1;
    case VK_SCROLL:
        return 2;
    default:
        return -1;
    }
}
constexpr const char* kIndicatorNames[] = {"Caps Lock", "Num Lock", "Scroll Lock"};
constexpr int kLockKeys = static_cast<int>(std::size(kIndicatorNames));

Display* XDisplay() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// The indicators of one display: which bit of the server's indicator state each lock key is, and that state
// as the last event left it. An indicator the keymap does not name reads as off.
class IndicatorWatch final : public QAbstractNativeEventFilter {
public:
    explicit IndicatorWatch(Display* display) : m_display(display) {
        int opcode = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion;
        if (!XkbQueryExtension(display, &opcode, &m_eventBase, &error, &major, &minor)) return;
        for (int i = 0; i < kLockKeys; ++i) {
            const Atom atom = XInternAtom(display, kIndicatorNames[i], True);
            int index = -1;
            if (atom != None && XkbGetNamedIndicator(display, atom, &index, nullptr, nullptr, nullptr))
                m_bits[i] = index >= 0 && index < 32 ? 1u << index : 0;
        }
        XkbSelectEvents(display, XkbUseCoreKbd, XkbIndicatorStateNotifyMask, XkbIndicatorStateNotifyMask);
        unsigned int state = 0;
        if (XkbGetIndicatorState(display, XkbUseCoreKbd, &state) == Success) m_state = state;
        m_valid = true;
        if (auto* dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->installNativeEventFilter(this);
    }

    Display* display() const { return m_display; }
    BOOL Toggled(int index) const { return m_valid && (m_state & m_bits[index]) ? TRUE : FALSE; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") return false;
        // The wire form of the indicator event: type, XKB type, sequence, time, device, pad, state, changed.
        const auto* bytes = static_cast<const std::uint8_t*>(message);
        if ((bytes[0] & 0x7f) != m_eventBase || bytes[1] != XkbIndicatorStateNotify) return false;
        std::uint32_t state = 0;
        std::memcpy(&state, bytes + 12, sizeof state);
        if (state != m_state) {
            m_state = state;
            VazLockKeysChanged();
        }
        return false;
    }

private:
    Display* m_display;
    int m_eventBase = -1;
    std::uint32_t m_bits[kLockKeys] = {};
    std::uint32_t m_state = 0;
    bool m_valid = false;
};

BOOL DisplayLockKeyToggled(int index) {
    // Asked three times by every idle update: the display is looked up once for each application object.
    static QPointer<QCoreApplication> app;
    static IndicatorWatch* watch = nullptr;
    if (!app || app != QCoreApplication::instance()) {
        app = QCoreApplication::instance();
        Display* display = XDisplay();
        if (!watch || !display || watch->display() != display) {
            delete watch; // the display of an earlier application object
            watch = display ? new IndicatorWatch(display) : nullptr;
        }
    }
    return watch ? watch->Toggled(index) : FALSE;
}

} // namespace

BOOL VazLockKeyToggled(UINT nVirtKey) {
    const int index = LockIndex(nVirtKey);
    if (index < 0) return FALSE;
    const auto& source = Source();
    return source ? (source(nVirtKey) ? TRUE : FALSE) : DisplayLockKeyToggled(index);
}

void VazSetLockKeySource(std::function<BOOL(UINT nVirtKey)> source) {
    Source() = std::move(source);
    VazLockKeysChanged();
}

void VazLockKeysChanged() {
    VazUiRequestIdle();
}
