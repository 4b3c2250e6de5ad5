/*
 * Gives the Options pages their tab title, document pointers and warnings, and settles a value
 * still being typed before a command runs.
 */
#include "OptionsPage.h"

cOptionsPage::cOptionsPage(UINT nIDTemplate, UINT nTitleId)
    : CPropertyPage(nIDTemplate), m_Title(CString(ZidoredString(nTitleId))) {
    m_psp.dwFlags |= PSP_USETITLE;
    // The page structure points into m_Title's buffer, so the title must not change while the
    // sheet may still read it.
    m_psp.pszTitle = m_Title;
}

void cOptionsPage::SetDocument(CZidoredDoc* doc) {
    m_pDoc = doc;
    if (doc) m_pSnapshot = doc->GetSnapshot();
}

CString cOptionsPage::GetItemText(int nIDC) const {
    return CString(GetDlgItemText(nIDC));
}

void cOptionsPage::ShowWarning(UINT stringId) {
    ZidoredShowMessage(stringId, MB_ICONEXCLAMATION | MB_OK);
}

bool cOptionsPage::CommitFocusedControl() {
    CWnd* focus = CWnd::GetFocus();
    CWnd* page = focus ? focus->GetParent() : nullptr;
    // With no page control focused there is nothing to take, which counts as success.
    if (!dynamic_cast<cOptionsPage*>(page) || !page->GetParent()) return true;
    const HWND control = focus->GetSafeHwnd();
    page->GetParent()->SetFocus();
    // A page that refused the value took the focus back after its message.
    if (::GetFocus() == control) return false;
    if (::IsWindow(control) && ::IsWindowVisible(control)) ::SetFocus(control);
    return true;
}
