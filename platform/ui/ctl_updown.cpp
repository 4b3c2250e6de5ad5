/*
 * Keeps the range and the position as integers attached to the window handle and moves them by two
 * Qt arrow buttons. The program's calls are turned into UDM_ messages, which DefWindowProc answers
 * through the Store and Tell helpers, so both interfaces share one state. An arrow's click goes to
 * Arrow, which asks the parent first and then stores the new position. The range may run
 * downwards, so code that limits a position sorts the bounds first.
 */
#include "ui/ctl_updown.h"

#include "ui/ctl_host.h"

#include <QBoxLayout>
#include <QToolButton>
#include <QWidget>

#include <algorithm>
#include <cstdint>

namespace {

const char* const kLowerValue = "vazLower";
const char* const kUpperValue = "vazUpper";
const char* const kPosValue = "vazPos";

int Clamp(HWND h, int pos) {
    // std::clamp needs its lower limit first, while the default range has 100 as lower and 0 as
    // upper.
    int lo = ctl::WindowInt(h, kLowerValue), hi = ctl::WindowInt(h, kUpperValue);
    return std::clamp(pos, std::min(lo, hi), std::max(lo, hi));
}

// An arrow pressed (or repeating): the parent may refuse the change; otherwise the position moves.
void Arrow(HWND h, bool up) {
    if (!::IsWindow(h)) return;
    int lo = ctl::WindowInt(h, kLowerValue), hi = ctl::WindowInt(h, kUpperValue);
    // In a range from 0 to 10 the up arrow gives +1 and the down arrow -1; equal bounds count as
    // rising.
    int delta = (hi >= lo) == up ? 1 : -1;
    NMUPDOWN nm{};
    nm.iPos = ctl::WindowInt(h, kPosValue);
    nm.iDelta = delta;
    // The parent's handler may destroy the control, so the handle is tested again before anything
    // is stored.
    if (ctl::NotifyParentNm(h, nm.hdr, UDN_DELTAPOS) || !::IsWindow(h)) return;
    // Read back from the structure, so a parent may change iPos or iDelta in its handler. The sum
    // is 64 bits wide because a position at INT_MAX plus 1 would overflow an int.
    long long next = static_cast<long long>(nm.iPos) + nm.iDelta;
    int low = std::min(lo, hi), high = std::max(lo, hi);
    CWnd* w = CWnd::FromHandle(h);
    // In a range of 0 to 100, a step to 101 goes to 0 and a step to -1 goes to 100. Without the
    // style the clamp below stops at the bound.
    if (w && (w->GetStyle() & UDS_WRAP) && (next < low || next > high)) next = next < low ? high : low;
    ctl::SetWindowInt(h, kPosValue, static_cast<int>(std::clamp<long long>(next, low, high)));
}

// UDM_SETRANGE and UDM_SETRANGE32: the position is clamped into the new range.
LRESULT StoreRange(HWND h, int lower, int upper) {
    ctl::SetWindowInt(h, kLowerValue, lower);
    ctl::SetWindowInt(h, kUpperValue, upper);
    // Must follow the two bounds, because Clamp reads them back from the window.
    ctl::SetWindowInt(h, kPosValue, Clamp(h, ctl::WindowInt(h, kPosValue)));
    return 0;
}

LRESULT TellRange(HWND h, int* lower, int* upper) {
    // Either pointer may be null when the caller wants one bound.
    if (lower) *lower = ctl::WindowInt(h, kLowerValue);
    if (upper) *upper = ctl::WindowInt(h, kUpperValue);
    return 0;
}

// UDM_SETPOS and UDM_SETPOS32: the previous position.
LRESULT StorePos(HWND h, int pos) {
    int old = ctl::WindowInt(h, kPosValue);
    ctl::SetWindowInt(h, kPosValue, Clamp(h, pos));
    return old;
}

QToolButton* MakeArrow(HWND h, Qt::ArrowType type, bool up) {
    auto* b = new QToolButton;
    b->setArrowType(type);
    b->setAutoRepeat(true);
    b->setAutoRepeatDelay(kUpDownRepeatDelay);
    b->setAutoRepeatInterval(kUpDownRepeatPeriod);
    // A click must not take the focus from the field the user is working in.
    b->setFocusPolicy(Qt::NoFocus);
    // Ignoring the size hints lets the layout divide the pad evenly, however small it is.
    b->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    b->setObjectName(QLatin1String(up ? "up" : "down"));
    // With auto-repeat on, Qt emits clicked for each repeat too, so a held arrow goes through the
    // same path. The handle is captured by value and tested in Arrow.
    QObject::connect(b, &QToolButton::clicked, b, [h, up] { Arrow(h, up); });
    return b;
}

} // namespace

void CSpinButtonCtrl::SetRange(short nLower, short nUpper) {
    // The upper bound travels in the low word. The receiver casts each word back to short, so -5
    // arrives as -5 and not as 65531.
    SendMessage(UDM_SETRANGE, 0, MAKELONG(static_cast<WORD>(nUpper), static_cast<WORD>(nLower)));
}

void CSpinButtonCtrl::SetRange32(int nLower, int nUpper) {
    SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(nLower), static_cast<LPARAM>(nUpper));
}

void CSpinButtonCtrl::GetRange(int& nLower, int& nUpper) const {
    ::SendMessage(m_hWnd, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&nLower),
                  reinterpret_cast<LPARAM>(&nUpper));
}

int CSpinButtonCtrl::SetPos(int nPos) {
    return static_cast<int>(SendMessage(UDM_SETPOS32, 0, static_cast<LPARAM>(nPos)));
}

int CSpinButtonCtrl::GetPos() const {
    return static_cast<int>(::SendMessage(m_hWnd, UDM_GETPOS32, 0, 0));
}

// The pad of two arrows, in the classic default range that runs from 100 down to 0.
void CSpinButtonCtrl::CreateWidget(LPCTSTR) {
    HWND h = m_hWnd;
    ctl::SetWindowInt(h, kLowerValue, 100);
    ctl::SetWindowInt(h, kUpperValue, 0);
    auto* pad = new QWidget;
    pad->setFocusPolicy(Qt::NoFocus);
    bool horizontal = GetStyle() & UDS_HORZ;
    // Right to left puts the first button added, the up arrow, on the right.
    auto* layout = new QBoxLayout(horizontal ? QBoxLayout::RightToLeft : QBoxLayout::TopToBottom, pad);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(MakeArrow(h, horizontal ? Qt::RightArrow : Qt::UpArrow, true));
    layout->addWidget(MakeArrow(h, horizontal ? Qt::LeftArrow : Qt::DownArrow, false));
    ctl::Host(h, pad);
}

LRESULT CSpinButtonCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND h = m_hWnd;
    switch (message) {
    case UDM_SETRANGE:
        return StoreRange(h, static_cast<short>(HIWORD(lParam)), static_cast<short>(LOWORD(lParam)));
    case UDM_SETRANGE32:
        return StoreRange(h, static_cast<int>(wParam), static_cast<int>(lParam));
    case UDM_GETRANGE:
        // Each bound keeps its low 16 bits: 70000 comes back as 4464. UDM_GETRANGE32 gives the
        // full values.
        return MAKELONG(static_cast<WORD>(ctl::WindowInt(h, kUpperValue)),
                        static_cast<WORD>(ctl::WindowInt(h, kLowerValue)));
    case UDM_GETRANGE32:
        return TellRange(h, reinterpret_cast<int*>(wParam), reinterpret_cast<int*>(lParam));
    case UDM_SETPOS:
        return StorePos(h, static_cast<short>(LOWORD(lParam)));
    case UDM_SETPOS32:
        return StorePos(h, static_cast<int>(lParam));
    case UDM_GETPOS:
        return MAKELONG(static_cast<WORD>(ctl::WindowInt(h, kPosValue)), 0);
    case UDM_GETPOS32:
        return ctl::WindowInt(h, kPosValue);
    default:
        return CHostedCtrl::DefWindowProc(message, wParam, lParam);
    }
}
