#include "app/frame.h"

struct S_FrameImpl {};

BEGIN_MESSAGE_MAP(CFrameWnd, CWnd)
END_MESSAGE_MAP()

CFrameWnd::CFrameWnd() : m_impl(std::make_unique<S_FrameImpl>()) {}
CFrameWnd::~CFrameWnd() = default;
BOOL CFrameWnd::LoadFrame(UINT, DWORD, CWnd*, CCreateContext*) {
    return FALSE;
}
void CFrameWnd::InitialUpdateFrame(CDocument*, BOOL) {}
CView* CFrameWnd::GetActiveView() const {
    return nullptr;
}
void CFrameWnd::SetActiveView(CView*, BOOL) {}
CDocument* CFrameWnd::GetActiveDocument() {
    return nullptr;
}
void CFrameWnd::RecalcLayout(BOOL) {}
BOOL CFrameWnd::OnCmdMsg(UINT nID, int nCode, void* pExtra, void* pHandlerInfo) {
    return CWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}
void CFrameWnd::OnUpdateFrameTitle(BOOL) {}
BOOL CFrameWnd::PreCreateWindow(CREATESTRUCT& cs) {
    return CWnd::PreCreateWindow(cs);
}
void CFrameWnd::PostNcDestroy() {}
BOOL CFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    return CWnd::OnCommand(wParam, lParam);
}
LRESULT CFrameWnd::WindowProc(UINT m, WPARAM w, LPARAM l) {
    return CWnd::WindowProc(m, w, l);
}
CWnd* CFrameWnd::CreateView(CCreateContext*, UINT) {
    return nullptr;
}
BOOL CFrameWnd::OnCreateClient(LPCREATESTRUCT, CCreateContext*) {
    return TRUE;
}
