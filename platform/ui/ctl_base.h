// The base of the standard controls whose face is a Qt widget hosted in their window (ui/ctl_host).
//
// What every such control does alike lives here once: the window's creation makes and hosts its widget, the
// program's own window text reaches the widget without a notification, the window's paint only validates
// (the widget draws) and lets the control take its parent's colours, WM_GETDLGCODE answers the keys the
// control wants, and the widget follows the window's size, font and enabling. A control's own window
// procedure handles its own messages and passes every other one here.
#pragma once

#include "ui/wnd.h"

class CHostedCtrl : public CWnd {
public:
    // dialogCode: the control's constant WM_GETDLGCODE answer (0: it wants no keys of the dialog).
    explicit CHostedCtrl(UINT dialogCode = 0) : m_dialogCode(dialogCode) {}

    // A child control window with the styles given and an empty text.
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    using CWnd::Create;

protected:
    // A child control window with a text (a button's caption, a static's text).
    BOOL CreateChild(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Makes the control's widget and hosts it, once the window exists; text is the creation's text ("" when
    // it has none).
    virtual void CreateWidget(LPCTSTR text) = 0;
    // The program's own WM_SETTEXT, after the window keeps the text: the widget shows it without notifying.
    virtual void ShowText(LPCTSTR) {}
    // On each paint, after the window is validated: a control that takes its parent's colours asks them.
    virtual void TakeColours() {}

private:
    LRESULT OnCreateHosted(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnSetTextHosted(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnPaintHosted();
    LRESULT OnDefaultHosted(UINT message, WPARAM wParam, LPARAM lParam);

    const UINT m_dialogCode;
};
