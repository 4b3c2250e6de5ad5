/*
 * Answers the control's own reflected colour message with two stored colours and a brush, which
 * SetBackColour keeps in step with the background.
 */
#include "ColourEdit.h"

BEGIN_MESSAGE_MAP(cColourEdit, CEdit)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

cColourEdit::cColourEdit() {
    SetBackColour(GetSysColor(COLOR_WINDOW));
    SetTextColour(GetSysColor(COLOR_WINDOWTEXT));
}

cColourEdit::~cColourEdit() {
    m_Brush.DeleteObject();
}

void cColourEdit::SetBackColour(COLORREF colour) {
    m_BackColour = colour;
    // The old brush is freed before the member takes another, so repeated colour changes leave
    // none behind.
    m_Brush.DeleteObject();
    m_Brush.CreateSolidBrush(colour);
    if (m_hWnd) Invalidate(TRUE);
}

void cColourEdit::SetTextColour(COLORREF colour) {
    m_TextColour = colour;
    if (m_hWnd) Invalidate(FALSE);
}

HBRUSH cColourEdit::CtlColor(CDC* pDC, UINT /*nCtlColor*/) {
    pDC->SetTextColor(m_TextColour);
    pDC->SetBkColor(m_BackColour);
    return m_Brush;
}
