// The program's own message box (template 152): the text, a system icon and the buttons of a button
// set, with the button captions from the string table in use. A text wider than its field is wrapped and
// the box grows in height to show it, never past the screen's work area (FitMessageBoxText: long paths
// shortened in their middle, the lines cut to the room); the buttons keep their places below it. Reached
// through CZidoredApp::ShowMessage and CZidoredApp::ShowMessageText; the answer is m_Result.
#pragma once

#include "app/cstring.h"
#include "ui/dialog.h"

#include <vector>

class cMessageDlg : public CDialog {
public:
    // buttons: MB_OK (0), MB_OKCANCEL (1), MB_YESNOCANCEL (3), MB_YESNO (4); anything else shows OK.
    // icon: MB_ICONHAND (16) stop, MB_ICONQUESTION (32), MB_ICONASTERISK (64) information; anything else
    // the exclamation mark.
    cMessageDlg(const CString& text, const CString& caption, int buttons, int icon, CWnd* pParent = nullptr);

    CString m_Text;
    CString m_Caption;
    int m_Type;
    int m_IconType;
    int m_Result = -1; // IDOK, IDCANCEL, IDYES or IDNO once a button (or Escape: IDCANCEL) ended the box
    HICON m_hIcon = nullptr; // a shared system icon: never destroyed
    CStatic m_IconCtrl;

    // The buttons that a button set shows, in template order.
    static std::vector<int> ButtonsOf(int buttons);
    // The system icon of an icon flag.
    static LPCTSTR IconOf(int icon);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnBnClickedOk();
    void OnBnClickedCancel();
    void OnBnClickedNo();
    void OnBnClickedYes();
    // Ends the box with the button's answer.
    void Answer(int result);

    DECLARE_MESSAGE_MAP()
};
