// An edit control whose background and text colours its owner sets; it paints them also while read-only.
#pragma once

#include "ui/ctl_edit.h"

class cColourEdit : public CEdit {
public:
    cColourEdit(); // the window's colours: COLOR_WINDOW behind COLOR_WINDOWTEXT
    ~cColourEdit() override;

    // Repaints with erasing when the window exists.
    void SetBackColour(COLORREF colour);
    // Repaints without erasing when the window exists.
    void SetTextColour(COLORREF colour);

    COLORREF GetBackColour() const { return m_BackColour; }
    COLORREF GetTextColour() const { return m_TextColour; }

    // The reflected control-colour message: the DC's text and background colours, and the brush of the
    // background.
    HBRUSH CtlColor(CDC* pDC, UINT nCtlColor);

protected:
    COLORREF m_BackColour = 0;
    COLORREF m_TextColour = 0;
    CBrush m_Brush;

    DECLARE_MESSAGE_MAP()
};
