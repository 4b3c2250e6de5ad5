// Helpers shared by the standard controls and the dialog code: window text, parent notification, the edge
// style and font metrics. Internal to the ui folder.
#pragma once

#include "ui/wnd.h"

#include <string>

namespace ctl {

// The window's whole text; empty for a handle that is no window.
std::wstring WindowText(HWND h);

// WM_COMMAND to the parent with the control's id, the code and the control's handle.
void NotifyParent(HWND h, UINT code);

// WS_BORDER or WS_EX_CLIENTEDGE: the control draws a sunken two-pixel edge.
bool HasEdge(HWND h);

// A memory DC with the font selected, for measuring text.
void MeasuringDC(CDC& dc, HFONT font);
TEXTMETRICW MetricsOf(HFONT font);

// Selects a font into a DC for its lifetime, then puts the previous one back.
class cSelectedFont {
public:
    cSelectedFont(CDC& dc, HFONT font)
        : m_dc(dc), m_previous(CGdiObject::FromHandle(dc.SelectObject(font))) {}
    ~cSelectedFont() {
        if (m_previous) m_dc.SelectObject(m_previous);
    }
    cSelectedFont(const cSelectedFont&) = delete;
    cSelectedFont& operator=(const cSelectedFont&) = delete;

private:
    CDC& m_dc;
    CGdiObject* m_previous;
};

} // namespace ctl
