#include "OptionsPage.h"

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
    return CString(GetDlgItemText(nIDC));
}

void cOptionsPage::ShowWarning(UINT stringId) {
    ZidoredShowMessage(stringId, MB_ICONEXCLAMATION | MB_OK);
}
