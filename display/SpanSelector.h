// Histogram of the snapshot across the middle four fifths of the width with the display span as a band
// over it (slider box below, darkened outside) and the blue and red isotherm bands tinted on top, each
// with its temperatures. Span and bands are dragged with the mouse; every step goes to the document.
#pragma once

#include "IRDisplayObject.h"
#include "autofont.h"

#include <atomic>
#include <memory>
#include <string>

class cSpanSelector : public cIRDisplayObject {
public:
    cSpanSelector();
    ~cSpanSelector() override;

    // Full range, histogram and positions of the snapshot; a stored span of 0, 0 is replaced by the
    // automatic span (camera range, else the robust range) through the document.
    void SetImage(cDEZ* image) override;
    // Span positions again from the snapshot's span; the base layer is re-rendered at the next paint.
    void UpdateSpan();
    // Bit 0: blue band shown and draggable; bit 1: red band.
    void SetIsothermFlags(int flags) { m_nIsothermFlags = flags; }

    Bitmap* RenderBase(CDC* dc, int w, int h) override;
    bool Draw(CDC* memDC) override;

    int OnLButtonDown(UINT flags, int x, int y) override;
    int OnLButtonUp(UINT flags, int x, int y) override;
    int OnLButtonDblClk(UINT flags, int x, int y) override;
    int OnRButtonDown(UINT flags, int x, int y) override;
    int OnRButtonUp(UINT flags, int x, int y) override;
    int OnMouseMove(UINT flags, int x, int y) override;
    int OnMouseLeave() override;

    // The full range maps onto positions 0.1 .. 0.9 of the width.
    double PosFromRaw(int raw) const;
    // Saturated to the signed 16-bit range the snapshot stores.
    int RawFromPos(double pos) const;
    // Part of a band under column x: 0 none, 1 low edge, 2 high edge, 3 inside.
    int HitTest(int x, double low, double high) const;
    // Palette index of histogram column x under the current span positions.
    int ColourIndex(int x) const;

    int GetScaleLow() const { return m_nScaleLow; }
    int GetScaleHigh() const { return m_nScaleHigh; }
    int GetBins() const { return m_nBins; }
    int GetBin(int i) const { return m_pHistogram ? m_pHistogram[i] : 0; }
    bool HasHistogram() const { return m_pHistogram != nullptr; }
    int GetMaxBin() const { return m_nMaxBin; }
    int GetHistLeft() const { return m_nHistLeft; }
    int GetHistRight() const { return m_nHistRight; }
    double GetSpanLow() const { return m_dSpanLow; }
    double GetSpanHigh() const { return m_dSpanHigh; }
    void GetBand(int which, double* low, double* high) const; // 0 span, 1 blue, 2 red
    void SetBand(int which, double low, double high);
    int GetHitPart() const { return m_nHitPart; }
    int GetDragMode() const { return m_nDragMode; }
    int GetChange() const { return m_nChange.load(); }
    int GetIsothermFlags() const { return m_nIsothermFlags; }
    // The base layer: background, axis line, ticks and histogram.
    const Bitmap& GetBase() const { return m_Cache; }
    // Text and rectangle of each band label of the last paint: band 0..2, 0 low and 1 high.
    const std::wstring& GetLabelText(int band, int edge) const { return m_Labels[band][edge].text; }
    RECT GetLabelRect(int band, int edge) const { return m_Labels[band][edge].rect; }

protected:
    void BuildHistogram();
    void DrawHistogram();
    void DrawSliderBox(int a, int b);
    void DrawBandLabels(CDC* dc, double low, double high, int offset, int band);
    void UpdateHover(int x);
    void SetViewerCursor(HCURSOR cursor);
    void CommitSpan();
    void CommitIsotherms();
    bool IsIsothermDrag() const { return (m_nDragMode == 2 || m_nDragMode == 3) && m_nIsothermFlags != 0; }
    // Column of a position, kept far from the int limits.
    int Column(double pos) const;

    std::unique_ptr<int[]> m_pHistogram;
    int m_nScaleLow = 0;
    int m_nScaleHigh = 0;
    int m_nHistLeft = 0;
    int m_nHistRight = 0;
    int m_nMaxBin = 0;
    int m_nBins = 100;
    double m_dDragStartLow = 0.0;
    double m_dDragStartHigh = 0.0;
    double m_dSpanLow = 0.0;
    double m_dSpanHigh = 0.0;
    double m_dDragAnchor = 0.0;
    int m_nHitPart = 0;
    double m_dBlueLow = 0.0;
    double m_dBlueHigh = 0.0;
    double m_dRedLow = 0.0;
    double m_dRedHigh = 0.0;
    int m_nSliderHeight = 10;
    int m_nDragMode = 0;
    std::atomic<int> m_nChange{0};
    HCURSOR m_hHandCursor = nullptr;
    HCURSOR m_hSizeCursor = nullptr;
    HCURSOR m_hArrowCursor = nullptr;
    cAutoFont m_Font;
    int m_nFontHeight = 15;
    int m_nIsothermFlags = 0;

    struct S_Label {
        std::wstring text;
        RECT rect{0, 0, 0, 0};
    };
    S_Label m_Labels[3][2];
};
