/*
 * Small window and font lookups for the control code, built on CWnd::FromHandle and memory DCs.
 */
#include "ui/ctl_shared.h"

#include <algorithm>

namespace ctl {

std::wstring WindowText(HWND h) {
    CWnd* w = CWnd::FromHandle(h);
    if (!w) return {};
    int n = w->GetWindowTextLength();
    // One place more than the length, for the terminating null that GetWindowText writes; the
    // resize then trims the string to what was really copied.
    std::wstring s(static_cast<std::size_t>(n) + 1, L'\0');
    n = w->GetWindowText(s.data(), n + 1);
    s.resize(static_cast<std::size_t>(std::max(n, 0)));
    return s;
}

void NotifyParent(HWND h, UINT code) {
    if (HWND parent = ::GetParent(h))
        ::SendMessage(parent, WM_COMMAND,
                      MAKEWPARAM(static_cast<WORD>(::GetDlgCtrlID(h)), static_cast<WORD>(code)),
                      reinterpret_cast<LPARAM>(h));
}

bool HasEdge(HWND h) {
    CWnd* w = CWnd::FromHandle(h);
    return w && ((w->GetStyle() & WS_BORDER) || (w->GetExStyle() & WS_EX_CLIENTEDGE));
}

void MeasuringDC(CDC& dc, HFONT font) {
    dc.CreateCompatibleDC(nullptr);
    dc.SelectObject(font);
}

TEXTMETRICW MetricsOf(HFONT font) {
    CDC dc;
    MeasuringDC(dc, font);
    // Zeroed first, so a failed query yields zeros and not stray values.
    TEXTMETRICW tm{};
    dc.GetTextMetrics(&tm);
    return tm;
}

} // namespace ctl
