// What derived file dialogs do to the running dialog, as the system's open dialog lets its hook do: the file
// list's view mode (thumbnails or details, the shell view's commands), hiding its standard controls, new
// texts for its buttons and caption, a folder chooser's Select. Valid from the dialog's OnInitDialog until it
// ends; each returns FALSE when the dialog does not run or lacks the control. Also the wait cursor.
#pragma once

#include "ui/filedlg.h"

#include <functional>
#include <string>

// Commands of the file list (control 1121 of the system dialog)
inline constexpr UINT FCIDM_SHVIEW_DETAILS = 28716;
inline constexpr UINT FCIDM_SHVIEW_THUMBNAIL = 28717;

// Standard controls of the explorer-style dialog
inline constexpr int kFileDlgFileNameLabel = 1090; // stc3
inline constexpr int kFileDlgFileTypeLabel = 1089; // stc2
inline constexpr int kFileDlgFileTypeCombo = 1136; // cmb1
inline constexpr int kFileDlgFileNameCombo = 1148; // cmb13
inline constexpr int kFileDlgFileNameEdit = 1152;  // edt1

// FCIDM_SHVIEW_THUMBNAIL: large icons in a grid, each ".bmp" file shown by its own picture;
// FCIDM_SHVIEW_DETAILS: the list with size, type and date columns.
BOOL FileDialogSetViewMode(CFileDialog& dlg, UINT nViewCommand);
BOOL FileDialogHideControl(CFileDialog& dlg, int nID);
// IDOK (the open or save button), IDCANCEL, or one of the labels.
BOOL FileDialogSetControlText(CFileDialog& dlg, int nID, LPCTSTR lpsz);
BOOL FileDialogSetCaption(CFileDialog& dlg, LPCTSTR lpsz);
// The list shows folders only (call from OnInitDialog).
BOOL FileDialogFoldersOnly(CFileDialog& dlg);
// From now on the OK button (and Return) ends the dialog with the folder it shows, whatever is highlighted:
// onSelect gets that folder, then the dialog ends accepted. DoModal of the base then reports IDCANCEL, as no
// file was chosen; the caller keeps its own answer.
BOOL FileDialogSelectsShownFolder(CFileDialog& dlg, std::function<void(const std::wstring& folder)> onSelect);

// The wait cursor over every window of the program for the object's lifetime.
class CWaitCursor {
public:
    CWaitCursor();
    ~CWaitCursor();
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};
