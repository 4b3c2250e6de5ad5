// Span selector: scale mapping, histogram and its colours, geometry of the base layer and the overlay, the
// automatic span, hit testing and the drags, directly and through the viewer with real Qt events.
#include "objectviewer.h"
#include "thermal_fixture.h"

#include "harness.h"
#include "sys/format.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

using namespace thermaltest;

namespace {

// The quadrant snapshot (1000 .. 1300, span over all of it) in a 100 x 60 selector.
class Span : public ::testing::Test {
protected:
    void SetUp() override {
        MakeSnapshot(doc, QuadrantValue, 1000, 1300, "K");
        SetSize(span(), 100, 60);
        span().SetImage(doc.GetSnapshot());
    }
    cSpanSelector& span() { return *doc.GetSpanSelector(); }

    CountingDoc doc;
};

TEST_F(Span, ScaleMappingAndSaturation) {
    ASSERT_EQ(span().GetScaleLow(), 1000);
    ASSERT_EQ(span().GetScaleHigh(), 1300);
    EXPECT_DOUBLE_EQ(span().PosFromRaw(1000), 0.1);
    EXPECT_DOUBLE_EQ(span().PosFromRaw(1300), 0.9);
    EXPECT_DOUBLE_EQ(span().PosFromRaw(1150), 0.5);
    const struct {
        double pos;
        int raw;
    } cases[] = {
        {0.1, 1000},    {0.9, 1300}, {0.5, 1150},    {0.05, 982},      // -18.75 truncates toward zero
        {0.0, 963},     {1.0, 1337}, {120.0, 32767}, {-120.0, -32768}, // saturated, never wrapped
        {1e300, 32767},
    };
    for (const auto& c : cases) EXPECT_EQ(span().RawFromPos(c.pos), c.raw) << c.pos;

    // All raw values equal: every position is 0.
    MakeSnapshot(
        doc, [](int, int) { return 1200; }, 1200, 1200, "K");
    span().SetImage(doc.GetSnapshot());
    EXPECT_EQ(span().PosFromRaw(1200), 0.0);
    EXPECT_EQ(span().PosFromRaw(5000), 0.0);
    EXPECT_EQ(span().GetSpanLow(), 0.0);
    EXPECT_EQ(span().GetSpanHigh(), 0.0);
}

TEST_F(Span, HistogramColumnsUseSinglePrecisionFactors) {
    const struct {
        int w, left, right;
    } cases[] = {
        {10, 1, 8}, {30, 3, 26}, {100, 10, 89}}; // trunc(double(0.9f) * w): 8.99..., 26.99..., 89.99...
    for (const auto& c : cases) {
        SetSize(span(), c.w, 60);
        span().SetImage(doc.GetSnapshot());
        EXPECT_EQ(span().GetHistLeft(), c.left) << c.w;
        EXPECT_EQ(span().GetHistRight(), c.right) << c.w;
    }
}

TEST_F(Span, GeometryAndHistogramAt100By60) {
    PaintOffscreen(span());
    ASSERT_EQ(span().GetBins(), 79);
    ASSERT_TRUE(span().HasHistogram());
    int total = 0;
    for (int i = 0; i < 79; ++i) total += span().GetBin(i);
    EXPECT_EQ(total, kDezPixels);
    // 1000, 1100, 1200, 1300 fall into bins 0, 26, 52 and 78 (the top one clamped).
    for (int bin : {0, 26, 52, 78}) EXPECT_GT(span().GetBin(bin), 4000) << bin;
    EXPECT_EQ(span().GetMaxBin(),
              std::max({span().GetBin(0), span().GetBin(26), span().GetBin(52), span().GetBin(78)}));

    const COLORREF green = RGB(0, 255, 0), black = RGB(0, 0, 0), face = GetSysColor(COLOR_BTNFACE);
    // On the base layer: the labels and the darkening of the overlay cover parts of it.
    auto at = [this](int x, int row) {
        const DWORD p = span().GetBase().GetPixel(x, row);
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    };
    // The first bar (column 10) stands over the lower tick there.
    for (int x : {9, 10, 89, 90})
        for (int row : {12, 16, 55, 59})
            if (x != 10 || row > 16) {
                EXPECT_EQ(at(x, row), green) << x << "," << row;
            }
    EXPECT_NE(at(9, 17), green);
    EXPECT_NE(at(11, 12), green);
    EXPECT_EQ(at(0, 11), RGB(0, 0, 0));
    EXPECT_EQ(at(99, 11), RGB(0, 0, 0));
    // Bars stand on row 12 and stay below the histogram's top row 47.
    for (int x = 11; x < 89; ++x) EXPECT_EQ(at(x, 47), face) << x;
    int tallest = 0;
    for (int i = 0; i < 79; ++i)
        if (span().GetBin(i) > span().GetBin(tallest)) tallest = i;
    EXPECT_EQ(at(10 + tallest, 46), black) << "the tallest bar's outline";
    EXPECT_EQ(at(40, 12), black) << "empty bins show the outline on row 12";
    EXPECT_EQ(at(36, 12), span().GetPalette().GetColour(std::uint8_t(span().ColourIndex(36))));
}

TEST_F(Span, ColourIndexFollowsTheSpanAndStaysInRange) {
    const struct {
        double low, high;
        int x, index;
    } cases[] = {
        {0.1, 0.9, 10, 0},           {0.1, 0.9, 50, 127}, {0.1, 0.9, 88, 248}, {0.1, 0.9, 5, 0},
        {0.3, 0.3, 80, 0},           // coincident edges
        {0.9, 0.1, 95, 0},           // inverted (from a file): negative scale clamps to 0
        {0.5, 0.5 + 1e-15, 51, 255}, // a tiny span: huge scale clamps to 255
        {0.2, 0.4, 60, 255},
    };
    for (const auto& c : cases) {
        span().SetBand(0, c.low, c.high);
        EXPECT_EQ(span().ColourIndex(c.x), c.index) << c.low << ".." << c.high << " x " << c.x;
    }
    // Drawn: an inverted span from the file (1200 .. 1100) paints the top bin in colour 0, not a wrapped
    // index.
    doc.GetSnapshot()->m_nSpanLow = 1200;
    doc.GetSnapshot()->m_nSpanHigh = 1100;
    span().UpdateSpan();
    PaintOffscreen(span());
    EXPECT_EQ(Pixel(span(), 88, 59 - 13), span().GetPalette().GetColour(0));
}

TEST_F(Span, AutomaticSpanForASnapshotWithoutOne) {
    auto ramp = [](int x, int y) { return 1000 + x + y; };
    int robustLow = 0, robustHigh = 0;
    MakeSnapshot(doc, ramp, 0, 0, "K");
    doc.GetSnapshot()->RobustRange(robustLow, robustHigh);
    ASSERT_LT(robustLow, robustHigh);
    const struct {
        int storedLow, storedHigh, cameraLow, cameraHigh, low, high;
    } cases[] = {
        {1100, 1200, 1050, 1250, 1100, 1200}, // the snapshot's own span
        {0, 0, 1050, 1250, 1050, 1250},       // else the camera range
        {0, 0, 0, 0, robustLow, robustHigh},  // else the robust range
        {0, 1200, 1050, 1250, 0, 1200},       // only 0, 0 counts as no span
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.storedLow << ", " << c.storedHigh);
        MakeSnapshot(doc, ramp, c.storedLow, c.storedHigh, "K");
        cDEZ& s = *doc.GetSnapshot();
        s.m_nCameraType = 2;
        s.m_Camera2[0] = std::int16_t(c.cameraLow);
        s.m_Camera2[1] = std::int16_t(c.cameraHigh);
        span().SetImage(&s);
        EXPECT_EQ(s.m_nSpanLow, c.low);
        EXPECT_EQ(s.m_nSpanHigh, c.high);
        EXPECT_DOUBLE_EQ(span().GetSpanLow(), span().PosFromRaw(c.low));
        EXPECT_DOUBLE_EQ(span().GetSpanHigh(), span().PosFromRaw(c.high));
    }
}

TEST_F(Span, OverlaySliderBoxDarkeningTrianglesAndTints) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE), dark = GetSysColor(COLOR_3DDKSHADOW);
    const COLORREF dimmed =
        RGB(int(0.8 * GetRValue(face)), int(0.8 * GetGValue(face)), int(0.8 * GetBValue(face)));
    // 120 rows high, so that rows 12 .. 50 lie below the labels.
    SetSize(span(), 100, 120);
    span().SetImage(doc.GetSnapshot());
    auto at = [this](int x, int row) { return Pixel(span(), x, 119 - row); };

    // Span 0.3 .. 0.32: the box is widened to 6 columns to the left, darkening outside the span.
    span().SetBand(0, 0.3, 0.32);
    PaintOffscreen(span());
    EXPECT_EQ(at(26, 0), dark);
    EXPECT_EQ(at(32, 0), dark);
    EXPECT_EQ(at(25, 0), face);
    EXPECT_EQ(at(20, 30), dimmed);
    EXPECT_EQ(at(31, 30), face);
    EXPECT_EQ(at(40, 30), dimmed);

    // Past both ends: triangles instead of darkening; the box stays 6 wide at the edges.
    span().SetBand(0, -0.2, -0.1);
    PaintOffscreen(span());
    EXPECT_EQ(at(6, 0), dark) << "b raised to 6";
    const int yc = (119 - 12) / 2 + 12;
    EXPECT_EQ(at(0, yc), RGB(0, 0, 0));
    EXPECT_EQ(at(7, yc + 7), RGB(0, 0, 0));
    span().SetBand(0, 1.1, 1.5);
    PaintOffscreen(span());
    EXPECT_EQ(at(99, yc), RGB(0, 0, 0));
    EXPECT_EQ(at(92, yc - 7), RGB(0, 0, 0));
    EXPECT_EQ(at(93, 0), dark);
    EXPECT_EQ(at(99, 0), dark);

    // Bands: blue below 0 and past 1 is tinted from column 0 up to trunc(0.9999 * 100) = 99; red over it.
    span().SetBand(0, 0.1, 0.9);
    span().SetIsothermFlags(1);
    span().SetBand(1, -0.5, 1.5);
    PaintOffscreen(span());
    const COLORREF blue = at(50, 30);
    EXPECT_EQ(GetBValue(blue), int(0.4 * 230) + int(0.6 * GetBValue(face)));
    EXPECT_EQ(at(0, 30), RGB(int(0.6 * int(0.8 * GetRValue(face))), int(0.6 * int(0.8 * GetGValue(face))),
                             int(0.4 * 230) + int(0.6 * int(0.8 * GetBValue(face)))));
    EXPECT_EQ(at(99, 30), at(98, 30)) << "tinted through the last column";
    EXPECT_EQ(at(50, 11), RGB(0, 0, 0)) << "not below row 12";
    span().SetIsothermFlags(3);
    span().SetBand(2, 0.45, 0.55);
    PaintOffscreen(span());
    EXPECT_EQ(GetRValue(at(50, 30)), int(0.4 * 230) + int(0.6 * GetRValue(blue)));
}

TEST_F(Span, BandLabelsPlacedByTheEdges) {
    span().SetBand(0, 0.3, 0.7);
    span().SetIsothermFlags(2);
    span().SetBand(2, -0.1, 1.2);
    SetSize(span(), 300, 60);
    PaintOffscreen(span());
    const std::wstring low = span().GetLabelText(0, 0);
    EXPECT_EQ(low,
              WideFromUtf8(FormatText("%.1f %s", doc.GetSnapshot()->ToTemperature(span().RawFromPos(0.3)),
                                      std::string("K"))));
    EXPECT_EQ(span().GetLabelRect(0, 0).right, 90 - 4) << "ends 4 columns left of the low edge";
    EXPECT_EQ(span().GetLabelRect(0, 1).left, 210) << "starts at the high edge";
    EXPECT_EQ(span().GetLabelRect(0, 1).top, 4);
    // Red band past both ends, 30 rows down: low at the left, high right-aligned one line lower.
    EXPECT_EQ(span().GetLabelRect(2, 0).left, 6);
    EXPECT_EQ(span().GetLabelRect(2, 0).top, 34);
    EXPECT_EQ(span().GetLabelRect(2, 1).right, 302);
    EXPECT_EQ(span().GetLabelRect(2, 1).top, 49);
    EXPECT_TRUE(span().GetLabelText(1, 0).empty()) << "blue is off";
}

TEST_F(Span, HitTestEdgesWinOnlyStrictly) {
    const struct {
        double low, high;
        int x, part;
    } cases[] = {
        {0.3, 0.6, 30, 1},
        {0.3, 0.6, 60, 2},
        {0.3, 0.6, 45, 3},
        {0.3, 0.6, 27, 1},
        {0.3, 0.6, 64, 2},
        {0.3, 0.6, 24, 0},
        {0.3, 0.6, 26, 1},
        {0.3, 0.6, 20, 0},
        {0.3, 0.6, 80, 0},
        {0.40, 0.44, 42, 3}, // a tie between the edges inside gives
                             // inside
        {0.3, 0.3, 30, 0},   // a tie outside gives nothing
        {0.40, 0.45, 41, 3}, // inside a narrow band the grip shrinks to a tenth of it
        {0.40, 0.45, 39, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(span().HitTest(c.x, c.low, c.high), c.part) << c.low << ".." << c.high << " x " << c.x;
}

TEST_F(Span, PressPrefersRedThenBlueThenSpan) {
    const struct {
        int flags, x, mode;
    } cases[] = {{3, 50, 3}, {1, 50, 2}, {0, 50, 1}, {3, 20, 1}, {2, 5, 0}};
    for (const auto& c : cases) {
        span().SetBand(0, 0.1, 0.9);
        span().SetBand(1, 0.4, 0.6);
        span().SetBand(2, 0.45, 0.55);
        span().SetIsothermFlags(c.flags);
        span().OnLButtonDown(0, c.x, 30);
        EXPECT_EQ(span().GetDragMode(), c.mode) << c.flags << " x " << c.x;
        span().OnMouseLeave();
    }
}

TEST_F(Span, DragStepsKeepTheGapAndCommitAtOnce) {
    // Low edge of the span dragged onto the high edge: it stays where it was.
    span().OnLButtonDown(0, 10, 30);
    ASSERT_EQ(span().GetHitPart(), 1);
    span().OnMouseMove(MK_LBUTTON, 99, 30);
    EXPECT_DOUBLE_EQ(span().GetSpanLow(), 0.1);
    span().OnMouseMove(MK_LBUTTON, 50, 30);
    EXPECT_EQ(doc.GetSnapshot()->m_nSpanLow, 1150);
    EXPECT_EQ(span().GetChange(), 1);
    span().OnLButtonUp(0, 50, 30);
    EXPECT_EQ(span().GetDragMode(), 0);
    EXPECT_TRUE(span().IsDirty());

    // A band edge may come within 0.0001 of the other (the span's 0.001 would stop it).
    span().SetIsothermFlags(1);
    span().SetBand(1, 0.2995, 0.5);
    span().OnLButtonDown(0, 50, 30);
    ASSERT_EQ(span().GetDragMode(), 2);
    span().OnMouseMove(MK_LBUTTON, 30, 30);
    double low = 0, high = 0;
    span().GetBand(1, &low, &high);
    EXPECT_DOUBLE_EQ(high, 0.3);
    EXPECT_EQ(doc.GetSnapshot()->m_nIsoBlueHigh, span().RawFromPos(0.3));
    EXPECT_EQ(doc.m_IsothermFlags, 1);
    EXPECT_EQ(span().GetChange(), 2);
    span().OnLButtonUp(0, 30, 30);

    // The whole band follows the pointer past the left end.
    span().SetBand(1, 0.3, 0.5);
    span().OnLButtonDown(0, 40, 30);
    ASSERT_EQ(span().GetHitPart(), 3);
    span().OnMouseMove(MK_LBUTTON, 0, 30);
    span().GetBand(1, &low, &high);
    EXPECT_NEAR(low, -0.1, 1e-12);
    EXPECT_NEAR(high, 0.1, 1e-12);
    EXPECT_EQ(doc.GetSnapshot()->m_nIsoBlueLow, 925);
    EXPECT_EQ(doc.GetSnapshot()->m_nIsoBlueHigh, 1000);

    // A span drag while the histogram has no columns changes nothing in the document.
    span().OnLButtonUp(0, 0, 30);
    SetSize(span(), 1, 60);
    span().SetImage(doc.GetSnapshot());
    ASSERT_EQ(span().GetHistLeft(), span().GetHistRight());
    const int marks = doc.marks;
    span().SetIsothermFlags(0);
    span().OnLButtonDown(0, 0, 30);
    ASSERT_EQ(span().GetDragMode(), 1);
    span().OnMouseMove(MK_LBUTTON, 0, 30);
    EXPECT_EQ(doc.marks, marks);
}

TEST(SpanDocument, DocumentFeedsTheSelectorAndBothProfiles) {
    CountingDoc doc;
    MakeSnapshot(
        doc, [](int x, int y) { return 1000 + x + y; }, 0, 0, "K");
    cDEZ& s = *doc.GetSnapshot();
    int low = 0, high = 0;
    s.RobustRange(low, high);
    SetSize(*doc.GetSpanSelector(), 100, 60);
    doc.ApplyImage();
    EXPECT_EQ(doc.GetSpanSelector()->GetImage(), &s);
    EXPECT_EQ(doc.GetHorzProfile()->GetImage(), &s);
    EXPECT_EQ(doc.GetVertProfile()->GetImage(), &s);
    EXPECT_EQ(s.m_nSpanLow, low) << "no span and no camera range: the robust range";
    EXPECT_EQ(s.m_nSpanHigh, high);

    SetSize(*doc.GetHorzProfile(), 160, 92);
    PaintOffscreen(*doc.GetHorzProfile());
    ASSERT_FALSE(doc.GetHorzProfile()->IsDirty());
    doc.SetSpan(1100, 1200);
    EXPECT_DOUBLE_EQ(doc.GetSpanSelector()->GetSpanLow(), doc.GetSpanSelector()->PosFromRaw(1100));
    EXPECT_EQ(doc.GetSpanSelector()->GetChange(), 1);
    EXPECT_TRUE(doc.GetHorzProfile()->IsDirty()) << "bar colours follow the span";
    PaintOffscreen(*doc.GetHorzProfile());
    doc.SetOrientation(1);
    EXPECT_TRUE(doc.GetHorzProfile()->IsDirty());
    EXPECT_TRUE(doc.GetVertProfile()->IsDirty());

    doc.SetPalette(s.m_PaletteIds[0]);
    EXPECT_EQ(doc.GetSpanSelector()->GetPalette().GetColour(200),
              doc.GetArrayDisplay()->GetPalette().GetColour(200));
    EXPECT_EQ(doc.GetVertProfile()->GetPalette().GetColour(200),
              doc.GetArrayDisplay()->GetPalette().GetColour(200));

    // Isotherm switches: bit 0 and bit 1 toggled alone, not marking the document modified.
    const int marks = doc.marks;
    const int expected[][2] = {{1, 1}, {0, 3}, {1, 2}, {0, 0}}; // {blue?, flags after}
    for (const auto& e : expected) {
        e[0] ? doc.OnBlueIsotherm() : doc.OnRedIsotherm();
        EXPECT_EQ(doc.m_IsothermFlags, e[1]);
        EXPECT_EQ(doc.GetSpanSelector()->GetIsothermFlags(), e[1]);
    }
    EXPECT_EQ(doc.marks, marks);
}

} // namespace
