// Main image interaction, colour bar and cursor readings.
#include "thermal_fixture.h"
#include "ui/testing.h"
#include "ui/wnd.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>
#include <vector>

using namespace thermaltest;

namespace {

// Calls the mouse handlers, zoom functions and paint code directly, without a window, and checks
// what arrives in the document. At 480 x 360 an array pixel covers 3 x 3 display pixels, which
// Over relies on. A move without a button sets the hover mode, the press then takes hold of what
// was hovered, and further moves write into the document's lines or cursors. Message boxes are
// diverted into a list, so a test can check the message without anyone having to answer it.
class ThermalPanels : public ::testing::Test {
protected:
    void SetUp() override {
        MakeQuadrantSnapshot(doc);
        snap().m_nOrientation = 0;
        image().SetInterpolation(1);
        image().SetImage(&snap());
        SetSize(image(), 480, 360);
        messages.clear();
        // Returning IDOK stands in for the user's answer, so the calling code carries on as after
        // a closed box.
        SetZidoredMessageHandler([this](UINT id, UINT type) {
            messages.push_back({id, type});
            return IDOK;
        });
    }
    // The handler holds a pointer to this fixture and would outlive it if it stayed installed.
    void TearDown() override { SetZidoredMessageHandler(nullptr); }
    cArrayDisplay& image() { return *doc.GetArrayDisplay(); }
    cDEZ& snap() { return *doc.GetSnapshot(); }
    // The display point of an array pixel's centre.
    POINT At(int ax, int ay) {
        POINT p{};
        // Half a pixel is added to aim at the centre; the result follows the current orientation,
        // size and view window, unlike Over.
        image().ArrayToDisplay(ax + 0.5, ay + 0.5, &p.x, &p.y);
        return p;
    }
    // A display point over an array pixel by the inverse mapping, orientation 0, full window.
    static POINT Over(int ax, int ay) { return POINT{int((ax + 0.5) * 3), int(360 - (ay + 0.5) * 3)}; }
    // RECT has no comparison operator of its own.
    static bool Same(const RECT& a, const RECT& b) {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }

    CZidoredDoc doc;
    // Message id and box type, in the order they were raised.
    std::vector<std::pair<UINT, UINT>> messages;
};

// The window measures 160 / zoom by 120 / zoom in whole pixels, and the remainder is halved for
// the margins. Zoom 3 gives 53 x 40, starting at (160 - 53) / 2 = 53 and (120 - 40) / 2 = 40, so
// it ends at 105 and 79.
TEST_F(ThermalPanels, ZoomCentresTheWindowAndTellsTheDocument) {
    struct S_Step {
        int zoom;
        RECT window;
    } steps[] = {{2, {40, 30, 119, 89}},
                 {1, {0, 0, 159, 119}},
                 {3, {53, 40, 105, 79}},
                 {1, {0, 0, 159, 119}},
                 {4, {60, 45, 99, 74}}};
    for (const auto& s : steps) {
        image().SetZoom(s.zoom);
        EXPECT_TRUE(Same(image().GetViewWindow(), s.window)) << "zoom " << s.zoom;
        // The document keeps its own copy of the window, which has to follow each step.
        EXPECT_TRUE(Same(doc.m_ViewWindow, s.window)) << "zoom " << s.zoom;
    }
    const RECT before = image().GetViewWindow();
    image().SetZoom(0); // refused: no window of 160 / 0 pixels
    EXPECT_EQ(image().GetZoom(), 4);
    EXPECT_TRUE(Same(image().GetViewWindow(), before));
}

// The window is shifted, not cut: {150, 100, 189, 129} is 30 columns and 10 lines too far, and
// moves back by that much with its 40 x 30 pixels kept.
TEST_F(ThermalPanels, ClampWindowKeepsTheWindowInsideTheArray) {
    struct S_Case {
        RECT in, out;
    } cases[] = {{{150, 100, 189, 129}, {120, 90, 159, 119}},
                 {{-5, -3, 34, 26}, {0, 0, 39, 29}},
                 {{10, 10, 49, 39}, {10, 10, 49, 39}}};
    // By value, because ClampWindow changes the rectangle in place.
    for (auto c : cases) {
        cArrayDisplay::ClampWindow(&c.in);
        EXPECT_TRUE(Same(c.in, c.out)) << c.in.left << "," << c.in.top;
    }
}

TEST_F(ThermalPanels, DisplayToArrayStaysInsideTheZoomedWindow) {
    int ax = -1, ay = -1;
    SetSize(image(), 160, 120);
    image().DisplayToArray(0, 0, &ax, &ay);
    EXPECT_EQ(ax, 0);
    EXPECT_EQ(ay, 119); // 120 reduced by 0.001
    image().DisplayToArray(80, 60, &ax, &ay);
    EXPECT_EQ(ax, 80);
    EXPECT_EQ(ay, 60);
    SetSize(image(), 480, 360);
    // The area stays 480 x 360 when the axes are exchanged, so the two directions then have
    // different scales (4 and 2.25 display pixels per array pixel at zoom 1).
    for (int o = 0; o < 4; ++o) {
        snap().m_nOrientation = std::uint8_t(o);
        for (int z = 1; z <= 4; ++z) {
            image().SetZoom(z);
            const RECT w = image().GetViewWindow();
            // Every display pixel, the first line and column included, maps into the window...
            for (int x : {0, 1, 239, 479})
                for (int y : {0, 1, 179, 359}) {
                    image().DisplayToArray(x, y, &ax, &ay);
                    EXPECT_TRUE(ax >= w.left && ax <= w.right && ay >= w.top && ay <= w.bottom)
                        << "o" << o << " z" << z << " at " << x << "," << y << " -> " << ax << "," << ay;
                }
            // ...and the window's corner pixels map back next to themselves (the forward mapping's
            // "(W - 1) -" on the reversed axes puts a centre up to one pixel off the inverse's grid).
            for (int px : {int(w.left), int(w.right)})
                for (int py : {int(w.top), int(w.bottom)}) {
                    const POINT d = At(px, py);
                    image().DisplayToArray(d.x, d.y, &ax, &ay);
                    EXPECT_LE(std::abs(ax - px), 1) << "o" << o << " z" << z;
                    EXPECT_LE(std::abs(ay - py), 1) << "o" << o << " z" << z;
                }
        }
        image().SetZoom(1);
    }
}

TEST_F(ThermalPanels, PanPressMovesTheWindowUnderThePointer) {
    cArrayDisplay& pan = *doc.GetPanDisplay();
    pan.SetImage(&snap());
    SetSize(pan, 160, 120);
    doc.SetZoom(2);
    pan.OnLButtonDown(0, 0, 0);
    EXPECT_TRUE(Same(doc.m_ViewWindow, RECT{0, 60, 79, 119}));
    EXPECT_TRUE(Same(image().GetViewWindow(), RECT{0, 60, 79, 119}));
    EXPECT_TRUE(pan.IsDragging());
    // No button flag is passed: the drag lives on the state set by the press.
    pan.OnMouseMove(0, 159, 119);
    EXPECT_TRUE(Same(doc.m_ViewWindow, RECT{80, 0, 159, 59}));
    pan.OnLButtonUp(0, 159, 119);
    EXPECT_FALSE(pan.IsDragging());
}

TEST_F(ThermalPanels, HoverFindsLinesAndCursors) {
    *doc.GetCursor(3) = S_Cursor{1, 1, L"Cursor 4", 20, 100, 0.0, 100};
    const POINT c3 = Over(20, 100);
    image().OnMouseMove(0, c3.x, c3.y);
    EXPECT_EQ(image().GetHoverMode(), 5);
    EXPECT_EQ(image().GetHoveredCursor(), 3);
    int px = 0, py = 0;
    EXPECT_TRUE(doc.GetPointerPos(&px, &py));
    EXPECT_EQ(px, 20);
    EXPECT_EQ(py, 100);

    // One line shown: never hovered.
    doc.GetProfileLines()[1].Shown = 1;
    // This point lies right on the vertical line, yet the mode stays 1, the one for nothing
    // hovered.
    image().OnMouseMove(0, 240, 179);
    EXPECT_EQ(image().GetHoverMode(), 1);
    doc.SetProfilesShown(1);
    // Lines at display x 240 and y 179; five display pixels either side.
    struct S_Case {
        int x, y, mode;
    } cases[] = {{240, 179, 4}, {244, 50, 3}, {50, 183, 2}, {250, 50, 1}, {c3.x, c3.y, 5}};
    // Four pixels off a line still hit it (244 for the vertical, 183 for the horizontal one); ten
    // pixels off, at 250, don't. Near both lines the mode is 4.
    for (const auto& c : cases) {
        image().OnMouseMove(0, c.x, c.y);
        EXPECT_EQ(image().GetHoverMode(), c.mode) << c.x << "," << c.y;
    }
    // The last case ended on the cursor, so the pointer goes back to the vertical line first.
    image().OnMouseMove(0, 244, 50);
    EXPECT_EQ(image().GetHoverCursor(), LoadCursor(nullptr, IDC_SIZEWE));
    snap().m_nOrientation = 1;
    // The shape is worked out when asked for, without another move: in orientation 1 the vertical
    // array line lies across the screen and is dragged up and down.
    EXPECT_EQ(image().GetHoverCursor(), LoadCursor(nullptr, IDC_SIZENS));
}

TEST_F(ThermalPanels, DraggingLinesAndCursorsUpdatesTheDocument) {
    doc.SetProfilesShown(1);
    // Clears what showing the lines may have left, so that the check after the drag sees the
    // drag's own mark.
    doc.TestAndClearProfileDirty();
    image().OnMouseMove(0, 240, 179); // crossing: mode 4
    // The press relies on the hover mode from the move before it; at the crossing it takes both
    // lines, so a single move changes X of one and Y of the other.
    image().OnLButtonDown(MK_LBUTTON, 240, 179);
    const POINT to = Over(30, 100);
    image().OnMouseMove(MK_LBUTTON, to.x, to.y);
    EXPECT_EQ(doc.GetProfileLines()[1].X0, 30);
    EXPECT_EQ(doc.GetProfileLines()[1].X1, 30);
    EXPECT_EQ(doc.GetProfileLines()[0].Y0, 100);
    EXPECT_NE(doc.TestAndClearProfileDirty(), 0);
    image().OnLButtonUp(0, to.x, to.y);
    EXPECT_FALSE(image().IsDragging());

    doc.SetProfilesShown(0);
    *doc.GetCursor(0) = S_Cursor{1, 1, L"Cursor 1", 10, 110, 0.0, 100};
    const POINT from = Over(10, 110), dest = Over(50, 50);
    image().OnMouseMove(0, from.x, from.y);
    image().OnLButtonDown(MK_LBUTTON, from.x, from.y);
    image().OnMouseMove(MK_LBUTTON, dest.x, dest.y);
    EXPECT_EQ(doc.GetCursor(0)->X, 50);
    EXPECT_EQ(doc.GetCursor(0)->Y, 50);
    EXPECT_EQ(doc.GetLastHint(), HINT_CURSOR_VALUES);
    // Leaving ends the drag; the pointer is no longer over the image.
    EXPECT_EQ(image().OnMouseLeave(), 1);
    EXPECT_FALSE(image().IsDragging());
    EXPECT_EQ(image().GetHoverMode(), 0);
    EXPECT_FALSE(doc.GetPointerPos(nullptr, nullptr));
}

TEST_F(ThermalPanels, DoubleClickPlacesAndRemovesMeasurementCursors) {
    snap().m_nEmissivity = 95;
    *doc.GetCursor(0) = S_Cursor{1, 0, L"Cursor 1", 5, 5, 0.0, 100}; // enabled, hidden
    const POINT p40 = Over(40, 40), p5 = Over(5, 5);
    image().OnLButtonDblClk(0, p40.x, p40.y);
    // Record 0 is hidden but still enabled, so it counts as taken and the new cursor goes into
    // record 1, with the snapshot's emissivity of 95.
    EXPECT_EQ(doc.GetCursor(1)->Enabled, 1);
    EXPECT_EQ(doc.GetCursor(1)->X, 40);
    EXPECT_EQ(doc.GetCursor(1)->Y, 40);
    EXPECT_EQ(doc.GetCursor(1)->Emissivity, 95);
    image().OnLButtonDblClk(0, p5.x, p5.y); // the hidden cursor at (5, 5) goes, and cursors are shown
    EXPECT_EQ(doc.GetCursor(0)->Enabled, 0);
    EXPECT_EQ(doc.GetCursor(1)->Shown, 1);
    EXPECT_EQ(doc.m_CursorsShown, 1);
    EXPECT_TRUE(messages.empty());

    for (int i = 0; i < kMeasurementCursors; ++i) *doc.GetCursor(i) = S_Cursor{1, 1, L"C", i, 0, 0.0, 100};
    // Array pixel (33, 116), far from the cursors lined up in row 0: the click hits none of them,
    // so it asks for a new one and finds no free record.
    image().OnLButtonDblClk(0, 100, 10);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].first, 1052u);
    EXPECT_EQ(messages[0].second, UINT(MB_ICONEXCLAMATION));
    EXPECT_EQ(ZidoredString(1052), L"Maximum number of markers have been placed");
    EXPECT_EQ(doc.GetCursor(kColdCursor)->X, 0); // Cold and Hot untouched
}

TEST_F(ThermalPanels, ColourBarGeometryAndGradient) {
    cColourBar& bar = *doc.GetColourBar();
    bar.SetImage(&snap());
    struct S_Case {
        int w, h;
        RECT bar; // left, first row, right, end row
        int fh;
    } cases[] = {{40, 300, {10, 13, 30, 287}, 15}, {100, 300, {25, 33, 75, 267}, 25}};
    for (const auto& c : cases) {
        SetSize(bar, c.w, c.h);
        PaintOffscreen(bar);
        const RECT r = bar.GetBarRect();
        EXPECT_TRUE(Same(r, c.bar)) << c.w;
        EXPECT_EQ(bar.GetLabelHeight(), c.fh);
        EXPECT_EQ(bar.GetLabelOrigin(0).x, c.w / 2);
        EXPECT_EQ(bar.GetLabelOrigin(0).y, 0);
        EXPECT_EQ(bar.GetLabelOrigin(1).y, c.h - c.fh);
        const cColourPalette& p = bar.GetPalette();
        const int rows = r.bottom - r.top;
        // The bar's rows count from the bottom while Pixel counts from the top, so row 0 is line h
        // - 1. The gradient therefore starts with colour 0 at the lower end.
        auto bottomUp = [&](int row) { return Pixel(bar, (r.left + r.right) / 2, c.h - 1 - row); };
        auto colour = [&](int index) {
            const DWORD v = p.GetColour(std::uint8_t(index));
            return v;
        };
        EXPECT_EQ(bottomUp(r.top), colour(0));
        EXPECT_EQ(bottomUp(r.bottom - 1), colour(cColourBar::GradientIndex(rows - 1, rows)));
        EXPECT_EQ(Pixel(bar, r.left - 1, c.h / 2), GetSysColor(COLOR_BTNFACE));
        // The right column belongs to the bar, unlike the end row: the pixel there has the colour
        // of the bar's middle on the same display line.
        EXPECT_EQ(Pixel(bar, r.right, c.h / 2), bottomUp(c.h - 1 - c.h / 2));
    }
    // The last row stays just short of 255: 273 * 255 / 274 = 254.07, truncated to 254.
    EXPECT_EQ(cColourBar::GradientIndex(273, 274), 254);
    // The step is kept in single precision: 255 / 25 = 10.1999998..., so row 5 gets 50, not 51.
    EXPECT_EQ(cColourBar::GradientIndex(5, 25), 50);
    for (int i : {0, 1, 128, 254}) EXPECT_EQ(cColourBar::GradientIndex(i, 255), i);
    EXPECT_NE(bar.GetLabelText(0).find(L".", 0), std::wstring::npos);
}

TEST_F(ThermalPanels, ReadingsLayoutColoursAndDifferences) {
    int lefts[3];
    cHotSpotDisplay::ColumnLefts(300, lefts);
    EXPECT_EQ(lefts[0], 2);
    EXPECT_EQ(lefts[1], 120);
    EXPECT_EQ(lefts[2], 207);

    cHotSpotDisplay& panel = *doc.GetHotSpotDisplay();
    snap().m_strUnitLabel = "\u00B0C";
    panel.SetImage(&snap());
    SetSize(panel, 300, 400);
    // Finds a row by its first text and returns its place in lines of 15 pixels, or -1 if it isn't
    // listed. The place can differ from the index in GetRows.
    auto rowOf = [&](const std::wstring& text) {
        for (const auto& r : panel.GetRows())
            if (r.text[0] == text) return r.top / 15;
        return -1;
    };
    doc.GetCursor(0)->Enabled = 1;
    PaintOffscreen(panel);
    EXPECT_EQ(rowOf(L"Image Info"), 13);
    EXPECT_EQ(rowOf(L"Temp Diff"), 16); // only the hot-cold difference, after Hot and Cold
    EXPECT_EQ(panel.GetRows()[3].colour, GetSysColor(COLOR_GRAYTEXT)); // record 1 disabled
    EXPECT_EQ(panel.GetRows()[2].colour, GetSysColor(COLOR_WINDOWTEXT));
    EXPECT_EQ(panel.GetRows()[3].text[2], L"(0,0)");
    EXPECT_EQ(rowOf(L"Area Select"), -1);

    // A decimal-comma locale must change neither the texts nor the read-back of the differences.
    bool comma = false;
    {
        // The locale object lives to the end of this block, so the paint that makes the texts has
        // to happen inside it.
        vaztest::cDecimalCommaLocale locale;
        comma = locale.Active();
        doc.GetCursor(1)->Enabled = 1;
        doc.GetCursor(0)->Temperature = 25.46;
        doc.GetCursor(1)->Temperature = 20.04;
        doc.OnAreaSelect();
        PaintOffscreen(panel);
    }
    EXPECT_EQ(rowOf(L"Image Info"), 15);
    const auto& rows = panel.GetRows();
    EXPECT_EQ(rows[2].text[1], L"25.5 \u00B0C");
    EXPECT_EQ(rows[3].text[1], L"20.0 \u00B0C");
    EXPECT_EQ(rows[12].text[0], L"Temp Diff");
    // The difference is taken from the displayed texts: 25.5 - 20.0 = 5.5, while the temperatures
    // themselves (25.46 - 20.04 = 5.42) would give 5.4. Read back with a decimal comma, "25.5"
    // would end at the point and count as 25.
    EXPECT_EQ(rows[12].text[1], L"5.5 \u00B0C") << (comma ? "under de_DE" : "C locale only");
    EXPECT_EQ(rows[12].text[2], L"(C1-C2)");
    // Hot & Cold hidden: their rows and their difference grey, the average not.
    const int hotRow = rowOf(L"Hot");
    for (const auto& r : rows) {
        if (r.top / 15 >= hotRow && r.top / 15 <= hotRow + 2) {
            EXPECT_EQ(r.colour, GetSysColor(COLOR_GRAYTEXT));
        }
        // The area section has a row called Average too, so the position has to tell the two
        // apart.
        if (r.text[0] == L"Average" && r.top / 15 == hotRow + 3) {
            EXPECT_EQ(r.colour, GetSysColor(COLOR_WINDOWTEXT));
        }
    }
    EXPECT_EQ(rowOf(L"Area Select"), hotRow + 5);
    EXPECT_EQ(rows.back().text[0], L"Average");
    // The second call switches the area off again, and its rows disappear with the next paint.
    doc.OnAreaSelect();
    PaintOffscreen(panel);
    EXPECT_EQ(rowOf(L"Area Select"), -1);
}

TEST_F(ThermalPanels, NewDocumentRecords) {
    CZidoredDoc fresh;
    EXPECT_EQ(fresh.GetCursor(0)->Name, L"Cursor 1");
    EXPECT_EQ(fresh.GetCursor(9)->Name, L"Cursor 10");
    EXPECT_EQ(fresh.GetCursor(kColdCursor)->Name, L"Cold");
    EXPECT_EQ(fresh.GetCursor(kHotCursor)->Name, L"Hot");
    // Hot is enabled from the start but hidden, which is why a new document lists its reading in
    // grey and draws no cross for it.
    EXPECT_EQ(fresh.GetCursor(kHotCursor)->Enabled, 1);
    EXPECT_EQ(fresh.GetCursor(kHotCursor)->Shown, 0);
    EXPECT_EQ(fresh.GetCursor(0)->Emissivity, 100);
    const S_ProfileLine* l = fresh.GetProfileLines();
    // The lines start in the middle of the 160 x 120 array: the horizontal one at y 60, the
    // vertical one at x 80 down to the last row, 119.
    EXPECT_EQ(l[0].Y0, 60);
    EXPECT_EQ(l[1].X0, 80);
    EXPECT_EQ(l[1].Y1, 119);
    EXPECT_FALSE(fresh.GetProfilesShown());
    fresh.SetModifiedFlag(TRUE); // no snapshot yet: nothing changes
    EXPECT_FALSE(fresh.IsModified());
    fresh.SetSpan(0, 40000); // saturated in the record's 16 bits
    // Wrapped into 16 bits, 40000 would turn into -25536 and put the upper end below the lower.
    EXPECT_EQ(fresh.GetSnapshot()->m_nSpanHigh, 32767);
    EXPECT_TRUE(fresh.TestAndClearImageDirty());
    // Asking clears the flag, so one change is reported once.
    EXPECT_FALSE(fresh.TestAndClearImageDirty());
}

} // namespace
