/*
 * Connects a window to the document it shows. The creation context leads to AddView, the
 * destructor undoes that with RemoveView, and in between commands that the view does not handle
 * pass on to the document. By default an update only invalidates the window; the drawing happens
 * later, when OnPaint calls OnDraw.
 */
#include "app/view.h"

#include "app/document.h"
#include "app/frame.h"

BEGIN_MESSAGE_MAP(CView, CWnd)
ON_WM_CREATE()
ON_WM_PAINT()
ON_MESSAGE(WM_INITIALUPDATE, OnInitialUpdateMessage)
END_MESSAGE_MAP()

CView::CView() = default;

CView::~CView() {
    if (m_pDocument) m_pDocument->RemoveView(this);
}

CFrameWnd* CView::GetParentFrame() const {
    for (CWnd* w = GetParent(); w; w = w->GetParent())
        if (auto* frame = dynamic_cast<CFrameWnd*>(w)) return frame;
    return nullptr;
}

namespace {

void BindToContext(CView* view, void* pContext) {
    auto* context = static_cast<CCreateContext*>(pContext);
    if (context && context->m_pCurrentDoc) context->m_pCurrentDoc->AddView(view);
}

} // namespace

BOOL CView::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                   CWnd* pParentWnd, UINT nID, void* pContext) {
    // Binding comes before the window is made, so handlers that run during its creation can
    // already reach the document.
    BindToContext(this, pContext);
    return CWnd::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID, pContext);
}

void CView::OnInitialUpdate() {
    OnUpdate(nullptr, 0, nullptr);
}

BOOL CView::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) {
    if (CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    return m_pDocument && m_pDocument->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CView::OnUpdate(CView*, LPARAM, CObject*) {
    if (m_hWnd) Invalidate(TRUE);
}

void CView::OnDraw(CDC*) {}

int CView::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    // The creating context binds the new view to its document.
    if (lpCreateStruct) BindToContext(this, lpCreateStruct->lpCreateParams);
    return CWnd::OnCreate(lpCreateStruct);
}

void CView::OnPaint() {
    // The paint DC is needed even when OnDraw draws nothing: it validates the update region,
    // without which WM_PAINT would keep coming.
    CPaintDC dc(this);
    OnDraw(&dc);
}

LRESULT CView::OnInitialUpdateMessage(WPARAM, LPARAM) {
    OnInitialUpdate();
    return 0;
}

void CView::PostNcDestroy() {
    // Nothing may touch the view after this line. A view that was not made with new must have
    // m_bAutoDelete cleared.
    if (m_bAutoDelete) delete this;
}
