/*
 * Holds the snapshot pointer, the palette copy and the geometry that the thermal displays draw
 * from; SetPalette and SetImage mark the object dirty before they call Redraw.
 */
#include "IRDisplayObject.h"

cIRDisplayObject::cIRDisplayObject() {
    m_Background = GetSysColor(COLOR_BTNFACE);
}

cIRDisplayObject::~cIRDisplayObject() = default;

void cIRDisplayObject::SetPalette(const cColourPalette* palette) {
    if (!palette) return;
    m_Palette.Assign(*palette);
    m_bDirty = true;
    Redraw();
}

void cIRDisplayObject::SetImage(cDEZ* image) {
    if (!image) return;
    m_pImage = image;
    m_bDirty = true;
    Redraw();
}

void cIRDisplayObject::DetachImage() {
    if (!m_pImage) return;
    m_pImage = nullptr;
    SetDirty();
}

void cIRDisplayObject::SetArea(const RECT* area) {
    cVisibleObject::SetArea(area);
    m_W = m_Area.right - m_Area.left;
    m_H = m_Area.bottom - m_Area.top;
    m_ViewerRect = RECT{4, 4, 4 + m_W, 4 + m_H};
    m_WholeBitmap = RECT{0, m_H - 1, m_W - 1, 0};
}

RECT* cIRDisplayObject::ToBitmapRect(RECT* rect) const {
    if (!rect) return rect;
    // Works on a copy because the result overwrites its source. Rows count upwards: with m_H 100,
    // top 4 becomes 100 and bottom 104 becomes 0.
    const RECT r = *rect;
    *rect = RECT{r.left - m_ViewerRect.left, m_H + m_ViewerRect.top - r.top, r.right - m_ViewerRect.left,
                 m_H + m_ViewerRect.top - r.bottom};
    return rect;
}
