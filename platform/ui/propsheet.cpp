#include "ui/propsheet.h"

struct S_SheetImpl {};

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption)
    : CDialog(nIDTemplate), m_nIDCaption(nIDCaption) {}
CPropertyPage::~CPropertyPage() = default;
BOOL CPropertyPage::OnSetActive() {
    return TRUE;
}
BOOL CPropertyPage::OnKillActive() {
    return UpdateData(TRUE);
}
void CPropertyPage::OnOK() {}
void CPropertyPage::OnCancel() {}
void CPropertyPage::PostNcDestroy() {}

CPropertySheet::CPropertySheet() : m_impl(std::make_unique<S_SheetImpl>()) {}
CPropertySheet::CPropertySheet(UINT, CWnd* pParentWnd, UINT) : CPropertySheet() {
    m_pParentWnd = pParentWnd;
}
CPropertySheet::CPropertySheet(LPCTSTR, CWnd* pParentWnd, UINT) : CPropertySheet() {
    m_pParentWnd = pParentWnd;
}
CPropertySheet::~CPropertySheet() = default;
BOOL CPropertySheet::Create(CWnd*, DWORD, DWORD) {
    return FALSE;
}
LRESULT CPropertySheet::WindowProc(UINT m, WPARAM w, LPARAM l) {
    return CWnd::WindowProc(m, w, l);
}
void CPropertySheet::OnCloseBox() {}
