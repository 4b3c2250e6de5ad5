/*
 * Shows the language choice and hands a changed one to the application object. The constructor
 * selects the program's own resources, and OnInitDialog goes back to the language library's before
 * it fetches captions and list entries. A list position is used directly as a language index, both
 * for the initial selection and in OnOK.
 */
#include "LanguageDlg.h"

#include "ZidoredApp.h"
#include "resource.h"

cLanguageDlg::cLanguageDlg() : CDialog(IDD_LANGUAGE) {
    if (CZidoredApp* app = GetZidoredApp(); app && app->m_UseLanguage) app->UseProgramResources();
}

void cLanguageDlg::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LANGUAGE_LIST, m_LanguageList);
}

BOOL cLanguageDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    CZidoredApp* app = GetZidoredApp();
    if (!app) return TRUE;
    if (app->m_UseLanguage) app->UseLanguageResources();
    SetWindowText(app->GetResourceString(IDS_LANGUAGE));
    SetDlgItemText(IDOK, app->GetResourceString(IDS_BUTTON_OK));
    SetDlgItemText(IDCANCEL, app->GetResourceString(IDS_BUTTON_CANCEL));
    for (int i = 0; i < CZidoredApp::kLanguageCount; ++i)
        m_LanguageList.AddString(app->GetResourceString(CZidoredApp::LanguageInfo(i).listStringId));
    const int language = app->m_Language;
    // A stored index outside the table selects entry 0: with eleven languages, -1 or 11 does.
    m_LanguageList.SetCurSel(language >= 1 && language < CZidoredApp::kLanguageCount ? language : 0);
    return TRUE;
}

void cLanguageDlg::OnOK() {
    CZidoredApp* app = GetZidoredApp();
    const int selected = m_LanguageList.GetCurSel();
    // GetCurSel gives -1 when nothing is selected, which becomes language 0 here.
    const int index = selected >= 1 && selected < CZidoredApp::kLanguageCount ? selected : 0;
    // A language the next start could not load is never stored: the program would not start again.
    if (app && index != app->GetStoredLanguage() && app->CanStartWithLanguage(index) &&
        app->SetLanguage(index))
        app->ShowMessage(IDS_RESTART_TO_APPLY, MB_ICONASTERISK, MB_OK);
    CDialog::OnOK();
}
