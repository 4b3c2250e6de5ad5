// The program's file dialog for opening snapshots, saving them under a new name and choosing the target of
// Copy To Bitmap: the system's file dialog showing thumbnails (Open, Copy To Bitmap) or details (Save As),
// and, for Open, writing the missing ".bmp" thumbnail beside each snapshot of every folder it shows.
//
// Thumbnails are made safely in folders the user only browses: a thumbnail is created new (never replacing
// a file, never through a link, 0644) and named once it is whole, a partly written one is removed, and a
// snapshot that cannot be read is passed over without a word. The only file ever replaced is one of ours
// cut short (an empty file, or a thumbnail's first bytes), as a power cut may leave it: thumbnails are not
// flushed to disk, which on a slow disk would hold the dialog up for milliseconds a thumbnail, since such a
// one is made again at the next visit. Any other file under a thumbnail's name may be the user's picture
// and stays. Snapshots are found by their
// ".dez" extension in any case; hidden files (a leading '.') and folders are left out.
#pragma once

#include "ui/filedlg.h"
#include "ui/filedlg_hooks.h" // the view modes callers ask for

#include <string>
#include <vector>

class cDIBBuffer;

class cIRFileDialog : public CFileDialog {
public:
    // nViewCommand: FCIDM_SHVIEW_THUMBNAIL (28717) or FCIDM_SHVIEW_DETAILS (28716), shown once the dialog
    // opens.
    cIRFileDialog(BOOL bOpenFileDialog, int nViewCommand, LPCTSTR lpszDefExt = nullptr,
                  LPCTSTR lpszFileName = nullptr, DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                  LPCTSTR lpszFilter = nullptr, CWnd* pParentWnd = nullptr);

    int m_nViewCommand;
    bool m_bMakeThumbnails = false; // Open sets it

    // Shows the dialog (explorer style) titled `title`, listing `filter` (pairs ending in an empty string)
    // and adding `defExt` to a name typed without one. TRUE, with the chosen full path in `path`, on OK.
    BOOL Ask(const CString& title, LPCTSTR defExt, LPCTSTR filter, CString& path);

    // The plain files of `folder` whose extension is one of `extensions` (split at ',', ';' and '#', matched
    // in any case) and that can be opened for reading, in the order listed. FALSE, with `names` untouched,
    // when there is none or the folder cannot be listed; an error in the middle of a listing is shown in the
    // program's message box.
    static BOOL FindFiles(const std::wstring& folder, const std::wstring& extensions,
                          std::vector<std::wstring>& names);
    // Makes the missing thumbnails of the snapshots in `folder` (under the wait cursor); how many it wrote.
    // Snapshots that someone may be writing are read again after one quiet time shared by all of them.
    static int MakeThumbnails(const std::wstring& folder);
    // Loads a snapshot and renders it, 160 x 120 in its own palette and span, into the buffer. FALSE when the
    // snapshot cannot be loaded.
    static BOOL RenderThumbnail(const std::wstring& path, cDIBBuffer& buffer);

protected:
    BOOL OnInitDialog() override;
    void OnFolderChange() override;
};
