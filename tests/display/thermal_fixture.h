// Shared set-up of the thermal display tests: a document with a synthetic snapshot and an off-screen paint.
#pragma once

#include "ZidoredDoc.h"
#include "offscreen_paint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace thermaltest {

// Raw value of each quadrant of the array: x < 80 / x >= 80 and y < 60 / y >= 60.
inline int QuadrantValue(int x, int y) {
    return 1000 + (x >= 80 ? 100 : 0) + (y >= 60 ? 200 : 0);
}

// Fills the snapshot with the four quadrants (span over all of them, Greyscale) as a loaded record.
inline void MakeQuadrantSnapshot(CZidoredDoc& doc) {
    cDEZ& s = *doc.GetSnapshot();
    s.m_bLoaded = true;
    s.m_pRaw = std::make_unique<int[]>(kDezPixels);
    for (int y = 0; y < kDezHeight; ++y)
        for (int x = 0; x < kDezWidth; ++x) s.m_pRaw[y * kDezWidth + x] = QuadrantValue(x, y);
    s.m_nSpanLow = 1000;
    s.m_nSpanHigh = 1300;
    s.m_nPaletteId = s.m_PaletteIds[2];
    doc.SetPalette(s.m_nPaletteId);
}

// Fills the snapshot with raw(x, y), smoothed, as a loaded record with the given span and, when one is
// given, unit label.
inline void MakeSnapshot(CZidoredDoc& doc, const std::function<int(int, int)>& raw, int spanLow, int spanHigh,
                         const char* unit = nullptr) {
    MakeQuadrantSnapshot(doc);
    cDEZ& s = *doc.GetSnapshot();
    for (int y = 0; y < kDezHeight; ++y)
        for (int x = 0; x < kDezWidth; ++x) s.m_pRaw[y * kDezWidth + x] = raw(x, y);
    s.Smooth(160, 120);
    s.m_nSpanLow = std::int16_t(spanLow);
    s.m_nSpanHigh = std::int16_t(spanHigh);
    if (unit) s.m_strUnitLabel = unit;
}

// The document counts its modified marks: every span or band commit makes one.
class CountingDoc : public CZidoredDoc {
public:
    CountingDoc() { m_Loading = 0; }
    void SetModifiedFlag(BOOL modified = TRUE) override {
        ++marks;
        CZidoredDoc::SetModifiedFlag(modified);
    }
    int marks = 0;
};

// Gives the object an area of w x h at (0, 0).
inline void SetSize(cVisibleObject& o, int w, int h) {
    RECT a{0, 0, w, h};
    o.SetArea(&a);
}

// One paint as the viewer does it, into the object's own output bitmap, at the object's area.
inline void PaintOffscreen(cVisibleObject& o) {
    RECT a{};
    o.GetArea(&a);
    ASSERT_NE(PaintOffscreen(o, a.right - a.left, a.bottom - a.top), nullptr);
}

// The output pixel at display (x, y) as a COLORREF.
inline COLORREF Pixel(const cVisibleObject& o, int x, int y) {
    const Bitmap& b = o.GetOutput();
    const DWORD p = b.GetPixel(x, b.GetHeight() - 1 - y);
    return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
}

} // namespace thermaltest
