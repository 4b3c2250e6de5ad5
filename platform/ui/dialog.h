// Dialogs from templates, dialog data exchange and the system message box.
//
// A dialog's template (platform/sys/module.h) is in dialog units; each edge of the dialog and of every
// control is converted to pixels with the base units of the template's font (MS Shell Dlg 8 is Liberation
// Sans), rounded as MapDialogRect does: x * baseX / 4 and y * baseY / 8, each edge on its own. The dialog
// is a top-level window whose client area is the template's size; its caption is the window title.
// Controls of the classes Button, Static, ComboBox, Edit, ListBox and the common controls (progress bar,
// up-down, date-time picker, list view, tab control) are the controls of ui/controls.h and the ctl_ headers;
// other classes get a plain window.
//
// Keyboard (PreTranslateMessage): Escape sends IDCANCEL; Return sends the id of the focused push button,
// else of the default push button when it is visible and enabled, else nothing; Tab moves the focus. A
// control that asks for the key in WM_GETDLGCODE gets it. The push button Return would press is drawn as
// the default (BS_DEFPUSHBUTTON): the one with the focus, else the dialog's default (the template's, or
// SetDefID's).
#pragma once

#include "sys/resources.h"
#include "ui/controls.h"
#include "ui/wnd.h"

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

inline constexpr UINT MB_DEFAULT_DESKTOP_ONLY = 0x00020000;

class CDataExchange;

class CDialog : public CWnd {
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Runs the dialog modally in a nested message loop. The dialog is owned by its parent's top-level window,
    // else by the modal dialog under it, else by the main window; every other top-level window of the
    // program is disabled meanwhile (cModalScope, ui/wnd.h), and the focus goes back to where it was
    // unless the dialog's code moved it out of the dialog. Returns the value given to EndDialog, or -1 when
    // the dialog could not be created (no template, or OnInitDialog's UpdateData failed and ended it with
    // -1).
    virtual INT_PTR DoModal();
    // A modeless dialog from the template, shown when the template has WS_VISIBLE.
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    using CWnd::Create;
    BOOL CreateIndirect(const S_DialogTemplate& dialogTemplate, CWnd* pParentWnd = nullptr);
    // Ends a modal dialog's loop (the dialog is hidden; DoModal destroys it before it returns) or hides a
    // modeless one.
    void EndDialog(int nResult);

    virtual BOOL OnInitDialog(); // UpdateData(FALSE); TRUE: the focus goes to the first tab stop
    virtual void OnOK();         // UpdateData(TRUE), then EndDialog(IDOK) when it succeeded
    virtual void OnCancel();     // EndDialog(IDCANCEL)

    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    void MapDialogRect(LPRECT lpRect) const;
    // The dialog font's base units: cx from the average width of the 52 letters, cy the cell height.
    CSize GetBaseUnits() const { return m_baseUnits; }

    void SetDlgItemText(int nID, LPCTSTR lpszString);
    int GetDlgItemText(int nID, LPTSTR lpStr, int nMaxCount) const;
    std::wstring GetDlgItemText(int nID) const;
    UINT IsDlgButtonChecked(int nIDButton) const { return ::IsDlgButtonChecked(m_hWnd, nIDButton); }
    void CheckDlgButton(int nIDButton, UINT nCheck) { ::CheckDlgButton(m_hWnd, nIDButton, nCheck); }
    void SetDefID(UINT nID);
    DWORD GetDefID() const; // MAKELONG(id, DC_HASDEFID), or 0 without a default push button
    // The focus moved to `focus`: a push button of the dialog is drawn as the default while it has the
    // focus, and the dialog's default again when another control of the dialog takes it.
    void DefaultFollowsFocus(HWND focus);

    BOOL PreTranslateMessage(MSG* pMsg) override;

    // The innermost dialog running modally, else NULL (tests drive modal dialogs through it).
    static CDialog* GetModalDialog();

    // The template id and the owner given to the constructor.
    UINT m_nIDHelp = 0;
    LPCTSTR m_lpszTemplateName = nullptr;
    CWnd* m_pParentWnd = nullptr;

protected:
    virtual void DoDataExchange(CDataExchange* pDX);
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void PostNcDestroy() override;

    UINT m_nIDTemplate = 0;
    const S_DialogTemplate* m_pTemplate = nullptr; // set by the indirect constructor path

    DECLARE_MESSAGE_MAP()

private:
    BOOL CreateFromTemplate(const S_DialogTemplate& t, CWnd* pParentWnd, bool modal);
    HWND ModalOwner() const;
    BOOL HandleDialogKey(MSG* pMsg);
    void DrawAsDefault(int id);

    std::unique_ptr<CFont> m_font;
    CSize m_baseUnits{0, 0};
    std::vector<std::unique_ptr<CWnd>> m_controls; // the objects that created the template's controls
    std::vector<int> m_controlIds;                 // the template's control ids, in template order
    int m_defId = 0;                               // the default push button's id (0: none)
    int m_nModalResult = -1;
    bool m_inModalLoop = false;
    bool m_ended = false;
    void* m_loop = nullptr; // the nested event loop of DoModal
    CDialog* m_outerModal = nullptr;
};

// The owner of a modal window given no parent: the innermost modal dialog, else the main window (NULL when
// there is neither).
HWND VazModalOwner(const CDialog* innermost = CDialog::GetModalDialog());

// Base units of a font: cx = (average width of "A".."Z" "a".."z" + 1) / 2, cy = the cell height.
CSize GetFontBaseUnits(HFONT font);
// MapDialogRect with given base units: each edge on its own, rounded to the nearest pixel.
CRect DialogUnitsToPixels(const RECT& units, CSize baseUnits);

// ---------------------------------------------------------------------------------------------------------
// Dialog data exchange

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
        : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    BOOL m_bSaveAndValidate; // TRUE: controls to members
    CWnd* m_pDlgWnd;
    HWND m_idLastControl = nullptr;
    // Marks the exchange as failed (after the user was told); UpdateData returns FALSE and the focus goes
    // to the last control prepared.
    void Fail() { m_bFailed = true; }
    HWND PrepareCtrl(int nIDC);
    bool Failed() const { return m_bFailed; }

private:
    bool m_bFailed = false;
};

// Binds rControl to the dialog's control nIDC (once): from then on the control's messages go through it.
void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
// Towards the control the text is written only when it differs from the control's.
void DDX_Text(CDataExchange* pDX, int nIDC, std::wstring& value);
// Whole numbers: a text that is not one tells the user and fails the exchange.
void DDX_Text(CDataExchange* pDX, int nIDC, int& value);
// Any string type that converts to LPCTSTR and can be assigned from one (CString).
template <class S>
requires(!std::is_same_v<S, std::wstring> && std::is_convertible_v<const S&, LPCTSTR> &&
         std::is_assignable_v<S&, LPCTSTR>) void DDX_Text(CDataExchange* pDX, int nIDC, S& value) {
    std::wstring text = static_cast<LPCTSTR>(value);
    DDX_Text(pDX, nIDC, text);
    if (pDX->m_bSaveAndValidate) value = text.c_str();
}

// ---------------------------------------------------------------------------------------------------------
// The system message box: the text, an icon (MB_ICONHAND, MB_ICONQUESTION, MB_ICONEXCLAMATION,
// MB_ICONASTERISK, else none) and the buttons of the type (MB_OK, MB_OKCANCEL, MB_ABORTRETRYIGNORE,
// MB_YESNOCANCEL, MB_YESNO, MB_RETRYCANCEL; others give OK), captioned with the application's name
// (string 57344 of the program, else "Error"). Returns the id of the button pressed; Escape gives IDCANCEL
// when there is a Cancel button, IDOK in an OK box, and does nothing otherwise. -1 when no box could be
// shown. The texts are the system's and not translated.
inline constexpr int kMessageBoxIconId = 20; // the message box's icon control (a CStatic with SS_ICON)
int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);
int AfxMessageBox(UINT nIDPrompt, UINT nType = MB_OK, UINT nIDHelp = (UINT)-1);
int MessageBox(HWND hWnd, LPCTSTR lpText, LPCTSTR lpCaption, UINT uType);

// Shows a message box's text in its static textId, whatever its length, with the box never larger than the
// screen's work area: long paths shortened in their middle, the text wrapped to the static's width and cut
// to the lines the work area leaves room for; then the static grown to hold its lines whole (the last
// line's descenders included), the controls below it moved down and the box grown with them and kept
// inside the work area. Serves the system's box and the program's own.
void FitMessageBoxText(CDialog& box, int textId, std::wstring_view text);
