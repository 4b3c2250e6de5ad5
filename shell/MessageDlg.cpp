/*
 * Runs a message box whose buttons, icon and captions are set up when the dialog opens. The
 * constructor stores the request and selects the program's resources; OnInitDialog returns to the
 * language library's and fills the controls. Each button handler passes its id to Answer, which
 * records it and closes the box.
 */
#include "MessageDlg.h"

#include "ZidoredApp.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(cMessageDlg, CDialog)
ON_BN_CLICKED(IDOK, OnBnClickedOk)
ON_BN_CLICKED(IDCANCEL, OnBnClickedCancel)
ON_BN_CLICKED(IDNO, OnBnClickedNo)
ON_BN_CLICKED(IDYES, OnBnClickedYes)
END_MESSAGE_MAP()

cMessageDlg::cMessageDlg(const CString& text, const CString& caption, int buttons, int icon, CWnd* pParent)
    : CDialog(IDD_MESSAGE, pParent), m_Text(text), m_Caption(caption), m_Type(buttons), m_IconType(icon) {
    if (CZidoredApp* app = GetZidoredApp(); app && app->m_UseLanguage) app->UseProgramResources();
}

// Compares the whole value, so icon flags must be removed first: MB_YESNO | MB_ICONQUESTION is 36,
// matches no case and gives only OK.
std::vector<int> cMessageDlg::ButtonsOf(int buttons) {
    switch (buttons) {
    case MB_OKCANCEL:
        return {IDOK, IDCANCEL};
    case MB_YESNOCANCEL:
        return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
        return {IDYES, IDNO};
    default:
        return {IDOK};
    }
}

LPCTSTR cMessageDlg::IconOf(int icon) {
    switch (icon) {
    case MB_ICONHAND:
        return IDI_HAND;
    case MB_ICONQUESTION:
        return IDI_QUESTION;
    case MB_ICONASTERISK:
        return IDI_ASTERISK;
    default:
        return IDI_EXCLAMATION;
    }
}

void cMessageDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MESSAGE_ICON, m_IconCtrl);
}

BOOL cMessageDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CZidoredApp* app = GetZidoredApp();
    if (app && app->m_UseLanguage) app->UseLanguageResources();
    SetWindowText(m_Caption);
    FitMessageBoxText(*this, IDC_MESSAGE_TEXT, m_Text.str());
    // Buttons are only ever shown here, never hidden, so the set is exact only if the template
    // starts them hidden.
    for (int id : ButtonsOf(m_Type))
        if (CWnd* button = GetDlgItem(id)) button->ShowWindow(SW_SHOW);
    m_hIcon = LoadIcon(nullptr, IconOf(m_IconType));
    if (m_hIcon && m_IconCtrl.m_hWnd)
        m_IconCtrl.SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(m_hIcon), 0);
    if (app) {
        SetDlgItemText(IDOK, app->GetResourceString(IDS_BUTTON_OK));
        SetDlgItemText(IDCANCEL, app->GetResourceString(IDS_BUTTON_CANCEL));
        SetDlgItemText(IDYES, app->GetResourceString(IDS_BUTTON_YES));
        SetDlgItemText(IDNO, app->GetResourceString(IDS_BUTTON_NO));
    }
    return TRUE;
}

// OnOK closes the dialog the same way for every button, so the choice is found in m_Result, which
// is set before the close.
void cMessageDlg::Answer(int result) {
    m_Result = result;
    OnOK();
}

void cMessageDlg::OnBnClickedOk() {
    Answer(IDOK);
}

void cMessageDlg::OnBnClickedCancel() {
    Answer(IDCANCEL);
}

void cMessageDlg::OnBnClickedNo() {
    Answer(IDNO);
}

void cMessageDlg::OnBnClickedYes() {
    Answer(IDYES);
}
