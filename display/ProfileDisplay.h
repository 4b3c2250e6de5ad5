// Temperature profile along one of the document's two profile lines: the smoothed values sampled along
// the line (limited to the main image's view window), drawn as bars in their palette colours with a black
// outline, and a draggable marker that shows the temperature of the sample under it.
#pragma once

#include "IRDisplayObject.h"
#include "autofont.h"

#include <atomic>
#include <string>

class cProfileDisplay : public cIRDisplayObject {
public:
    // TRUE for the horizontal profile (under the main image), FALSE for the vertical one (beside it).
    explicit cProfileDisplay(BOOL horizontal);
    ~cProfileDisplay() override;

    // The line is sampled again at the next paint (no redraw).
    void InvalidateProfile();
    // Inclusive array rectangle the line is limited to (the main image's view window).
    void SetClipRect(const RECT* clip);

    Bitmap* RenderBase(CDC* dc, int w, int h) override;
    bool Draw(CDC* memDC) override;

    int OnLButtonDown(UINT flags, int x, int y) override;
    int OnLButtonUp(UINT flags, int x, int y) override;
    int OnLButtonDblClk(UINT flags, int x, int y) override;
    int OnMouseMove(UINT flags, int x, int y) override;
    int OnMouseLeave() override;

    // Samples the smoothed array from the first end point to the second, both included.
    void SampleLine(int x0, int y0, int x1, int y1);

    BOOL IsHorizontal() const { return m_bHorizontal; }
    int GetSampleCount() const { return m_nSamples; }
    int GetSample(int i) const { return m_Samples[i]; }
    int GetSampleX(int i) const { return m_SampleX[i]; }
    int GetSampleY(int i) const { return m_SampleY[i]; }
    int GetSampleMin() const { return m_nSampleMin; }
    int GetSampleMax() const { return m_nSampleMax; }
    RECT GetClipRect() const { return m_ClipRect; }
    double GetMarker() const { return m_dMarker; }
    void SetMarker(double position) { m_dMarker = position; }
    bool IsDragging() const { return m_bDragging; }
    bool IsNearMarker() const { return m_bNearMarker != 0; }
    bool IsRedrawPending() const { return m_nRedrawPending.load() != 0; }
    // The marker label of the last paint (empty when it was not drawn) and its rectangle.
    const std::wstring& GetLabelText() const { return m_LabelText; }
    RECT GetLabelRect() const { return m_LabelRect; }

    static constexpr int kMaxSamples = 320;

protected:
    void AddSample(int x, int y, int value);
    void DrawProfile();
    void DrawMarkerLabel(CDC* dc);
    void SetViewerCursor(HCURSOR cursor);
    // Palette index of a raw value under the snapshot's span.
    int Level(int value) const;
    // Pointer position along the display: x / W (horizontal) or y / H (vertical).
    double PointerPos(int x, int y) const;

    HCURSOR m_hSizeCursor = nullptr;
    HCURSOR m_hArrowCursor = nullptr;
    BOOL m_bHorizontal = TRUE;
    cAutoFont m_Font;
    int m_nFontHeight = 15;
    bool m_bDragging = false;
    int m_bNearMarker = 0;
    std::atomic<int> m_nRedrawPending{0};
    double m_dMarker = 0.5;
    int m_Samples[kMaxSamples];
    int m_SampleX[kMaxSamples];
    int m_SampleY[kMaxSamples];
    int m_nSamples = 0;
    int m_nSampleMin = 64000;
    int m_nSampleMax = -64000;
    RECT m_ClipRect{0, 0, 159, 119};
    std::wstring m_LabelText;
    RECT m_LabelRect{0, 0, 0, 0};
};
