/*
 * Creates a document with its frame and view from factories, and runs the open procedure for a
 * template that holds one document. An open either reuses the existing document after its save
 * question or makes a new set of objects, then loads or initialises the document and sends the
 * initial update. Because windows delete their own objects, frame and lone view pointers are kept
 * together with their handles and checked before use. The document points back to its template,
 * and that link must be cut or honoured whenever either one goes away.
 */
#include "app/doctemplate.h"

#include "app/document.h"
#include "app/frame.h"
#include "app/view.h"
#include "app/winapp.h"

namespace {

// The object while its window lives (windows delete their objects when destroyed), else NULL.
template <class T> T* Alive(T* object, HWND hWnd) {
    // The stored pointer may be stale, so it is only compared, not dereferenced. A handle that has
    // been reused for another window maps to a different object and also yields null.
    return object && hWnd && ::IsWindow(hWnd) && CWnd::FromHandle(hWnd) == object ? object : nullptr;
}

} // namespace

CDocTemplate::CDocTemplate(UINT nIDResource, DocumentFactory document, FrameFactory frame, ViewFactory view)
    : m_nIDResource(nIDResource), m_DocumentFactory(std::move(document)), m_FrameFactory(std::move(frame)),
      m_ViewFactory(std::move(view)) {}

CDocTemplate::~CDocTemplate() = default;

BOOL CDocTemplate::GetDocString(CString& rString, DocStringIndex index) const {
    rString.Empty();
    CString all;
    if (!all.LoadString(m_nIDResource)) return FALSE;
    int start = 0;
    // Skips one separator per index. For "Ed\nDoc\nNew" and index 1, the first '\n' is at 2, so
    // start becomes 3; the next is at 6, and Mid(3, 3) gives "Doc".
    for (int i = 0; i < index; ++i) {
        const int next = all.Find(L'\n', start);
        if (next < 0) return FALSE;
        start = next + 1;
    }
    const int end = all.Find(L'\n', start);
    rString = end < 0 ? all.Mid(start) : all.Mid(start, end - start);
    // A part that is present but empty gives FALSE, just like a missing one.
    return !rString.IsEmpty();
}

void CDocTemplate::SetDefaultTitle(CDocument* pDocument) {
    CString title;
    if (!GetDocString(title, fileNewName) || title.IsEmpty()) title = L"Untitled";
    pDocument->SetTitle(title);
}

CDocument* CDocTemplate::CreateNewDocument() {
    if (!m_DocumentFactory) return nullptr;
    CDocument* doc = m_DocumentFactory();
    // This link lets the document read the template's strings, close its frames and report its own
    // deletion through RemoveDocument.
    if (doc) doc->m_pDocTemplate = this;
    return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* pDocument) {
    if (!m_FrameFactory) {
        // No frame: the view alone, bound to the document, as a hidden window without a parent.
        if (m_ViewFactory && !Alive(m_pLoneView, m_hLoneView)) {
            CView* view = m_ViewFactory();
            if (view) {
                // Bound before the window is made, so code that runs during creation can already
                // reach the document.
                pDocument->AddView(view);
                if (view->CreateEx(0, nullptr, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr)) {
                    m_pLoneView = view;
                    m_hLoneView = view->GetSafeHwnd();
                } else {
                    delete view;
                }
            }
        }
        // Null is the normal answer without a frame factory; OpenDocumentFileEx treats it as a
        // failure only when there is a factory.
        return nullptr;
    }
    CFrameWnd* frame = m_FrameFactory();
    if (!frame) return nullptr;
    CCreateContext context;
    context.m_pNewViewClass = m_ViewFactory;
    context.m_pCurrentDoc = pDocument;
    context.m_pNewDocTemplate = this;
    if (!frame->LoadFrame(m_nIDResource, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context)) {
        // A frame whose window was never made does not delete itself.
        if (!frame->GetSafeHwnd()) delete frame;
        return nullptr;
    }
    return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* pFrame, CDocument* pDocument, BOOL bMakeVisible) {
    if (pFrame) {
        pFrame->InitialUpdateFrame(pDocument, bMakeVisible);
        return;
    }
    CView* view = Alive(m_pLoneView, m_hLoneView);
    if (view && view->GetDocument() == pDocument) view->OnInitialUpdate();
}

CSingleDocTemplate::CSingleDocTemplate(UINT nIDResource, DocumentFactory document, FrameFactory frame,
                                       ViewFactory view)
    : CDocTemplate(nIDResource, std::move(document), std::move(frame), std::move(view)) {}

CView* CSingleDocTemplate::GetLoneView() const {
    return Alive(m_pLoneView, m_hLoneView);
}

CFrameWnd* CSingleDocTemplate::GetFrame() const {
    return Alive(m_pFrame, m_hFrame);
}

CSingleDocTemplate::~CSingleDocTemplate() {
    if (m_pOnlyDoc) CloseFramesOf(m_pOnlyDoc);
    // Read again because destroying the windows can run code that deletes the document, which then
    // clears m_pOnlyDoc through RemoveDocument.
    if (CDocument* doc = m_pOnlyDoc) {
        m_pOnlyDoc = nullptr;
        // Cuts the link first, so the document's destructor does not call back into a template
        // that is being destroyed.
        doc->m_pDocTemplate = nullptr;
        delete doc;
    }
}

// Only forgets the pointer. The document's destructor calls this, so deleting here would delete it
// twice.
void CSingleDocTemplate::RemoveDocument(CDocument* pDocument) {
    if (m_pOnlyDoc == pDocument) m_pOnlyDoc = nullptr;
}

void CSingleDocTemplate::CloseFramesOf(CDocument* pDocument) {
    if (pDocument != m_pOnlyDoc) return;
    // Windows delete their objects as they go.
    if (CFrameWnd* frame = GetFrame()) {
        // Cleared before the frame deletes itself, so the application does not keep a dangling
        // main window pointer.
        if (AfxGetApp() && AfxGetApp()->m_pMainWnd == frame) AfxGetApp()->m_pMainWnd = nullptr;
        frame->DestroyWindow();
    }
    m_pFrame = nullptr;
    m_hFrame = nullptr;
    if (CView* view = GetLoneView()) view->DestroyWindow();
    m_pLoneView = nullptr;
    m_hLoneView = nullptr;
}

CDocument* CSingleDocTemplate::OpenDocumentFile(LPCTSTR lpszPathName, BOOL bMakeVisible) {
    return OpenDocumentFileEx(lpszPathName, TRUE, bMakeVisible).document;
}

CDocTemplate::S_OpenResult CSingleDocTemplate::OpenDocumentFileEx(LPCTSTR lpszPathName, BOOL bAddToMRU,
                                                                  BOOL bMakeVisible) {
    S_OpenResult result;
    CDocument* doc = m_pOnlyDoc;
    bool created = false;
    CFrameWnd* newFrame = nullptr;
    if (doc) {
        // Reuse the one document: the user may keep the current contents.
        if (!doc->SaveModified()) {
            result.status = m_LastOpenResult = E_OpenResult::Cancelled;
            return result;
        }
    } else {
        doc = CreateNewDocument();
        if (!doc) {
            // The result needs no change: S_OpenResult starts as Failed with a null document.
            m_LastOpenResult = E_OpenResult::Failed;
            return result;
        }
        created = true;
        // Set before the frame is made, since CloseFramesOf ignores any document other than this
        // one.
        m_pOnlyDoc = doc;
        newFrame = CreateNewFrame(doc);
        if (m_FrameFactory && !newFrame) {
            m_pOnlyDoc = nullptr;
            doc->m_pDocTemplate = nullptr;
            delete doc;
            m_LastOpenResult = E_OpenResult::Failed;
            return result;
        }
        m_pFrame = newFrame;
        m_hFrame = newFrame ? newFrame->GetSafeHwnd() : nullptr;
    }

    bool ok;
    if (!lpszPathName) {
        SetDefaultTitle(doc);
        ok = doc->OnNewDocument();
    } else {
        const BOOL wasModified = doc->IsModified();
        // The cleared flag also acts as a probe. If OnOpenDocument fails before touching the
        // contents, it is still FALSE and the earlier value is put back. If loading fails midway,
        // the base document has set it to TRUE, and it stays so.
        doc->SetModifiedFlag(FALSE);
        ok = doc->OnOpenDocument(lpszPathName);
        if (ok) {
            doc->SetPathName(lpszPathName, bAddToMRU);
        } else if (!created && !doc->IsModified()) {
            doc->SetModifiedFlag(wasModified);
        }
    }
    if (!ok) {
        if (created) {
            // What was made for this open goes again.
            CloseFramesOf(doc);
            m_pOnlyDoc = nullptr;
            doc->m_pDocTemplate = nullptr;
            delete doc;
        }
        m_LastOpenResult = E_OpenResult::Failed;
        return result;
    }

    if (created && newFrame && AfxGetApp() && !AfxGetApp()->m_pMainWnd) AfxGetApp()->m_pMainWnd = newFrame;
    // Asks GetFrame rather than using newFrame, which is null when the document was reused. With
    // no live frame, the lone view gets the update.
    InitialUpdateFrame(GetFrame(), doc, bMakeVisible);
    result.status = m_LastOpenResult = E_OpenResult::Opened;
    result.document = doc;
    return result;
}

BOOL CSingleDocTemplate::SaveAllModified() {
    return !m_pOnlyDoc || m_pOnlyDoc->SaveModified();
}

// Asks no save question, so callers wanting one run SaveAllModified first. The document calls back
// into CloseFramesOf and, if it deletes itself, RemoveDocument.
void CSingleDocTemplate::CloseAllDocuments(BOOL) {
    if (m_pOnlyDoc) m_pOnlyDoc->OnCloseDocument();
}
