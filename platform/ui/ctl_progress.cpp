/*
 * Runs a progress bar on a QProgressBar, with the members sending PBM_ messages that DefWindowProc
 * carries out. The widget holds the position; the range as the caller gave it and the step are
 * kept as window values, so they belong to the window and not to the CProgressCtrl. Position
 * changes go through MoveTo or StoreRange, which clamp them to the bar's range.
 */
#include "ui/ctl_progress.h"

#include "ui/ctl_host.h"

#include <QProgressBar>

#include <algorithm>
#include <cstdint>

namespace {

const char* const kLowerValue = "vazLower";
const char* const kUpperValue = "vazUpper";
const char* const kStepValue = "vazStep";

QProgressBar* BarOf(HWND h) {
    return ctl::HostedAs<QProgressBar>(h);
}

// The bar needs its minimum first, while PBM_GETRANGE answers the bounds as they were given: for
// 100, 0 the bar runs 0..100 and the window keeps 100 and 0.
void StoreRange(HWND h, int lower, int upper) {
    ctl::SetWindowInt(h, kLowerValue, lower);
    ctl::SetWindowInt(h, kUpperValue, upper);
    if (QProgressBar* bar = BarOf(h)) {
        // Read first, because setRange resets a bar whose value falls outside the new range. At
        // 80, a change to 0..50 ends at 50.
        int pos = bar->value();
        bar->setRange(std::min(lower, upper), std::max(lower, upper));
        bar->setValue(std::clamp(pos, bar->minimum(), bar->maximum()));
    }
}

// Moves to `pos` clamped to the range; the previous position.
int MoveTo(HWND h, long long pos) {
    QProgressBar* bar = BarOf(h);
    if (!bar) return 0;
    int old = bar->value();
    // QProgressBar ignores a value outside its range, so without the clamp the bar would stay
    // where it was.
    bar->setValue(static_cast<int>(std::clamp<long long>(pos, bar->minimum(), bar->maximum())));
    return old;
}

// PBM_SETRANGE and PBM_SETRANGE32: the previous range, 16 bits each.
LRESULT ReplaceRange(HWND h, int lower, int upper) {
    // Read before StoreRange overwrites it. The lower bound is the low word: 0..100 gives
    // 0x00640000.
    LRESULT old = MAKELONG(static_cast<WORD>(ctl::WindowInt(h, kLowerValue)),
                           static_cast<WORD>(ctl::WindowInt(h, kUpperValue)));
    StoreRange(h, lower, upper);
    return old;
}

LRESULT ReplaceStep(HWND h, int step) {
    int old = ctl::WindowInt(h, kStepValue);
    ctl::SetWindowInt(h, kStepValue, step);
    return old;
}

// Past the upper bound the position starts again from the lower.
LRESULT StepOnce(HWND h) {
    QProgressBar* bar = BarOf(h);
    if (!bar) return 0;
    // Added in 64 bits so that a position near the int limit cannot overflow. In 0..100 with step
    // 10, 95 gives 105 and wraps to 5.
    long long next = static_cast<long long>(bar->value()) + ctl::WindowInt(h, kStepValue);
    if (next > bar->maximum()) next = bar->minimum() + (next - bar->maximum());
    // A negative step wraps the other way: 5 with step -10 gives -5 and lands on 95.
    if (next < bar->minimum()) next = bar->maximum() - (bar->minimum() - next);
    return MoveTo(h, next);
}

} // namespace

void CProgressCtrl::SetRange(short nLower, short nUpper) {
    SendMessage(PBM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(nLower), static_cast<WORD>(nUpper)));
}

void CProgressCtrl::SetRange32(int nLower, int nUpper) {
    SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(nLower), static_cast<LPARAM>(nUpper));
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
    nLower = static_cast<int>(::SendMessage(m_hWnd, PBM_GETRANGE, TRUE, 0));
    nUpper = static_cast<int>(::SendMessage(m_hWnd, PBM_GETRANGE, FALSE, 0));
}

int CProgressCtrl::GetPos() const {
    return static_cast<int>(::SendMessage(m_hWnd, PBM_GETPOS, 0, 0));
}

int CProgressCtrl::SetPos(int nPos) {
    return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos), 0));
}

int CProgressCtrl::StepIt() {
    return static_cast<int>(SendMessage(PBM_STEPIT, 0, 0));
}

// The bar at 0 in 0..100, stepping by 10.
void CProgressCtrl::CreateWidget(LPCTSTR) {
    auto* bar = new QProgressBar;
    bar->setTextVisible(false);
    // The bar takes no input, so it must not take the focus either.
    bar->setFocusPolicy(Qt::NoFocus);
    bar->setOrientation((GetStyle() & PBS_VERTICAL) ? Qt::Vertical : Qt::Horizontal);
    bar->setRange(0, 100);
    bar->setValue(0);
    ctl::Host(m_hWnd, bar);
    // The lower bound needs no entry, since a window value reads as 0 until set.
    ctl::SetWindowInt(m_hWnd, kUpperValue, 100);
    ctl::SetWindowInt(m_hWnd, kStepValue, 10);
}

LRESULT CProgressCtrl::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    HWND h = m_hWnd;
    switch (message) {
    case PBM_SETRANGE:
        // The casts to short bring back the sign lost in the packed words: -10 travels as 0xFFF6.
        return ReplaceRange(h, static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
    case PBM_SETRANGE32:
        return ReplaceRange(h, static_cast<int>(wParam), static_cast<int>(lParam));
    case PBM_GETRANGE:
        return ctl::WindowInt(h, wParam ? kLowerValue : kUpperValue);
    case PBM_GETPOS:
        return BarOf(h) ? BarOf(h)->value() : 0;
    case PBM_SETPOS:
        return MoveTo(h, static_cast<int>(wParam));
    case PBM_DELTAPOS:
        // The offset is signed and the sum is made in 64 bits, so a large one ends at a bound
        // instead of overflowing.
        return MoveTo(h, static_cast<long long>(GetPos()) + static_cast<int>(wParam));
    case PBM_SETSTEP:
        return ReplaceStep(h, static_cast<int>(wParam));
    case PBM_STEPIT:
        return StepOnce(h);
    default:
        return CHostedCtrl::DefWindowProc(message, wParam, lParam);
    }
}
