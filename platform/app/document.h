// The document of the document/view framework: what a program shows, with its file path, title, modified
// flag and views. Open and save go through Serialize with an archive; a save writes the archive's bytes
// to a temporary file beside the target, flushes it to disk and renames it over the target, so a failed
// save never harms the old file.
#pragma once

#include "app/archive.h"
#include "app/cstring.h"
#include "ui/wnd.h"

#include <vector>

class CDocTemplate;
class CObject;
class CView;

class CDocument : public CCmdTarget {
public:
    CDocument();
    ~CDocument() override;

    // Title (the file name part of the path, or a default title) and path.
    const CString& GetTitle() const { return m_strTitle; }
    virtual void SetTitle(LPCTSTR lpszTitle);
    const CString& GetPathName() const { return m_strPathName; }
    // Stores the path made absolute against the current folder (and lexically normal), titles the
    // document with its file name, and adds it to the recent-file list when asked.
    virtual void SetPathName(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE);
    void ClearPathName() { m_strPathName.Empty(); }

    CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

    virtual BOOL IsModified();
    virtual void SetModifiedFlag(BOOL bModified = TRUE);

    // Views: AddView binds the view to this document (once); RemoveView unbinds it.
    void AddView(CView* pView);
    void RemoveView(CView* pView);
    const std::vector<CView*>& GetViews() const { return m_viewList; }
    // Calls OnUpdate(pSender, lHint, pHint) of every view but pSender, in the order they were added.
    void UpdateAllViews(CView* pSender, LPARAM lHint = 0, CObject* pHint = nullptr);

    // The framework's steps.
    virtual void DeleteContents();
    // DeleteContents, an empty path, not modified.
    virtual BOOL OnNewDocument();
    // Opens the file (FALSE with a report when it cannot be opened); DeleteContents; marks the document
    // modified; Serialize with a loading archive unless the file is empty; not modified; TRUE. An
    // exception while loading is reported, DeleteContents runs and the result is FALSE.
    virtual BOOL OnOpenDocument(LPCTSTR lpszPathName);
    // Serialize with a storing archive, then the bytes to the file through a temporary file, flush and
    // rename; not modified; TRUE. Any failure is reported, leaves the file as it was and the document
    // modified, and gives FALSE.
    virtual BOOL OnSaveDocument(LPCTSTR lpszPathName);
    // Closes the views' frames (through the template), DeleteContents, and deletes the document when
    // m_bAutoDelete is set.
    virtual void OnCloseDocument();
    // The save question before the document's contents are replaced or closed; FALSE: the caller stops.
    // Here: when modified, "Save changes to <title>?" with Yes, No and Cancel.
    virtual BOOL SaveModified();
    virtual void Serialize(CArchive& ar);

    // Save (ID_FILE_SAVE): saves to the document's path when that file exists and may be written;
    // otherwise asks for a name first. FALSE when not saved.
    virtual BOOL DoFileSave();
    // Saves to lpszPathName, or asks for a name when it is NULL (bReplace: the name becomes the path).
    virtual BOOL DoSave(LPCTSTR lpszPathName, BOOL bReplace = TRUE);
    void OnFileSave() { DoFileSave(); }

    // Automatic deletion when the document is closed (documents made by a template).
    BOOL m_bAutoDelete = TRUE;

protected:
    // Asks for the name to save under (the template's filter; a save dialog with the overwrite prompt),
    // starting from fileName. FALSE when cancelled.
    virtual BOOL DoPromptFileName(CString& fileName);
    // A file that could not be opened, read or written: tells the user through ReportMessage.
    virtual void ReportSaveLoadException(LPCTSTR lpszPathName, const CException* e, BOOL bSaving);
    // Shows one of the framework's own messages; the answer (IDOK, IDYES...). The system's box by default.
    virtual int ReportMessage(const CString& text, UINT nType);

    // Writes bytes to the file at path through a temporary file (see above); FALSE and a reason when not.
    static BOOL WriteFileDurably(const CString& path, const std::vector<std::uint8_t>& bytes, CString* error);

    CString m_strTitle;
    CString m_strPathName;
    CDocTemplate* m_pDocTemplate = nullptr;
    std::vector<CView*> m_viewList;
    BOOL m_bModified = FALSE;

    friend class CDocTemplate;
    friend class CSingleDocTemplate;
};

// The file name part of a path: the text after its last '/', the whole path without one.
CString DocumentFileName(const CString& path);
// A path made absolute against the current folder and lexically normal ("." and ".." removed).
CString AbsolutePathName(const CString& path);
