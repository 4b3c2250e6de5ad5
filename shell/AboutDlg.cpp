/*
 * Keeps a resource switch in step with the dialog's life: construction selects the program's
 * resources and destruction returns to the language library's, each only when a language is in use
 * and that module is set.
 */
#include "AboutDlg.h"

#include "ZidoredApp.h"
#include "resource.h"

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {
    if (CZidoredApp* app = GetZidoredApp(); app && app->m_UseLanguage && app->m_ProgramResources)
        app->UseProgramResources();
}

CAboutDlg::~CAboutDlg() {
    if (CZidoredApp* app = GetZidoredApp(); app && app->m_UseLanguage && app->m_LanguageLibrary)
        app->UseLanguageResources();
}

BOOL CAboutDlg::OnInitDialog() {
    CDialog::OnInitDialog();
    SetWindowText(m_Caption);
    if (CZidoredApp* app = GetZidoredApp()) SetDlgItemText(IDOK, app->GetResourceString(IDS_BUTTON_OK));
    return TRUE;
}
