// Helpers shared by the standard controls and the dialog code: window text, parent notification, the
// classic two-pixel edges and font metrics. Internal to the ui folder.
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

// Two one-pixel frames inside r, outer then inner; r shrinks by both.
void DrawDoubleFrame(CDC& dc, CRect& r, int outerTopLeft, int outerBottomRight, int innerTopLeft,
                     int innerBottomRight);
// The sunken edge of a field (edit, list box, combo box); r shrinks by it.
void DrawSunkenEdge(CDC& dc, CRect& r);

TEXTMETRICW MetricsOf(HFONT font);

} // namespace ctl
