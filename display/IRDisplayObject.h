// The base of the thermal displays: a visible object bound to the document, the current snapshot and its
// own copy of the current palette.
#pragma once

#include "bitmap.h"
#include "dez.h"
#include "palette.h"
#include "visibleobject.h"
#include "win/windef.h"

class cDisplayDocument;

class cIRDisplayObject : public cVisibleObject {
public:
    cIRDisplayObject();
    ~cIRDisplayObject() override;

    void SetDocument(cDisplayDocument* doc) { m_pDoc = doc; }
    // NULL is ignored; otherwise copies the tables, marks the object dirty and redraws.
    virtual void SetPalette(const cColourPalette* palette);
    // NULL is ignored; otherwise stores the snapshot, marks the object dirty and redraws.
    virtual void SetImage(cDEZ* image);
    // Forgets the snapshot (marked dirty, no redraw).
    void DetachImage();
    void SetArea(const RECT* area) override;
    // A rectangle top-down in the viewer's client coordinates into bitmap rows, in place.
    RECT* ToBitmapRect(RECT* rect) const;

    cDEZ* GetImage() const { return m_pImage; }
    const cColourPalette& GetPalette() const { return m_Palette; }

protected:
    cDEZ* m_pImage = nullptr;
    cColourPalette m_Palette;
    RECT m_WholeBitmap{0, -1, -1, 0}; // {0, H - 1, W - 1, 0}
    RECT m_ViewerRect{4, 4, 4, 4};    // {4, 4, 4 + W, 4 + H}
    int m_W = 0;
    int m_H = 0;
    cDisplayDocument* m_pDoc = nullptr;
};
