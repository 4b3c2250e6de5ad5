// Line profiles: which line each display samples, the Bresenham walk, the bar graph, the marker and its
// label, the double-click that moves the other line, and the marker drag through the viewer.
#include "objectviewer.h"
#include "thermal_fixture.h"

#include "harness.h"
#include "sys/format.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <tuple>

using namespace thermaltest;

namespace {

// A document with the quadrant snapshot smoothed and bound to both profiles.
class Profile : public ::testing::Test {
protected:
    // The tests compare samples with the smoothed array, so smoothing comes before the profiles
    // are bound. The unit label "K" is the one the marker label test builds into its expected
    // text.
    void SetUp() override {
        MakeQuadrantSnapshot(doc);
        doc.GetSnapshot()->Smooth(160, 120);
        doc.GetSnapshot()->m_strUnitLabel = "K";
        horz().SetImage(doc.GetSnapshot());
        vert().SetImage(doc.GetSnapshot());
    }
    cProfileDisplay& horz() { return *doc.GetHorzProfile(); }
    cProfileDisplay& vert() { return *doc.GetVertProfile(); }
    // Row-major with 160 values to a row: point (x, y) is at y * 160 + x, so (159, 60) is element
    // 9759.
    const int* smoothed() { return doc.GetSnapshot()->GetSmoothed(); }

    CZidoredDoc doc;
};

// One expected walk: the end points are snapshot coordinates, in the order in which the display
// samples them, so a backward walk has the larger coordinate in first.
struct S_Walk {
    int orientation;
    bool horizontal;
    bool clipped; // view window {40, 30, 119, 89}
    POINT first, last;
    int count;
};

// The lines are row 60 and column 80. In orientations 1 and 3 the two displays exchange lines, and
// the direction depends on the orientation: the horizontal display walks row 60 forward in
// orientation 0 and backward in 2.
TEST_F(Profile, EachDisplaySamplesTheLineRunningItsWayWithinTheViewWindow) {
    const S_Walk cases[] = {
        {0, true, false, {0, 60}, {159, 60}, 160}, {0, false, false, {80, 0}, {80, 119}, 120},
        {1, true, false, {80, 0}, {80, 119}, 120}, {1, false, false, {159, 60}, {0, 60}, 160},
        {2, true, false, {159, 60}, {0, 60}, 160}, {2, false, false, {80, 119}, {80, 0}, 120},
        {3, true, false, {80, 119}, {80, 0}, 120}, {3, false, false, {0, 60}, {159, 60}, 160},
        {0, true, true, {40, 60}, {119, 60}, 80},  {0, false, true, {80, 30}, {80, 89}, 60},
        {1, false, true, {119, 60}, {40, 60}, 80}, {2, false, true, {80, 89}, {80, 30}, 60},
        {3, true, true, {80, 89}, {80, 30}, 60},   {3, false, true, {40, 60}, {119, 60}, 80},
    };
    for (const S_Walk& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "orientation " << c.orientation << (c.horizontal ? " horizontal" : " vertical")
                     << (c.clipped ? " clipped" : ""));
        doc.GetSnapshot()->m_nOrientation = std::uint8_t(c.orientation);
        // The right and bottom of the view window are inclusive here, unlike the usual RECT: 40 ..
        // 119 gives 119 - 40 + 1 = 80 samples and 30 .. 89 gives 60. The full window therefore
        // ends at 159 and 119.
        const RECT window = c.clipped ? RECT{40, 30, 119, 89} : RECT{0, 0, 159, 119};
        doc.SetViewWindow(&window);
        cProfileDisplay& p = c.horizontal ? horz() : vert();
        // This has to be read before the paint. The first eight cases pass the same full window,
        // so a profile painted two cases earlier must be dirty again although its rectangle has
        // not changed.
        EXPECT_TRUE(p.IsDirty()) << "a new view window re-samples";
        SetSize(p, c.horizontal ? 200 : 92, c.horizontal ? 92 : 200);
        PaintOffscreen(p);
        const int n = p.GetSampleCount();
        // Stops the test on a wrong count, because n - 1 is used as an index below and an empty
        // profile would make it -1.
        ASSERT_EQ(n, c.count);
        EXPECT_EQ(p.GetSampleX(0), c.first.x);
        EXPECT_EQ(p.GetSampleY(0), c.first.y);
        EXPECT_EQ(p.GetSampleX(n - 1), c.last.x);
        EXPECT_EQ(p.GetSampleY(n - 1), c.last.y);
        EXPECT_EQ(p.GetSample(n - 1), smoothed()[c.last.y * 160 + c.last.x]);
    }
}

// SampleLine is called directly, without a paint, so neither the display's size nor the
// orientation set in the snapshot enters into the expected points.
TEST_F(Profile, BresenhamWalkIncludesBothEndsAndTracksMinAndMax) {
    using Points = std::vector<std::pair<int, int>>;
    // Each RECT holds two end points, not an area. The walk takes one step per sample along the
    // longer axis: (0, 0) to (5, 2) gives 5 + 1 = 6 points while y rises twice. Swapping the ends
    // gives the same points in reverse, and a single point gives one sample. The line to x = 400
    // stops at column 159 after 10 samples.
    const std::tuple<RECT, Points> cases[] = {
        {{0, 0, 5, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {{0, 0, 2, 5}, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}, {2, 5}}},
        {{5, 2, 0, 0}, {{5, 2}, {4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {{3, 3, 3, 3}, {{3, 3}}},
        {{10, 10, 13, 13}, {{10, 10}, {11, 11}, {12, 12}, {13, 13}}},
        {{150, 110, 400, 110},
         {{150, 110},
          {151, 110},
          {152, 110},
          {153, 110},
          {154, 110},
          {155, 110},
          {156, 110},
          {157, 110},
          {158, 110},
          {159, 110}}}, // capped at the array
    };
    for (const auto& [line, points] : cases) {
        horz().SampleLine(line.left, line.top, line.right, line.bottom);
        ASSERT_EQ(horz().GetSampleCount(), int(points.size()));
        for (int i = 0; i < int(points.size()); ++i) {
            EXPECT_EQ(horz().GetSampleX(i), points[i].first) << i;
            EXPECT_EQ(horz().GetSampleY(i), points[i].second) << i;
        }
    }
    // Row 60 crosses from 1200 to 1300 at column 80.
    horz().SampleLine(0, 60, 159, 60);
    EXPECT_EQ(horz().GetSampleMin(), 1200);
    EXPECT_EQ(horz().GetSampleMax(), 1300);
}

// At 160 columns and 160 samples there is one column per sample, so column x shows the value at x
// on row 60. The graph spans bitmap rows 10 to 91 from minimum to maximum; a bar fills row 5 up to
// the row under its black outline.
TEST_F(Profile, BarsInSpanColoursFromRowFiveWithOutlineAtTheExtent) {
    SetSize(horz(), 160, 92);
    PaintOffscreen(horz());
    const COLORREF black = RGB(0, 0, 0), face = GetSysColor(COLOR_BTNFACE);
    const cColourPalette& palette = horz().GetPalette();
    auto row = [](int r) { return 91 - r; }; // bitmap row to display line
    // Column 0: 1200 is the minimum (row 10), level trunc(200 * 255 / 300) = 170.
    EXPECT_EQ(Pixel(horz(), 0, row(10)), black);
    EXPECT_EQ(Pixel(horz(), 0, row(5)), palette.GetColour(170));
    EXPECT_EQ(Pixel(horz(), 0, row(9)), palette.GetColour(170));
    EXPECT_EQ(Pixel(horz(), 0, row(4)), face);
    EXPECT_EQ(Pixel(horz(), 0, row(11)), face);
    // Column 159: 1300, the maximum, reaches the top row in the span's top colour.
    EXPECT_EQ(Pixel(horz(), 159, row(91)), black);
    EXPECT_EQ(Pixel(horz(), 159, row(90)), palette.GetColour(255));
}

// With all samples equal the minimum and maximum coincide, so there is no range to scale by; the
// outline is then expected at row 10, the place of the minimum. The colour still comes from the
// span: trunc(150 * 255 / 300) = 127.
TEST_F(Profile, FlatGraphAndTenPixelExtentStayInside) {
    cDEZ& s = *doc.GetSnapshot();
    for (int i = 0; i < kDezPixels; ++i) s.m_pRaw[i] = 1150;
    // The raw values were overwritten in place, and the profile samples the smoothed array, so
    // that array has to be rebuilt before the paint.
    s.Smooth(160, 120);
    const COLORREF black = RGB(0, 0, 0);
    struct S_Case {
        int h, outlineRow;
    } cases[] = {{40, 10}, {11, 10}, {10, 9}}; // at 10 pixels the outline is the top row
    for (const S_Case& c : cases) {
        SCOPED_TRACE(c.h);
        horz().InvalidateProfile();
        SetSize(horz(), 50, c.h);
        PaintOffscreen(horz());
        for (int x : {0, 10, 49}) { // the marker covers columns 24 .. 26
            EXPECT_EQ(Pixel(horz(), x, c.h - 1 - c.outlineRow), black);
            EXPECT_EQ(Pixel(horz(), x, c.h - 1 - 5), horz().GetPalette().GetColour(127));
            // The row directly under the outline must not be black, which keeps the outline one
            // pixel thick, also at a height of 10, where it is row 9 and this is row 8.
            EXPECT_NE(Pixel(horz(), x, c.h - 1 - (c.outlineRow - 1)), black);
        }
    }
    SetSize(vert(), 10, 50);
    PaintOffscreen(vert());
    // The vertical graph grows along x, so column 9 of a width of 10 stands for the top row of the
    // horizontal case, and column 5 is where the bar begins.
    EXPECT_EQ(Pixel(vert(), 9, 25), black);
    EXPECT_EQ(Pixel(vert(), 5, 25), vert().GetPalette().GetColour(127));
}

TEST_F(Profile, MarkerColumnsAndRowsAreKeptInside) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    // The marker is a blend, not a solid colour: 70% of a green of 200 and 30% of the background,
    // which gives 140 plus the truncated background share.
    const int green = int(0.7 * 200) + int(0.3 * GetGValue(face));
    struct S_Case {
        double marker;
        int first; // first tinted column (horizontal) or bitmap row (vertical)
    } horzCases[] = {{0.0, 1}, {0.5, 99}, {0.999, 196}}, vertCases[] = {{0.0, 196}, {0.5, 99}, {0.999, 0}};
    // At 0.5 the centre is column 100 and the marker covers 99 .. 101. At 0.999 the centre would
    // be column 199 and the third column would fall outside, so the marker is held at 196 .. 198;
    // at 0.0 it is held at 1 .. 3.
    SetSize(horz(), 200, 92);
    for (const S_Case& c : horzCases) {
        horz().SetMarker(c.marker);
        PaintOffscreen(horz());
        // Bitmap row 2 lies under the bars: background, tinted only in the marker's three columns.
        EXPECT_EQ(GetGValue(Pixel(horz(), c.first - 1, 89)), GetGValue(face)) << c.marker;
        EXPECT_EQ(GetGValue(Pixel(horz(), c.first, 89)), green) << c.marker;
        EXPECT_EQ(GetGValue(Pixel(horz(), c.first + 2, 89)), green) << c.marker;
        // The guard keeps the probe inside the 200 columns. For the last case 196 + 3 = 199 still
        // passes, so the free edge column is checked too.
        if (c.first + 3 < 200) {
            EXPECT_EQ(GetGValue(Pixel(horz(), c.first + 3, 89)), GetGValue(face));
        }
    }
    SetSize(vert(), 92, 200);
    for (const S_Case& c : vertCases) {
        vert().SetMarker(c.marker);
        PaintOffscreen(vert());
        EXPECT_EQ(GetGValue(Pixel(vert(), 2, 199 - c.first)), green) << c.marker;
        EXPECT_EQ(GetGValue(Pixel(vert(), 2, 199 - (c.first + 2))), green) << c.marker;
    }
}

TEST_F(Profile, MarkerLabelShowsTheSampleUnderTheMarker) {
    SetSize(horz(), 160, 92);
    horz().SetMarker(0.75);
    PaintOffscreen(horz());
    // Sample trunc(160 * 0.75) = 120 holds 1300 on row 60.
    const cDEZ& s = *doc.GetSnapshot();
    // The label shows a temperature with one decimal and the unit, not the raw sample, so the
    // expected text goes through the snapshot's own conversion.
    const std::wstring expected =
        WideFromUtf8(FormatText("%.1f %s", s.ToTemperature(1300), std::string("K")));
    EXPECT_EQ(horz().GetLabelText(), expected);
    const RECT r = horz().GetLabelRect();
    EXPECT_EQ(r.right, 120 - 5) << "ends five columns left of the marker";
    EXPECT_EQ(r.top, 4);
    EXPECT_FALSE(horz().IsRedrawPending());

    // The vertical label reads from the other end: the top of the display is the last sample.
    SetSize(vert(), 92, 120);
    vert().SetMarker(0.25);
    PaintOffscreen(vert());
    EXPECT_EQ(vert().GetLabelText(), expected) << "sample 119 - 30 = 89 holds 1300";
    EXPECT_EQ(vert().GetLabelRect().right, 92 - 4);

    // Areas too small for the label or the marker.
    SetSize(horz(), 60, 21);
    PaintOffscreen(horz());
    // The earlier paint left a text here, so an empty one shows that a paint without room for the
    // label clears it.
    EXPECT_TRUE(horz().GetLabelText().empty());
    SetSize(horz(), 160, 20);
    horz().InvalidateProfile();
    PaintOffscreen(horz());
    EXPECT_TRUE(horz().IsRedrawPending()) << "no marker drawn, nothing cleared";
}

// A click picks a sample by its share of the display's length, and that sample's coordinate moves
// the line the display does not show. In the last case trunc(119 / 120 * 160) = 158, counted from
// the other end 159 - 158 = 1, and the backward walk has column 158 there.
TEST_F(Profile, DoubleClickMovesTheOtherLineThroughTheSample) {
    struct S_Case {
        int orientation;
        bool horizontal;
        POINT click;
        int line;   // 0: horizontal line's Y, 1: vertical line's X
        int expect; // its new coordinate
    } cases[] = {
        {0, true, {50, 40}, 1, 50},    // samples (0..159, 60): x = 50
        {2, true, {50, 40}, 1, 109},   // backward: sample 50 is column 109
        {1, true, {30, 40}, 0, 22},    // samples the vertical line: trunc(30 / 160 * 120) = 22
        {0, false, {40, 0}, 0, 119},   // top row: the last sample
        {0, false, {40, 119}, 0, 0},   // bottom row: the first
        {1, false, {40, 119}, 1, 158}, // backward: sample 1 is column 158
    };
    for (const S_Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.orientation << (c.horizontal ? " horizontal" : " vertical"));
        // Both lines are put back because the previous case moved one of them.
        doc.GetProfileLines()[0] = S_ProfileLine{1, 0, 60, 159, 60};
        doc.GetProfileLines()[1] = S_ProfileLine{1, 80, 0, 80, 119};
        doc.GetSnapshot()->m_nOrientation = std::uint8_t(c.orientation);
        cProfileDisplay& p = c.horizontal ? horz() : vert();
        SetSize(p, c.horizontal ? 160 : 92, c.horizontal ? 92 : 120);
        // The lines and the orientation were written straight into the data, so the profile is
        // told to sample again; the click works on the samples of the paint that follows.
        p.InvalidateProfile();
        PaintOffscreen(p);
        // The result is dropped on purpose: with the flag cleared here, the check after the click
        // can succeed only if the click itself set it.
        doc.TestAndClearProfileDirty();
        p.OnLButtonDblClk(0, c.click.x, c.click.y);
        const S_ProfileLine* lines = doc.GetProfileLines();
        if (c.line == 0) {
            // Both ends must take the new value, or the line would become slanted; the line that
            // was not addressed keeps its place.
            EXPECT_EQ(lines[0].Y0, c.expect);
            EXPECT_EQ(lines[0].Y1, c.expect);
            EXPECT_EQ(lines[1].X0, 80);
        } else {
            EXPECT_EQ(lines[1].X0, c.expect);
            EXPECT_EQ(lines[1].X1, c.expect);
            EXPECT_EQ(lines[0].Y0, 60);
        }
        EXPECT_TRUE(doc.TestAndClearProfileDirty());
        EXPECT_TRUE(horz().IsDirty() && vert().IsDirty()) << "both profiles re-sample";
    }
}

TEST_F(Profile, DoubleClickAfterTheSnapshotWasDetachedIsIgnored) {
    SetSize(horz(), 160, 92);
    PaintOffscreen(horz());
    // Makes sure there were samples to hit, so that the ignored click is due to the detached
    // snapshot and not to an empty profile. Otherwise the click at column 50 would move the
    // vertical line from 80 to 50.
    ASSERT_GT(horz().GetSampleCount(), 0);
    horz().DetachImage();
    doc.TestAndClearProfileDirty();
    horz().OnLButtonDblClk(0, 50, 40);
    EXPECT_EQ(doc.GetProfileLines()[1].X0, 80);
    EXPECT_FALSE(doc.TestAndClearProfileDirty());
}

// The hover step decides whether a press may start a drag, so each press is preceded by a move to
// the same column. Column 94 is 0.03 from the marker and misses the 0.025 tolerance; column 105
// lies on its edge and counts.
TEST_F(Profile, MarkerDragRequestsOneRepaintPerDrawnFrame) {
    SetSize(horz(), 200, 92);
    PaintOffscreen(horz());
    // Tolerance 5 / 200 around 0.5: columns 95 .. 105.
    horz().OnMouseMove(0, 94, 40);
    horz().OnLButtonDown(0, 94, 40);
    EXPECT_FALSE(horz().IsDragging()) << "a press away from the marker";
    horz().OnMouseMove(0, 105, 40);
    EXPECT_TRUE(horz().IsNearMarker());
    horz().OnLButtonDown(0, 105, 40);
    ASSERT_TRUE(horz().IsDragging());
    // The press already moves the marker to the pressed column, before any drag movement.
    EXPECT_DOUBLE_EQ(horz().GetMarker(), 105.0 / 200);
    horz().OnMouseMove(MK_LBUTTON, 150, 40);
    EXPECT_TRUE(horz().IsRedrawPending());
    // A second move while the repaint is still pending: the marker must follow it to 160 / 200 =
    // 0.8 even though the first position was not drawn.
    horz().OnMouseMove(MK_LBUTTON, 160, 40);
    EXPECT_DOUBLE_EQ(horz().GetMarker(), 0.8);
    PaintOffscreen(horz());
    EXPECT_FALSE(horz().IsRedrawPending()) << "the paint takes the request";
    horz().OnLButtonUp(0, 160, 40);
    EXPECT_FALSE(horz().IsDragging());
    horz().OnMouseLeave();
    EXPECT_FALSE(horz().IsNearMarker());
}

// The vertical profile in a framed viewer, driven by real Qt events.
class ProfileMouse : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        MakeQuadrantSnapshot(doc);
        doc.GetSnapshot()->Smooth(160, 120);
        vert().SetImage(doc.GetSnapshot());
        viewer.SetBorder(true);
        // The frame is 100 x 128; a border of 4 on each side leaves the area of 92 x 120 that the
        // mouse positions below rely on.
        ASSERT_TRUE(viewer.Create(L"", WS_VISIBLE, CRect(10, 10, 110, 138), &top, 1002, &vert()));
        vaztest::PumpMessages();
    }
    void TearDown() override {
        // The viewer is a child of the base fixture's top window, so it is destroyed before the
        // base class tears down.
        viewer.DestroyWindow();
        WindowTest::TearDown();
    }
    cProfileDisplay& vert() { return *doc.GetVertProfile(); }

    // Declared before the viewer so that it is destroyed after it: the viewer was given a pointer
    // to a profile owned by the document.
    CZidoredDoc doc;
    cObjectViewer viewer;
};

TEST_F(ProfileMouse, DraggingTheMarkerThroughTheViewer) {
    // Area 92 x 120 at the border (4, 4): the marker at 0.5 is line 60.
    vaztest::MouseMove(viewer, {50, 30});
    vaztest::MouseMove(viewer, {50, 64});
    vaztest::MouseMove(viewer, {51, 64}); // the class cursor shows from the next move on
    vaztest::PumpMessages();
    EXPECT_TRUE(vert().IsNearMarker());
    EXPECT_EQ(vaztest::WidgetOf(viewer)->cursor().shape(), Qt::SizeVerCursor);
    vaztest::MousePress(viewer, {50, 64});
    vaztest::MouseMove(viewer, {50, 94});
    vaztest::PumpMessages();
    EXPECT_DOUBLE_EQ(vert().GetMarker(), 90.0 / 120);
    vaztest::MouseRelease(viewer, {50, 94});
    vaztest::PumpMessages();
    EXPECT_FALSE(vert().IsDragging());
    vaztest::MouseMove(viewer, {50, 20});
    vaztest::MouseMove(viewer, {51, 20});
    vaztest::PumpMessages();
    EXPECT_DOUBLE_EQ(vert().GetMarker(), 90.0 / 120) << "no drag after the release";
    EXPECT_EQ(vaztest::WidgetOf(viewer)->cursor().shape(), Qt::ArrowCursor);
}

} // namespace
