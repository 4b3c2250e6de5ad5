// Standard controls are Qt widgets hosted in their windows. Internal to the ui folder.
//
// The window keeps its record, id, styles and messages; its Qt widget (a child of the window's own widget,
// covering the client area) draws and takes the user's input. The wrapper keeps the Windows rules: the
// widget's user signals become WM_COMMAND / WM_NOTIFY to the parent, the program's own changes run with the
// widget's signals blocked, keys pass the dialog's filter before the widget sees them, and the widget's focus
// is the window's focus. What a control holds (text, items, selection, range) lives in its widget, i.e. with
// the window, so that binding another object to the window (DDX_Control) keeps it.
#pragma once

#include "ui/wnd.h"

#include <cstdint>

class QRect;
class QWidget;

namespace ctl {

// Qt's Fusion style, a palette made from the classic system colours and the dialog font (Liberation Sans,
// 8 points) for every Qt widget of the program; once.
void EnsureClassicLook();

// Makes `widget` the Qt widget of the control window h (replacing one it had) and shows it with the window.
void Host(HWND h, QWidget* widget);
// The Qt widget of a control window, else NULL.
QWidget* Hosted(HWND h);
template <class T> T* HostedAs(HWND h) {
    return dynamic_cast<T*>(Hosted(h));
}

// The colours a control shows, asked as Windows asks them when it paints a control: WM_CTLCOLORxxx (DC,
// control) to the parent, then, unanswered, reflected to the control itself (WM_REFLECT_CTLCOLOR with
// `kind`). An answered brush gives the background, the DC's text colour the text. Otherwise the system's
// `backIndex` behind COLOR_WINDOWTEXT.
struct S_Colours {
    COLORREF text = 0;
    COLORREF back = 0;
    bool answered = false;
};
S_Colours AskColours(HWND h, UINT message, UINT kind, int backIndex);
// The widget's field (Base) and text colours in every colour group, or its background (Window) and text for
// widgets without a field.
void ApplyColours(QWidget* widget, const S_Colours& colours, bool field);

// The styles of a control window, 0 without its object.
DWORD StyleOf(HWND h);

// Values a control keeps with its window record (a picture, a range, a limit...): 0 until set.
std::uintptr_t WindowValue(HWND h, const char* name);
void SetWindowValue(HWND h, const char* name, std::uintptr_t value);

// A signed value kept with the window.
int WindowInt(HWND h, const char* name);
void SetWindowInt(HWND h, const char* name, int value);

// An item's rectangle in a scrolled view's viewport, in the control's client coordinates.
RECT ViewportToClient(const QWidget* view, const QRect& rect);

// WM_NOTIFY to the parent with hdr's sender and id filled in; the parent's answer.
LRESULT NotifyParentNm(HWND h, NMHDR& hdr, UINT code);

} // namespace ctl
