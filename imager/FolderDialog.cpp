/*
 * Turns the open dialog into a folder chooser whose answer comes from a callback, not from the
 * dialog's own result. OnInitDialog restricts the list to folders, OnInitDone relabels the
 * controls and installs the callback, and DoModal translates the outcome. The flag m_bSelected,
 * set by the callback, links the last two.
 */
#include "FolderDialog.h"

#include "sys/utf8.h"
#include "ui/filedlg_hooks.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace {

// The user's home folder: $HOME, else the password database's, else the root.
std::wstring HomeFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        if (const passwd* pw = ::getpwuid(::getuid())) home = pw->pw_dir;
    }
    return home && *home ? WideFromUtf8(home) : std::wstring(L"/");
}

} // namespace

cFolderDialog::cFolderDialog(CString* pResult)
    : CFileDialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, nullptr, nullptr),
      m_pResult(pResult), m_StartFolder(HomeFolder()) {
    // The dialog structure holds a bare pointer, so the text lives in a member for as long as the
    // dialog object.
    m_ofn.lpstrInitialDir = m_StartFolder.c_str();
}

INT_PTR cFolderDialog::DoModal() {
    // Cleared so that a second run does not inherit the first one's answer.
    m_bSelected = false;
    INT_PTR result = CFileDialog::DoModal();
    // No file is chosen: Select alone makes the answer.
    return m_bSelected ? IDOK : result == IDOK ? IDCANCEL : result;
}

BOOL cFolderDialog::OnInitDialog() {
    FileDialogFoldersOnly(*this);
    return CFileDialog::OnInitDialog();
}

void cFolderDialog::OnInitDone() {
    CFileDialog::OnInitDone();
    for (int id : {kFileDlgFileNameEdit, kFileDlgFileNameLabel, kFileDlgFileTypeCombo, kFileDlgFileTypeLabel,
                   kFileDlgFileNameCombo})
        FileDialogHideControl(*this, id);
    FileDialogSetControlText(*this, IDOK, L"Select");
    FileDialogSetControlText(*this, IDCANCEL, L"Cancel");
    FileDialogSetCaption(*this, L"Choose folder");
    FileDialogSelectsShownFolder(*this, [this](const std::wstring& folder) {
        m_bSelected = true;
        if (m_pResult) *m_pResult = CString(folder);
    });
}
