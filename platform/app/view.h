// The view of the document/view framework: a child window of the frame that shows its document. The
// frame creates its window through the creating context, which binds it to the document; the frame's
// initial update calls OnInitialUpdate, and the document's UpdateAllViews calls OnUpdate.
#pragma once

#include "ui/wnd.h"

class CDocument;
class CFrameWnd;
class CObject;

class CView : public CWnd {
public:
    CView();
    ~CView() override; // unbinds the view from its document

    CDocument* GetDocument() const { return m_pDocument; }
    CFrameWnd* GetParentFrame() const;

    // A child window of the frame; pContext (a CCreateContext) binds the view to its document.
    BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                CWnd* pParentWnd, UINT nID, void* pContext = nullptr) override;

    // The first update after the document was opened or made: OnUpdate(NULL, 0, NULL) here.
    virtual void OnInitialUpdate();

    // Commands: this view's own map first, then its document's.
    BOOL OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) override;

    // The view object deletes itself once its window is gone (views are made by a factory with new).
    BOOL m_bAutoDelete = TRUE;

protected:
    // The document changed (lHint and pHint say what; pSender is the view that changed it, or NULL):
    // invalidates the whole view here.
    virtual void OnUpdate(CView* pSender, LPARAM lHint, CObject* pHint);
    // Paints the document; WM_PAINT calls it with the paint DC.
    virtual void OnDraw(CDC* pDC);

    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnPaint();
    LRESULT OnInitialUpdateMessage(WPARAM wParam, LPARAM lParam);
    void PostNcDestroy() override;

    CDocument* m_pDocument = nullptr;

    DECLARE_MESSAGE_MAP()

    friend class CDocument;
};
