// Standard controls (Qt widgets behind the CWnd names, see ctl_host.h): static text (a label; SS_PATHELLIPSIS
// keeps the file name and shortens the folders), icon and bitmap pictures (drawn as the system draws them),
// push buttons, check boxes, radio buttons and group boxes, and drop-down list combo boxes.
//
// A control's state lives with its window, not with the C++ object, so that binding another object of
// the same class to the window (SubclassWindow, DDX_Control) keeps its items, selection and picture.
// Controls notify their parent (WM_COMMAND with the control's id, the notification code and the control's
// handle) only on user action: a program's own SetWindowText, SetCheck or SetCurSel sends no notification.
// A static's colours may come from the parent's WM_CTLCOLORSTATIC, as an edit's do.
#pragma once

#include "ui/ctl_base.h"

#include <string>

// Static control styles
inline constexpr DWORD SS_LEFT = 0x00;
inline constexpr DWORD SS_CENTER = 0x01;
inline constexpr DWORD SS_RIGHT = 0x02;
inline constexpr DWORD SS_ICON = 0x03;
inline constexpr DWORD SS_SIMPLE = 0x0B;
inline constexpr DWORD SS_LEFTNOWORDWRAP = 0x0C;
inline constexpr DWORD SS_OWNERDRAW = 0x0D;
inline constexpr DWORD SS_BITMAP = 0x0E;
inline constexpr DWORD SS_TYPEMASK = 0x1F;
inline constexpr DWORD SS_REALSIZECONTROL = 0x40;
inline constexpr DWORD SS_NOPREFIX = 0x80;
inline constexpr DWORD SS_NOTIFY = 0x100;
inline constexpr DWORD SS_CENTERIMAGE = 0x200;
inline constexpr DWORD SS_SUNKEN = 0x1000;
inline constexpr DWORD SS_ENDELLIPSIS = 0x4000;
inline constexpr DWORD SS_PATHELLIPSIS = 0x8000;
inline constexpr DWORD SS_WORDELLIPSIS = 0xC000;
inline constexpr DWORD SS_ELLIPSISMASK = 0xC000;

// Button styles and notifications
inline constexpr DWORD BS_PUSHBUTTON = 0x00;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x01;
inline constexpr DWORD BS_CHECKBOX = 0x02;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x03;
inline constexpr DWORD BS_RADIOBUTTON = 0x04;
inline constexpr DWORD BS_3STATE = 0x05;
inline constexpr DWORD BS_AUTO3STATE = 0x06;
inline constexpr DWORD BS_GROUPBOX = 0x07;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x09;
inline constexpr DWORD BS_TYPEMASK = 0x0F;
inline constexpr UINT BN_CLICKED = 0;
inline constexpr UINT BST_UNCHECKED = 0;
inline constexpr UINT BST_CHECKED = 1;
inline constexpr UINT BST_INDETERMINATE = 2;

// Combo box styles, notifications and results
inline constexpr DWORD CBS_SIMPLE = 0x0001;
inline constexpr DWORD CBS_DROPDOWN = 0x0002;
inline constexpr DWORD CBS_DROPDOWNLIST = 0x0003;
inline constexpr DWORD CBS_SORT = 0x0100;
inline constexpr UINT CBN_SELCHANGE = 1;
inline constexpr UINT CBN_DROPDOWN = 7;
inline constexpr UINT CBN_CLOSEUP = 8;
inline constexpr UINT CBN_SELENDOK = 9;
inline constexpr UINT CBN_SELENDCANCEL = 10;
inline constexpr int CB_ERR = -1;

// Control messages
inline constexpr UINT STM_SETICON = 0x0170;
inline constexpr UINT STM_GETICON = 0x0171;
inline constexpr UINT STM_SETIMAGE = 0x0172;
inline constexpr UINT STM_GETIMAGE = 0x0173;
inline constexpr UINT BM_GETCHECK = 0x00F0;
inline constexpr UINT BM_SETCHECK = 0x00F1;
inline constexpr UINT BM_SETSTYLE = 0x00F4;
inline constexpr UINT BM_CLICK = 0x00F5;
inline constexpr UINT DM_GETDEFID = 0x0400; // WM_USER
inline constexpr WORD DC_HASDEFID = 0x534B;
inline constexpr UINT IMAGE_BITMAP = 0;
inline constexpr UINT IMAGE_ICON = 1;

// Message-map entries for control notifications
#define ON_BN_CLICKED(id, memberFxn) ON_CONTROL(BN_CLICKED, id, memberFxn)
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)

// Check boxes of a dialog by id.
UINT IsDlgButtonChecked(HWND hDlg, int nIDButton);
BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck);

// System icons: LoadIcon(NULL, IDI_x). The handle's value is the icon's id.
#define IDI_APPLICATION VazResourceId(32512)
#define IDI_HAND VazResourceId(32513)
#define IDI_QUESTION VazResourceId(32514)
#define IDI_EXCLAMATION VazResourceId(32515)
#define IDI_ASTERISK VazResourceId(32516)
#define IDI_ERROR IDI_HAND
#define IDI_WARNING IDI_EXCLAMATION
#define IDI_INFORMATION IDI_ASTERISK

// System icons only (NULL instance); NULL for anything else. System icons are shared: never destroyed.
HICON LoadIcon(HINSTANCE hInstance, LPCTSTR lpIconName);
inline HICON LoadIconW(HINSTANCE hInstance, LPCWSTR lpIconName) {
    return LoadIcon(hInstance, lpIconName);
}
// Draws a 32 x 32 system icon with its top-left corner at (x, y).
BOOL DrawIcon(HDC hDC, int x, int y, HICON hIcon);
inline constexpr int kIconSize = 32;

// Qt's Fusion style, a palette from the classic system colours and the dialog font for every Qt widget of
// the program (controls and common dialogs alike); the application's start-up calls it, controls make sure.
void VazUseClassicLook();

// The system's default control font ("MS Shell Dlg" 8), shared, never destroyed.
HFONT GetDefaultControlFont();

// The text of a control with its '&' access-key marks removed ("&&" gives "&").
std::wstring StripAccessMarks(std::wstring_view text);

class CStatic : public CHostedCtrl {
public:
    CStatic() : CHostedCtrl(DLGC_STATIC) {}
    BOOL Create(LPCTSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xFFFF);
    // SS_ICON: the icon drawn (a system icon); returns the previous one.
    HICON SetIcon(HICON hIcon);
    HICON GetIcon() const;
    // SS_BITMAP: a packed ".bmp" file image (24 or 32 bits a pixel, kept by the caller); the control takes
    // the bitmap's size unless SS_REALSIZECONTROL. FALSE for bytes that are not such a bitmap.
    BOOL SetBitmapBytes(const std::vector<std::uint8_t>* bmp);

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateWidget(LPCTSTR text) override;
    void ShowText(LPCTSTR text) override;
    LRESULT OnPaintStatic();
    LRESULT OnSetIcon(HICON icon);
};

// The height a text static needs to show its present text whole at its present width, its lines laid out as
// it draws them (line spacing and the last line's descenders included); 0 for another window.
int GetStaticTextHeight(HWND hStatic);

class CButton : public CHostedCtrl {
public:
    BOOL Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Check boxes and radio buttons: BST_UNCHECKED, BST_CHECKED or BST_INDETERMINATE.
    int GetCheck() const;
    void SetCheck(int nCheck);

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    void CreateWidget(LPCTSTR text) override;
    void ShowText(LPCTSTR text) override;
    LRESULT OnSetButtonType(DWORD style);
};

// Create: rect's height is the height of the dropped list; the closed control is one item high.
class CComboBox : public CHostedCtrl {
public:
    CComboBox() : CHostedCtrl(DLGC_WANTARROWS | DLGC_WANTCHARS) {}

    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect); // -1 clears the selection; CB_ERR for an index out of range
    int AddString(LPCTSTR lpszString);
    int InsertString(int nIndex, LPCTSTR lpszString);
    int DeleteString(UINT nIndex);
    void ResetContent();
    int GetLBTextLen(int nIndex) const;
    int GetLBText(int nIndex, LPTSTR lpszText) const; // lpszText must hold GetLBTextLen + 1 characters
    void GetLBText(int nIndex, std::wstring& rString) const;
    template <class S>
    requires(!std::is_same_v<S, std::wstring> &&
             std::is_assignable_v<S&, LPCTSTR>) void GetLBText(int nIndex, S& rString) const {
        std::wstring text;
        GetLBText(nIndex, text);
        rString = text.c_str();
    }
    DWORD_PTR GetItemData(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    void ShowDropDown(BOOL bShowIt = TRUE);
    BOOL GetDroppedState() const;
    int GetItemHeight() const;

private:
    void CreateWidget(LPCTSTR text) override;
};
