// Single-line edit controls, drawn with our GDI in the classic look (sunken edge, text on the field's
// colour, highlighted selection, a caret while focused; the text scrolls sideways to keep the caret in
// view).
//
// The control's colours come from WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC while read-only or disabled) sent to
// its parent on every paint with the paint DC and the control's handle: a parent that answers with a brush
// sets them (the DC's text and background colours, the brush for the field). A parent that leaves the
// message unanswered gets the message reflected to the control itself as WM_REFLECT_CTLCOLOR (DC, kind),
// which ON_WM_CTLCOLOR_REFLECT maps to HBRUSH CtlColor(CDC*, UINT). Otherwise: COLOR_WINDOW and
// COLOR_WINDOWTEXT, or COLOR_BTNFACE behind read-only text.
//
// Text, selection and read-only state live with the window. EN_CHANGE reaches the parent only when the
// user changes the text: SetWindowText, SetSel and ReplaceSel from the program send nothing.
#pragma once

#include "ui/wnd.h"

#include <string>

// Styles
inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_NOHIDESEL = 0x0100;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_NUMBER = 0x2000;

// Notifications
inline constexpr UINT EN_CHANGE = 0x0300;

// Messages
inline constexpr UINT EM_GETSEL = 0x00B0;
inline constexpr UINT EM_SETSEL = 0x00B1;
inline constexpr UINT EM_REPLACESEL = 0x00C2;
inline constexpr UINT EM_LIMITTEXT = 0x00C5;
inline constexpr UINT EM_SETREADONLY = 0x00CF;
inline constexpr UINT EM_GETLIMITTEXT = 0x00D5;

// Control-colour kinds (the reflected message's lParam) and the reflected message.
inline constexpr UINT CTLCOLOR_EDIT = 1;
inline constexpr UINT CTLCOLOR_STATIC = 6;
inline constexpr UINT WM_REFLECT_CTLCOLOR = 0xBC00 + 0x0019; // WM_REFLECT_BASE + WM_CTLCOLOR

#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_WM_CTLCOLOR_REFLECT()                                                                             \
    VAZ_MSG_ENTRY(WM_REFLECT_CTLCOLOR,                                                                       \
                  return reinterpret_cast<LRESULT>(self->CtlColor(                                           \
                      CDC::FromHandle(reinterpret_cast<HDC>(wParam)), static_cast<UINT>(lParam)));)

class CEdit : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);

    // Selection from nStartChar to nEndChar (clamped to the text; nStartChar -1 removes the selection,
    // nEndChar -1 means the end of the text). The caret goes to nEndChar.
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    void GetSel(int& nStartChar, int& nEndChar) const;
    // Replaces the selection (or inserts at the caret), within the text limit.
    void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    BOOL IsReadOnly() const { return (GetStyle() & ES_READONLY) != 0; }
    void LimitText(int nChars = 0); // 0: no limit of our own
    UINT GetLimitText() const;

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};
