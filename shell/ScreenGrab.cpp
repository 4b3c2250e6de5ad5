/*
 * Asks in a modal dialog which area to grab. The constructor and OnInitDialog both steer the
 * resource handle, first to the program for the template, then to the language library for the
 * texts. Each area button ends the dialog through Choose, and the answer stays in m_nChoice and
 * m_bCancelled.
 */
#include "ScreenGrab.h"

#include "ZidoredApp.h"
#include "resource.h"

BEGIN_MESSAGE_MAP(cScreenGrab, CDialog)
ON_BN_CLICKED(IDOK, OnBnClickedOk)
ON_BN_CLICKED(IDCANCEL, OnBnClickedCancel)
ON_BN_CLICKED(IDC_GRAB_FULL_WINDOW, OnBnClickedFullWindow)
ON_BN_CLICKED(IDC_GRAB_SNAPSHOT, OnBnClickedSnapshot)
ON_BN_CLICKED(IDC_GRAB_SNAPSHOT_PLUS, OnBnClickedSnapshotPlus)
END_MESSAGE_MAP()

cScreenGrab::cScreenGrab(BYTE mode, CWnd* pParent) : CDialog(IDD_SCREEN_GRAB, pParent), m_nMode(mode) {
    // The template is the program's own, not the language library's.
    if (CZidoredApp* app = GetZidoredApp(); app && app->m_UseLanguage) app->UseProgramResources();
}

cScreenGrab::~cScreenGrab() = default;

BOOL cScreenGrab::OnInitDialog() {
    CDialog::OnInitDialog();
    m_nChoice = kFullWindow;
    CZidoredApp* app = GetZidoredApp();
    if (!app) return TRUE;
    if (app->m_UseLanguage) app->UseLanguageResources();
    SetWindowText(app->GetResourceString(m_nMode == kModeCopy ? IDS_COPY : IDS_COPY_TO_BITMAP));
    SetDlgItemText(IDC_GRAB_FULL_WINDOW, app->GetResourceString(IDS_FULL_WINDOW));
    SetDlgItemText(IDC_GRAB_SNAPSHOT, app->GetResourceString(IDS_SNAPSHOT));
    return TRUE;
}

// Enter can send IDOK even with no such button; the empty handler keeps that from closing the
// dialog without a choice.
void cScreenGrab::OnBnClickedOk() {}

void cScreenGrab::OnBnClickedCancel() {
    // m_nChoice still reads kFullWindow after a cancel, so it cannot tell the two apart.
    m_bCancelled = true;
    CDialog::OnCancel();
}

void cScreenGrab::Choose(int choice) {
    m_nChoice = choice;
    CDialog::OnOK();
}

void cScreenGrab::OnBnClickedFullWindow() {
    Choose(kFullWindow);
}

void cScreenGrab::OnBnClickedSnapshot() {
    Choose(kSnapshot);
}

void cScreenGrab::OnBnClickedSnapshotPlus() {
    Choose(kSnapshotPlus);
}
