/*
 * Implements a document's life: binding views, loading, saving, asking about unsaved changes and
 * closing. Loading and saving both pass through the virtual Serialize with an archive, and a
 * CException thrown there becomes a message and a FALSE result. The modified flag ties the steps
 * together: it drives the save question and shows whether a failed load has already touched the
 * contents. The view list and each view's back pointer are changed together, so neither side
 * refers to an object the other has dropped.
 */
#include "app/document.h"

#include "app/doctemplate.h"
#include "app/recentfiles.h"
#include "app/view.h"
#include "io.h"
#include "ui/dialog.h"
#include "ui/filedlg.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// For "/tmp/a.txt" the last slash is at 4, so Mid(5) gives "a.txt". A path ending in a slash gives
// an empty name.
CString DocumentFileName(const CString& path) {
    const int slash = path.ReverseFind(L'/');
    return slash < 0 ? path : path.Mid(slash + 1);
}

// Works on the text alone, so the file need not exist and symbolic links are not resolved. With
// /tmp as the current folder, "x/../a.txt" becomes "/tmp/a.txt". An empty path stays empty, and on
// an error the path is returned unchanged.
CString AbsolutePathName(const CString& path) {
    if (path.IsEmpty()) return path;
    std::error_code ec;
    fs::path p = fs::absolute(fs::path(path.ToUtf8()), ec);
    if (ec) return path;
    p = p.lexically_normal();
    std::string text = p.string();
    // "folder/" keeps no trailing separator unless it is the root.
    if (text.size() > 1 && text.back() == '/') text.pop_back();
    return CString::FromUtf8(text);
}

CDocument::CDocument() = default;

CDocument::~CDocument() {
    // Only unbinds the views; it does not destroy them. The list is not altered here because the
    // loop is walking it.
    for (CView* view : m_viewList) view->m_pDocument = nullptr;
    if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(LPCTSTR lpszTitle) {
    m_strTitle = lpszTitle;
}

void CDocument::SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU) {
    m_strPathName = AbsolutePathName(CString(lpszPathName));
    SetTitle(DocumentFileName(m_strPathName));
    if (bAddToMRU) AfxAddToRecentFileList(m_strPathName);
}

BOOL CDocument::IsModified() {
    return m_bModified;
}

void CDocument::SetModifiedFlag(BOOL bModified) {
    m_bModified = bModified;
}

void CDocument::AddView(CView* pView) {
    if (!pView || std::find(m_viewList.begin(), m_viewList.end(), pView) != m_viewList.end()) return;
    // A view belongs to one document at a time, so it leaves the other document's list before
    // joining this one.
    if (pView->m_pDocument && pView->m_pDocument != this) pView->m_pDocument->RemoveView(pView);
    m_viewList.push_back(pView);
    pView->m_pDocument = this;
}

void CDocument::RemoveView(CView* pView) {
    const auto it = std::find(m_viewList.begin(), m_viewList.end(), pView);
    if (it == m_viewList.end()) return;
    m_viewList.erase(it);
    pView->m_pDocument = nullptr;
}

void CDocument::UpdateAllViews(CView* pSender, LPARAM lHint, CObject* pHint) {
    // A view may go away while it updates: walk a copy, skipping views no longer bound.
    const std::vector<CView*> views = m_viewList;
    for (CView* view : views) {
        // The pointer is looked up in the live list before it is used. With views A, B and C, if
        // A's update removes B, then B is skipped and C is still called. Views added meanwhile are
        // not called.
        if (view == pSender || std::find(m_viewList.begin(), m_viewList.end(), view) == m_viewList.end())
            continue;
        view->OnUpdate(pSender, lHint, pHint);
    }
}

// Hook for derived documents to drop their contents. It runs before new or loaded contents, after
// a failed load and on closing, so it must cope with contents that are already empty.
void CDocument::DeleteContents() {}

BOOL CDocument::OnNewDocument() {
    DeleteContents();
    m_strPathName.Empty();
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnOpenDocument(LPCTSTR lpszPathName) {
    CString error;
    std::uint64_t length = 0;
    // Opened before anything is cleared, so a file that cannot be opened leaves the contents and
    // the flag as they were.
    const int fd = CArchive::OpenForLoad(CString(lpszPathName), &length, &error);
    if (fd < 0) {
        const CFileException e(CString(lpszPathName), error);
        ReportSaveLoadException(lpszPathName, &e, FALSE);
        return FALSE;
    }
    CArchive ar(CString(lpszPathName), fd);
    DeleteContents();
    // Stays TRUE if loading throws, which tells the template that the old contents are gone and
    // the earlier flag must not be restored.
    SetModifiedFlag(TRUE);
    try {
        if (length != 0) Serialize(ar);
    } catch (const CException& e) {
        ReportSaveLoadException(lpszPathName, &e, FALSE);
        DeleteContents();
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::OnSaveDocument(LPCTSTR lpszPathName) {
    // Serialize fills the archive first and the file is written only afterwards, so an exception
    // there happens before the target is touched.
    CArchive ar{CString(lpszPathName)};
    try {
        Serialize(ar);
    } catch (const CException& e) {
        ReportSaveLoadException(lpszPathName, &e, TRUE);
        return FALSE;
    }
    CString error;
    if (!WriteFileDurably(CString(lpszPathName), ar.Bytes(), &error)) {
        const CFileException e(CString(lpszPathName), error);
        ReportSaveLoadException(lpszPathName, &e, TRUE);
        return FALSE;
    }
    SetModifiedFlag(FALSE);
    return TRUE;
}

BOOL CDocument::WriteFileDurably(const CString& path, const std::vector<std::uint8_t>& bytes,
                                 CString* error) {
    cDiskFileStore store;
    if (store.WriteAtomic(path.ToUtf8(), bytes.data(), bytes.size())) return TRUE;
    if (error) *error = CString::FromUtf8(store.LastError());
    return FALSE;
}

void CDocument::OnCloseDocument() {
    const BOOL autoDelete = m_bAutoDelete;
    m_bAutoDelete = FALSE; // the views' windows go first; the document must outlive them
    if (m_pDocTemplate) m_pDocTemplate->CloseFramesOf(this);
    while (!m_viewList.empty()) RemoveView(m_viewList.back());
    m_bAutoDelete = autoDelete;
    DeleteContents();
    // Must stay the last statement, since no member may be used after it. The destructor then
    // tells the template to forget this document.
    if (m_bAutoDelete) delete this;
}

BOOL CDocument::SaveModified() {
    if (!IsModified()) return TRUE;
    CString name = m_strPathName.IsEmpty() ? m_strTitle : DocumentFileName(m_strPathName);
    const int answer = ReportMessage(L"Save changes to " + name + L"?", MB_YESNOCANCEL | MB_ICONEXCLAMATION);
    // Yes counts only if the save succeeds: a failed write or a cancelled file dialog gives FALSE,
    // and the caller stops. No gives TRUE and leaves the flag set.
    if (answer == IDYES) return DoFileSave();
    return answer == IDNO;
}

// Derived documents handle both loading and storing here, and report a failure by throwing a
// CException.
void CDocument::Serialize(CArchive&) {}

BOOL CDocument::DoFileSave() {
    struct stat st {};
    const std::string path = m_strPathName.ToUtf8();
    // The mode bits are tested as well as access(), because access() grants root write permission
    // even on a read-only file. Mode 0444 & 0222 is 0, so a name is asked for; 0644 & 0222 is 0200
    // and passes. Folders and other non-regular files are refused too.
    const bool writable = !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                          (st.st_mode & 0222) != 0 && ::access(path.c_str(), W_OK) == 0;
    // A missing or read-only file is never written silently: ask for a name.
    return DoSave(writable ? static_cast<LPCTSTR>(m_strPathName) : nullptr);
}

BOOL CDocument::DoSave(LPCTSTR lpszPathName, BOOL bReplace) {
    CString newName(lpszPathName);
    if (newName.IsEmpty()) {
        newName = m_strPathName.IsEmpty() ? m_strTitle : m_strPathName;
        if (!DoPromptFileName(newName)) return FALSE;
    }
    if (!OnSaveDocument(newName)) return FALSE;
    // Done only after a successful save, so a failed one keeps the old path and title.
    if (bReplace) SetPathName(newName);
    return TRUE;
}

BOOL CDocument::DoPromptFileName(CString& fileName) {
    CString filter;
    CString ext;
    if (m_pDocTemplate) {
        CString name, pattern;
        m_pDocTemplate->GetDocString(name, CDocTemplate::filterName);
        m_pDocTemplate->GetDocString(pattern, CDocTemplate::filterExt);
        // For the name "Text files" and the pattern ".txt" the filter is "Text files|*.txt||" and
        // the default extension is "txt". The filter needs both parts, while the extension needs
        // only the pattern.
        if (!name.IsEmpty() && !pattern.IsEmpty()) filter = name + L"|*" + pattern + L"||";
        ext = pattern.Left(1) == L"." ? pattern.Mid(1) : pattern;
    }
    CFileDialog dlg(FALSE, ext.IsEmpty() ? nullptr : static_cast<LPCTSTR>(ext), fileName,
                    OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    filter.IsEmpty() ? nullptr : static_cast<LPCTSTR>(filter));
    if (dlg.DoModal() != IDOK) return FALSE;
    // Written only after OK, so cancelling leaves the caller's name unchanged.
    fileName = dlg.GetPathName();
    return TRUE;
}

void CDocument::ReportSaveLoadException(LPCTSTR lpszPathName, const CException* e, BOOL bSaving) {
    CString reason;
    // Only file and archive exceptions carry a reason here; for any other type the sentence ends
    // after the quoted path.
    if (const auto* fe = dynamic_cast<const CFileException*>(e)) reason = fe->m_strError;
    if (const auto* ae = dynamic_cast<const CArchiveException*>(e)) reason = ae->m_strError;
    // The path goes in as text, never as a format; the reason (the system's words, without a full stop)
    // ends the one sentence.
    CString text = (bSaving ? L"Failed to save document \"" : L"Failed to open document \"") +
                   CString(lpszPathName) + L"\"";
    if (!reason.IsEmpty()) text += L": " + reason;
    text += L".";
    ReportMessage(text, MB_OK | MB_ICONEXCLAMATION);
}

// The save question and the error reports in this class all pass through here, so an override can
// answer them without showing a box.
int CDocument::ReportMessage(const CString& text, UINT nType) {
    return AfxMessageBox(text, nType);
}
