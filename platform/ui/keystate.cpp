// Lock-key states from the X server's keyboard indicators, through the xcb platform's Xlib display.
#include "ui/keystate.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <algorithm>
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

Display* XDisplay() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// The indicator's atom, looked up once per display. Only an existing atom can name an indicator: a keymap
// without it reads as off.
Atom IndicatorAtom(Display* display, int index) {
    static Display* known = nullptr;
    static Atom atoms[std::size(kIndicatorNames)] = {};
    if (display != known) {
        known = display;
        std::fill(std::begin(atoms), std::end(atoms), None);
    }
    if (atoms[index] == None) atoms[index] = XInternAtom(display, kIndicatorNames[index], True);
    return atoms[index];
}

BOOL DisplayLockKeyToggled(int index) {
    Display* display = XDisplay();
    if (!display) return FALSE;
    const Atom atom = IndicatorAtom(display, index);
    Bool on = False;
    if (atom == None || !XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) return FALSE;
    return on ? TRUE : FALSE;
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
}
