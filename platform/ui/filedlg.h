// The open and save file dialog: Qt's own (non-native) file dialog behind the class library's names, so
// that derived dialogs can reach its list view and hook its folder changes.
//
// Filters are given as "description|pattern|description|pattern||" (patterns separated by ';'), or in
// m_ofn.lpstrFilter as NUL-separated pairs ending with two NULs. With a default extension, a name typed
// without one gets it. OFN_OVERWRITEPROMPT asks before a save dialog replaces an existing file.
// GetPathName is always the full path of the chosen file; nothing depends on the current directory.
#pragma once

#include "app/cstring.h"
#include "ui/wnd.h"

#include <memory>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

inline constexpr DWORD OFN_READONLY = 0x00000001;
inline constexpr DWORD OFN_OVERWRITEPROMPT = 0x00000002;
inline constexpr DWORD OFN_HIDEREADONLY = 0x00000004;
inline constexpr DWORD OFN_NOCHANGEDIR = 0x00000008;
inline constexpr DWORD OFN_PATHMUSTEXIST = 0x00000800;
inline constexpr DWORD OFN_FILEMUSTEXIST = 0x00001000;
inline constexpr DWORD OFN_EXPLORER = 0x00080000;
inline constexpr DWORD OFN_ENABLESIZING = 0x00800000;

// The fields of the system's structure that the program sets before DoModal. Texts are not copied:
// they must live until DoModal returns.
struct OPENFILENAME {
    DWORD Flags = 0;
    LPCTSTR lpstrTitle = nullptr;
    LPCTSTR lpstrDefExt = nullptr;
    LPCTSTR lpstrFilter = nullptr; // NUL-separated pairs, two NULs at the end; NULL: the constructor's
    LPCTSTR lpstrInitialDir = nullptr;
    DWORD nFilterIndex = 1; // 1-based
};

class CFileDialog {
public:
    // bOpenFileDialog TRUE: an open dialog, FALSE: a save dialog. lpszFileName may be a bare name (the
    // dialog starts in the current folder) or a path (it starts in that folder with the name filled in).
    explicit CFileDialog(BOOL bOpenFileDialog, LPCTSTR lpszDefExt = nullptr, LPCTSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCTSTR lpszFilter = nullptr,
                         CWnd* pParentWnd = nullptr);
    virtual ~CFileDialog();
    CFileDialog(const CFileDialog&) = delete;
    CFileDialog& operator=(const CFileDialog&) = delete;

    OPENFILENAME m_ofn;

    // Runs the dialog modally; IDOK when a file was chosen, else IDCANCEL.
    virtual INT_PTR DoModal();

    // After IDOK: the full path, the name with its extension, the extension without the dot, the name
    // without it, and the folder (no trailing '/'). Empty before.
    CString GetPathName() const;
    CString GetFileName() const;
    CString GetFileExt() const;
    CString GetFileTitle() const;
    CString GetFolderPath() const;

    // While the dialog runs: the folder it shows (empty otherwise).
    CString GetCurrentFolder() const;

    // The Qt dialog while DoModal runs (NULL otherwise): derived dialogs reach its list view and icon
    // provider through it, and tests drive it.
    QFileDialog* GetFileDialog() const { return m_pDialog; }
    QWidget* GetDialogWidget() const;
    // The innermost file dialog running, else NULL.
    static CFileDialog* GetActiveDialog();

    BOOL IsOpenDialog() const { return m_bOpenFileDialog; }
    // The file list in details view (name, size, type, date) instead of the list of names.
    void SetDetailsView(BOOL bDetails) { m_bDetails = bDetails; }

protected:
    // Called once the Qt dialog is made and set up, before it is shown.
    virtual BOOL OnInitDialog() { return TRUE; }
    // Called once the dialog is shown.
    virtual void OnInitDone() {}
    // Called for the starting folder once the dialog is shown, and each time it shows another folder.
    virtual void OnFolderChange() {}
    // The chosen path before the dialog closes with IDOK; FALSE keeps the dialog open.
    virtual BOOL OnFileNameOK() { return TRUE; }

private:
    struct S_Filter {
        std::wstring description;
        std::vector<std::wstring> patterns;
    };
    std::vector<S_Filter> Filters() const;
    void NoteFolder(const std::wstring& folder);

    BOOL m_bOpenFileDialog;
    BOOL m_bDetails = FALSE;
    std::wstring m_DefExt, m_FileName, m_Filter;
    CWnd* m_pParentWnd = nullptr;
    std::wstring m_Chosen, m_LastFolder;
    QFileDialog* m_pDialog = nullptr;
    CFileDialog* m_pOuter = nullptr;
    friend class cFileDialogAccess;
};
