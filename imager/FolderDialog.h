// The folder chooser of the Sequence page's Browse button: the system's open dialog listing folders only,
// without its file-name and file-type controls, captioned "Choose folder", with "Select" and "Cancel".
// Select ends it with the folder being shown (not the highlighted one). It starts in the user's home folder
// and never changes the process's current folder. The texts are the program's own, not translated.
#pragma once

#include "app/cstring.h"
#include "ui/filedlg.h"

#include <string>

class cFolderDialog : public CFileDialog {
public:
    // The caller owns *pResult and keeps it alive while the dialog runs.
    explicit cFolderDialog(CString* pResult);

    // IDOK after Select, with the folder in the caller's string; anything else leaves the string as it was.
    INT_PTR DoModal() override;

    CString* m_pResult;

protected:
    BOOL OnInitDialog() override;
    void OnInitDone() override;

private:
    std::wstring m_StartFolder;
    bool m_bSelected = false;
};
