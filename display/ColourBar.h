// The current palette as a vertical gradient (index 0 at the bottom), with the temperature of the span's
// high end above it and of its low end below it.
#pragma once

#include "IRDisplayObject.h"
#include "autofont.h"

#include <string>

class cColourBar : public cIRDisplayObject {
public:
    cColourBar();
    ~cColourBar() override;

    Bitmap* RenderBase(CDC* dc, int w, int h) override;
    bool Draw(CDC* memDC) override;

    // The bar of the last rendering: {left column, first row, right column, end row}; rows from the bottom,
    // both columns included, the end row excluded.
    RECT GetBarRect() const { return m_Bar; }
    // Origins (TA_CENTER) and texts of the high and the low label of the last paint.
    POINT GetLabelOrigin(int which) const { return m_LabelOrigin[which]; }
    const std::wstring& GetLabelText(int which) const { return m_LabelText[which]; }
    int GetLabelHeight() const { return m_nLabelHeight; }
    // The palette index of row i of a bar of `rows` rows.
    static int GradientIndex(int i, int rows);

protected:
    void DrawGradient(const RECT& bar);
    void DrawSpanLabels(CDC* dc, const RECT& rect);

    cAutoFont m_Font;
    RECT m_Bar{0, 0, 0, 0};
    POINT m_LabelOrigin[2]{};
    std::wstring m_LabelText[2];
    int m_nLabelHeight = 0;
};
