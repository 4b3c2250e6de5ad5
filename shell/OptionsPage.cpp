#include "OptionsPage.h"

#include <utility>

cOptionsPage::cOptionsPage(UINT nIDTemplate, UINT nTitleId)
    : CPropertyPage(nIDTemplate), m_Title(CString(ZidoredString(nTitleId))) {
    m_psp.dwFlags |= PSP_USETITLE;
    m_psp.pszTitle = m_Title;
}

void cOptionsPage::SetDocument(CZidoredDoc* doc) {
    m_pDoc = doc;
    if (doc) m_pSnapshot = doc->GetSnapshot();
}

CString cOptionsPage::GetItemText(int nIDC) const {
    CWnd* control = GetDlgItem(nIDC);
    if (!control) return CString();
    const int length = control->GetWindowTextLength();
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    control->GetWindowText(text.data(), length + 1);
    text.resize(static_cast<std::size_t>(length));
    return CString(std::move(text));
}

void cOptionsPage::ShowWarning(UINT stringId) {
    ZidoredShowMessage(stringId, MB_ICONEXCLAMATION | MB_OK);
}
