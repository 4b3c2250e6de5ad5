// Edit controls (Qt's line edit, or its plain-text edit for a multi-line edit that scrolls vertically, behind
// the CWnd name): single line; multi-line with scroll bars (ES_WANTRETURN: Return starts a new line instead
// of pressing the default button); read-only; digits only (ES_NUMBER, also against pasted text); a text limit
// (typing stops at it, pasted text is cut to it). The clipboard, undo and selection are the widget's.
//
// A multi-line edit without vertical scrolling (ES_MULTILINE | ES_WANTRETURN | ES_AUTOHSCROLL, a one-line
// field) is a line edit that takes Return and ignores it, so Return neither applies a value nor presses the
// dialog's default button. The text of a multi-line edit breaks lines with CR LF, as the window text.
//
// The control's colours are asked on every paint, as Windows does: WM_CTLCOLOREDIT (WM_CTLCOLORSTATIC while
// read-only or disabled) to the parent with a DC and the control's handle; a parent that answers with a brush
// sets them (the brush for the field, the DC's text colour for the text). Unanswered, the message is
// reflected to the control itself as WM_REFLECT_CTLCOLOR (DC, kind), which ON_WM_CTLCOLOR_REFLECT maps to
// HBRUSH CtlColor(CDC*, UINT). Otherwise COLOR_WINDOW behind COLOR_WINDOWTEXT, or COLOR_BTNFACE while
// read-only. Invalidate repaints and so asks again.
//
// Notifications (WM_COMMAND to the parent) come from the user only: EN_CHANGE when the user changed the text
// (typing, deleting, pasting, cutting, undo); EN_SETFOCUS and EN_KILLFOCUS. SetWindowText, SetSel and
// ReplaceSel from the program send nothing.
#pragma once

#include "ui/ctl_base.h"

#include <string>

// Styles
inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_CENTER = 0x0001;
inline constexpr DWORD ES_RIGHT = 0x0002;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_PASSWORD = 0x0020;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_NOHIDESEL = 0x0100;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_WANTRETURN = 0x1000;
inline constexpr DWORD ES_NUMBER = 0x2000;

// Notifications
inline constexpr UINT EN_SETFOCUS = 0x0100;
inline constexpr UINT EN_KILLFOCUS = 0x0200;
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
inline constexpr UINT CTLCOLOR_LISTBOX = 2;
inline constexpr UINT CTLCOLOR_BTN = 3;
inline constexpr UINT CTLCOLOR_STATIC = 6;
inline constexpr UINT WM_REFLECT_CTLCOLOR = 0xBC00 + 0x0019; // WM_REFLECT_BASE + WM_CTLCOLOR

#define ON_EN_CHANGE(id, memberFxn) ON_CONTROL(EN_CHANGE, id, memberFxn)
#define ON_EN_SETFOCUS(id, memberFxn) ON_CONTROL(EN_SETFOCUS, id, memberFxn)
#define ON_EN_KILLFOCUS(id, memberFxn) ON_CONTROL(EN_KILLFOCUS, id, memberFxn)
#define ON_WM_CTLCOLOR_REFLECT()                                                                             \
    VAZ_MSG_ENTRY(WM_REFLECT_CTLCOLOR,                                                                       \
                  return reinterpret_cast<LRESULT>(self->CtlColor(                                           \
                      CDC::FromHandle(reinterpret_cast<HDC>(wParam)), static_cast<UINT>(lParam)));)

class CEdit : public CHostedCtrl {
public:
    // Selection from nStartChar to nEndChar (clamped to the text; nStartChar -1 removes the selection,
    // nEndChar -1 means the end of the text). The caret goes to nEndChar.
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE);
    void GetSel(int& nStartChar, int& nEndChar) const;
    // Replaces the selection (or inserts at the caret), within the text limit.
    void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE);
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    BOOL IsReadOnly() const { return (GetStyle() & ES_READONLY) != 0; }
    void LimitText(int nChars = 0); // 0: no limit of our own
    // The clipboard, as the user's Ctrl+X, Ctrl+C and Ctrl+V (a paste keeps the limit and ES_NUMBER; as the
    // user's action it notifies EN_CHANGE, as on Windows).
    void Copy();
    void Paste();

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateWidget(LPCTSTR text) override;
    void ShowText(LPCTSTR text) override;
    void TakeColours() override;
    LRESULT OnSetReadOnly(BOOL readOnly);
};
