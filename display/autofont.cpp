/*
 * Each setter changes one field of the stored logical font and then rebuilds the GDI font from the
 * whole description, so the other properties survive the change.
 */
#include "autofont.h"

cAutoFont::cAutoFont() : m_LogFont{} {
    m_LogFont.lfHeight = -12;
    m_LogFont.lfWeight = FW_NORMAL;
    m_LogFont.lfQuality = PROOF_QUALITY;
    m_LogFont.lfPitchAndFamily = VARIABLE_PITCH | FF_ROMAN;
    SetFaceName(L"Times New Roman");
}

void cAutoFont::Recreate() {
    DeleteObject();
    CreateFontIndirect(&m_LogFont);
}

int cAutoFont::SetHeight(int height) {
    int previous = m_LogFont.lfHeight;
    m_LogFont.lfHeight = height;
    Recreate();
    return previous;
}

int cAutoFont::SetWeight(int weight) {
    int previous = m_LogFont.lfWeight;
    m_LogFont.lfWeight = weight;
    Recreate();
    return previous;
}

BOOL cAutoFont::SetBold(bool bold) {
    return SetWeight(bold ? FW_BOLD : FW_NORMAL) >= FW_MEDIUM ? TRUE : FALSE;
}

LPCWSTR cAutoFont::SetFaceName(LPCWSTR name) {
    if (name) {
        int i = 0;
        for (; i < LF_FACESIZE - 1 && name[i]; ++i) m_LogFont.lfFaceName[i] = name[i];
        // Zeroing the tail terminates the name even after 31 copied characters and removes what a
        // longer earlier name left behind.
        for (; i < LF_FACESIZE; ++i) m_LogFont.lfFaceName[i] = 0;
        Recreate();
    }
    return m_LogFont.lfFaceName;
}
