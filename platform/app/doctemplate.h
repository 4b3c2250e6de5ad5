// Document templates: how the program makes its document, frame and view, and the class library's open
// procedure. The factories are plain functions returning objects made with new; the template owns the
// document it made, and a frame deletes itself (and its view) when its window is destroyed.
#pragma once

#include "app/cstring.h"
#include "ui/wnd.h"

#include <functional>

class CDocument;
class CFrameWnd;
class CView;

class CDocTemplate : public CCmdTarget {
public:
    using DocumentFactory = std::function<CDocument*()>;
    using FrameFactory = std::function<CFrameWnd*()>;
    using ViewFactory = std::function<CView*()>;

    // The parts of the template's string (resource nIDResource, parts separated by '\n').
    enum DocStringIndex {
        windowTitle,
        docName,
        fileNewName,
        filterName,
        filterExt,
        regFileTypeId,
        regFileTypeName
    };

    // How the last open ended: a document is shown; the user cancelled at the save question (nothing
    // changed); the file could not be opened or read (the document is as it was when it existed).
    enum class E_OpenResult { Opened, Cancelled, Failed };
    struct S_OpenResult {
        E_OpenResult status = E_OpenResult::Failed;
        CDocument* document = nullptr;
    };

    CDocTemplate(UINT nIDResource, DocumentFactory document, FrameFactory frame, ViewFactory view);
    ~CDocTemplate() override;

    UINT GetResourceID() const { return m_nIDResource; }
    virtual BOOL GetDocString(CString& rString, DocStringIndex index) const;

    // The class library's procedure: NULL opens a new, untitled document. NULL as the result when
    // nothing is shown; GetLastOpenResult tells cancelled from failed.
    virtual CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) = 0;
    virtual S_OpenResult OpenDocumentFileEx(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE,
                                            BOOL bMakeVisible = TRUE) = 0;
    E_OpenResult GetLastOpenResult() const { return m_LastOpenResult; }

    // The save question for every document; FALSE when one was cancelled.
    virtual BOOL SaveAllModified() = 0;
    virtual void CloseAllDocuments(BOOL bEndSession) = 0;
    // The first (for a single-document template, the only) document, or NULL.
    virtual CDocument* GetFirstDocument() const = 0;

    // The document's title when it has no path: the template's document name, else "Untitled".
    virtual void SetDefaultTitle(CDocument* pDocument);

    // Called by the document while it closes: destroy the frames that show it / forget it.
    virtual void CloseFramesOf(CDocument* pDocument) = 0;
    virtual void RemoveDocument(CDocument* pDocument) = 0;

protected:
    CDocument* CreateNewDocument();
    // A frame for the document with its view made through the creating context; NULL on failure. Without a
    // frame factory the view alone is made (a window without a parent, hidden), bound to the document.
    CFrameWnd* CreateNewFrame(CDocument* pDocument);
    void InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDocument, BOOL bMakeVisible);

    UINT m_nIDResource;
    DocumentFactory m_DocumentFactory;
    FrameFactory m_FrameFactory;
    ViewFactory m_ViewFactory;
    E_OpenResult m_LastOpenResult = E_OpenResult::Failed;
    CView* m_pLoneView = nullptr; // the view made without a frame
    HWND m_hLoneView = nullptr;
};

class CSingleDocTemplate : public CDocTemplate {
public:
    CSingleDocTemplate(UINT nIDResource, DocumentFactory document, FrameFactory frame, ViewFactory view);
    ~CSingleDocTemplate() override; // destroys the frame (or lone view) and deletes the document

    // With a document already there: its save question (Cancel ends here, E_OpenResult::Cancelled, nothing
    // changed), the modified flag cleared, OnOpenDocument; on failure the flag is given back and the
    // document left as OnOpenDocument left it. Without one: document, frame and view are made first, and a
    // failure destroys them again. On success: the path once more (added to the recent-file list when
    // bAddToMRU) and the initial update (the frame becomes the main window when there is none).
    CDocument* OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible = TRUE) override;
    S_OpenResult OpenDocumentFileEx(LPCTSTR lpszPathName, BOOL bAddToMRU = TRUE,
                                    BOOL bMakeVisible = TRUE) override;

    BOOL SaveAllModified() override;
    void CloseAllDocuments(BOOL bEndSession) override;
    CDocument* GetFirstDocument() const override { return m_pOnlyDoc; }
    // The frame while its window lives, else NULL.
    CFrameWnd* GetFrame() const;
    // The view made without a frame (no frame factory) while its window lives, else NULL.
    CView* GetLoneView() const;

    void CloseFramesOf(CDocument* pDocument) override;
    void RemoveDocument(CDocument* pDocument) override;

private:
    CDocument* m_pOnlyDoc = nullptr;
    CFrameWnd* m_pFrame = nullptr;
    HWND m_hFrame = nullptr;
};
