// The snapshot as a false-colour picture, stretched for the view window and the orientation, with the
// cursor marks, the profile-line stripes and the area box on top. In pan mode (the pan display) it shows
// the whole array with the outline of the main image's view window.
#pragma once

#include "IRDisplayObject.h"
#include "autofont.h"
#include "dibbuffer.h"

#include <atomic>

class cArrayDisplay : public cIRDisplayObject {
public:
    cArrayDisplay();
    ~cArrayDisplay() override;

    // --- state (set by the document)
    void SetImage(cDEZ* image) override;
    void SetSpan(int low, int high);
    void SetPalette(const cColourPalette* palette) override;
    void SetInterpolation(int factor);
    void SetViewWindow(const RECT* window);
    void SyncProfileLines();
    void SetPanMode(BOOL pan) { m_bPanMode = pan; }
    void SetIsotherms(int flags);
    void InvalidateImage(int);
    void SetAreaSelect(bool on) { m_bAreaSelect = on; }
    void SetZoom(int z);

    // --- coordinates
    void ArrayToDisplay(double ax, double ay, int* dx, int* dy) const;
    void DisplayToArrayPoint(double x, double y, double* ax, double* ay) const;
    void DisplayToArray(int x, int y, int* ax, int* ay) const;
    void DisplayToFraction(int x, int y, double* fx, double* fy) const;
    void PanDisplayToArray(int x, int y, int* ax, int* ay) const;
    static void ClampWindow(RECT* window);
    // The source rectangle of the stretch, in colour-image pixels (y from its bottom row).
    RECT GetSourceRect() const;

    // --- drawing and mouse
    bool Draw(CDC* memDC) override;
    int OnLButtonDown(UINT flags, int x, int y) override;
    int OnLButtonUp(UINT flags, int x, int y) override;
    int OnLButtonDblClk(UINT flags, int x, int y) override;
    int OnMouseMove(UINT flags, int x, int y) override;
    int OnMouseLeave() override;

    // --- read access (tests, render tool)
    RECT GetViewWindow() const { return RECT{m_nX0, m_nY0, m_nX1, m_nY1}; }
    int GetZoom() const { return m_nZoom; }
    int GetHoverMode() const { return m_nHoverMode; }
    int GetHoveredCursor() const { return m_nHoveredCursor; }
    bool IsDragging() const { return m_nDrag != 0; }
    bool IsRedrawPending() const { return m_Redraw.load() != 0; }
    double GetProfileX() const { return m_dProfileX; }
    double GetProfileY() const { return m_dProfileY; }
    const cDIBBuffer& GetColourImage() const { return m_ColourImage; }
    HCURSOR GetHoverCursor() const;

protected:
    void DrawMarkers(CDC* dc);
    void DrawProfileStripes();
    void DrawAreaBox(CDC* dc);
    void DrawPanOutline();
    void UpdateHover(int ax, int ay, int x, int y);
    void DragProfileLines(int ax, int ay, int x, int y);
    void PanMove(int x, int y);
    void SetViewerCursor(HCURSOR cursor, bool current);
    // Blends a rectangle of bitmap rows into the output, cut to the bitmap.
    void BlendRect(RECT rect, COLORREF colour, double alpha);
    bool IsSwapped() const {
        return m_pImage && (m_pImage->m_nOrientation == 1 || m_pImage->m_nOrientation == 3);
    }

    cDIBBuffer m_ColourImage;
    int m_nBuiltLow = 0;
    int m_nBuiltHigh = 0;
    int m_nSpanLow = 0;
    int m_nSpanHigh = 0;
    std::atomic<int> m_Redraw{0};
    cAutoFont m_Font;
    int m_nFontHeight = 15;
    HCURSOR m_hCross, m_hSizeAll, m_hSizeNS, m_hSizeWE, m_hHand, m_hArrow;
    int m_nDrag = 0;
    int m_nHoverMode = 0;
    double m_dProfileX = 0.5;
    double m_dProfileY = 0.5;
    int m_nHoveredCursor = 0;
    int m_nFactor = 3;
    int m_nZoom = 1;
    int m_nX0 = 0, m_nY0 = 0, m_nX1 = 159, m_nY1 = 119;
    int m_nWinW = 160, m_nWinH = 120;
    BOOL m_bPanMode = FALSE;
    int m_nIsotherms = 0;
    int m_nOrientationBuilt = -1;
    bool m_bAreaSelect = false;
    POINT m_AreaBox[5]{};
};
