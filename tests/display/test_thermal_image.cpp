// Main image: mappings, the stretched picture in every orientation, overlays and the plain-fill guard.
#include "thermal_fixture.h"

#include <gtest/gtest.h>

using namespace thermaltest;

namespace {

// Paints the main image into an offscreen bitmap and compares single pixels and mapping results
// with numbers worked out by hand. The quadrant snapshot in the document supplies the picture, and
// the tests change orientation, palette, cursors and profile lines straight in the records the
// display draws from. Show brings the display into a known state but doesn't paint, so a test has
// to call PaintOffscreen before it reads a pixel or the built colour image, and again after a
// change.
class ThermalImage : public ::testing::Test {
protected:
    void SetUp() override { MakeQuadrantSnapshot(doc); }
    cArrayDisplay& image() { return *doc.GetArrayDisplay(); }
    cDEZ& snap() { return *doc.GetSnapshot(); }
    // The sides are used as given: for orientations 1 and 3 the caller passes them already
    // exchanged if the picture is to keep its proportions.
    void Show(int w, int h, int orientation, int factor = 1) {
        snap().m_nOrientation = std::uint8_t(orientation);
        image().SetInterpolation(factor);
        image().SetImage(&snap());
        SetSize(image(), w, h);
    }
    CZidoredDoc doc;
};

// Expected colour of a translucent overlay. The two products are truncated separately before they
// are added, which a single truncation of the sum wouldn't reproduce: 51 over 103 at 0.7 gives
// int(35.7) + int(30.9) = 65, not 66. The shifts 0, 8 and 16 visit red, green and blue of a
// COLORREF.
COLORREF Blend(COLORREF over, COLORREF old, double alpha) {
    auto ch = [&](int s) {
        const int v = int(alpha * ((over >> s) & 0xFF)) + int((1 - alpha) * ((old >> s) & 0xFF));
        return DWORD(std::min(v, 255)) << s;
    };
    return ch(0) | ch(8) | ch(16);
}

TEST_F(ThermalImage, ArrayToDisplayInEveryOrientation) {
    struct S_Case {
        int orientation, w, h;
        double ax, ay;
        int dx, dy;
    } cases[] = {
        {0, 160, 120, 80.5, 60.5, 80, 58},   {0, 160, 120, 0.5, 0.5, 0, 118},
        {0, 160, 120, 159.5, 119.5, 159, 0}, {1, 120, 160, 0.5, 0.5, 0, 0},
        {1, 120, 160, 159.5, 0.5, 0, 159},   {2, 160, 120, 0.5, 0.5, 158, 0},
        {2, 160, 120, 159.5, 119.5, 0, 119}, {3, 120, 160, 0.5, 0.5, 118, 158},
        {3, 120, 160, 159.5, 119.5, 0, 0},   {0, 320, 240, 80.5, 60.5, 161, 118},
    };
    for (const auto& c : cases) {
        Show(c.w, c.h, c.orientation);
        // No case expects a negative result, so an output left unwritten shows up as a failure.
        int dx = -1, dy = -1;
        image().ArrayToDisplay(c.ax, c.ay, &dx, &dy);
        EXPECT_EQ(dx, c.dx) << "orientation " << c.orientation << " at " << c.ax << "," << c.ay;
        EXPECT_EQ(dy, c.dy) << "orientation " << c.orientation << " at " << c.ax << "," << c.ay;
    }
}

TEST_F(ThermalImage, StretchSourceFollowsTheViewWindowAndOrientation) {
    // Both edges belong to the window, so it is 80 x 60 pixels. At factor 3 the source starts at
    // 40 * 3 = 120 and 30 * 3 = 90 and measures 240 x 180. The window lies in the centre of the
    // array, which is why the mirrored orientations expect the same offsets.
    const RECT window{40, 30, 119, 89};
    struct S_Case {
        int orientation;
        RECT source; // x, y, width, height
    } cases[] = {{0, {120, 90, 240, 180}},
                 {1, {90, 120, 180, 240}},
                 {2, {120, 90, 240, 180}},
                 {3, {90, 120, 180, 240}}};
    for (const auto& c : cases) {
        Show(480, 360, c.orientation, 3);
        image().SetViewWindow(&window);
        const RECT s = image().GetSourceRect();
        EXPECT_EQ(s.left, c.source.left) << c.orientation;
        EXPECT_EQ(s.top, c.source.top) << c.orientation;
        EXPECT_EQ(s.right, c.source.right) << c.orientation;
        EXPECT_EQ(s.bottom, c.source.bottom) << c.orientation;
    }
}

// The quadrant under each array point must come out where ArrayToDisplay puts that point: catches
// bottom-up rows, swapped axes and mirrored sources.
TEST_F(ThermalImage, QuadrantsLandWhereTheMappingSaysInEveryOrientation) {
    for (int o = 0; o < 4; ++o) {
        const bool swapped = o == 1 || o == 3;
        Show(swapped ? 120 : 160, swapped ? 160 : 120, o);
        // The colour image gets its size while painting, so this has to come before the size
        // checks.
        PaintOffscreen(image());
        EXPECT_EQ(image().GetColourImage().GetWidth(), swapped ? 120 : 160);
        EXPECT_EQ(image().GetColourImage().GetHeight(), swapped ? 160 : 120);
        int brightness[4];
        const int points[4][2] = {{20, 20}, {140, 20}, {20, 100}, {140, 100}};
        for (int q = 0; q < 4; ++q) {
            int dx = 0, dy = 0;
            image().ArrayToDisplay(points[q][0] + 0.5, points[q][1] + 0.5, &dx, &dy);
            // The palette is grey here, with equal channels, so green alone serves as the
            // brightness.
            brightness[q] = GetGValue(Pixel(image(), dx, dy));
        }
        // Raw values grow with x (by 100) and y (by 200): so do the grey levels.
        EXPECT_LT(brightness[0], brightness[1]) << "orientation " << o;
        EXPECT_LT(brightness[1], brightness[2]) << "orientation " << o;
        EXPECT_LT(brightness[2], brightness[3]) << "orientation " << o;
    }
}

TEST_F(ThermalImage, OrientationChangeRebuildsWithSidesExchanged) {
    Show(160, 120, 0, 2);
    PaintOffscreen(image());
    EXPECT_EQ(image().GetColourImage().GetWidth(), 320);
    // Written straight into the record, with no call to the display: the next paint has to notice
    // the change itself and rebuild at 120 * 2 by 160 * 2.
    snap().m_nOrientation = 1;
    PaintOffscreen(image());
    EXPECT_EQ(image().GetColourImage().GetWidth(), 240);
    EXPECT_EQ(image().GetColourImage().GetHeight(), 320);
}

// Factor 5 counts as 3, so the turned picture is 120 * 3 = 360 wide and the source 160 * 3 = 480
// high. If the stretch kept the 5, it would ask for 800 rows of a picture that has 480.
TEST_F(ThermalImage, FactorOutsideOneToThreeIsClampedForBuildAndStretchAlike) {
    Show(160, 120, 1, 5);
    PaintOffscreen(image());
    EXPECT_EQ(image().GetColourImage().GetWidth(), 360);
    EXPECT_EQ(image().GetSourceRect().bottom, 480);
}

TEST_F(ThermalImage, TooSmallAreaIsPlainAndKeepsThePendingRebuild) {
    Show(9, 50, 0);
    ASSERT_TRUE(image().IsRedrawPending());
    PaintOffscreen(image());
    EXPECT_EQ(Pixel(image(), 4, 25), GetSysColor(COLOR_BTNFACE));
    // The plain fill built no picture, so the request has to outlive it and be served once the
    // area is large enough.
    EXPECT_TRUE(image().IsRedrawPending());
    SetSize(image(), 10, 10);
    PaintOffscreen(image());
    EXPECT_FALSE(image().IsRedrawPending());
    EXPECT_NE(Pixel(image(), 5, 5), GetSysColor(COLOR_BTNFACE));
}

TEST_F(ThermalImage, CursorCrossIsWhiteWithBlackOutline) {
    Show(160, 120, 0);
    S_Cursor* c = doc.GetCursor(0);
    *c = S_Cursor{1, 1, L"Cursor 1", 120, 30, 0.0, 100}; // on the mid-grey quadrant
    PaintOffscreen(image());
    const int sx = 120, sy = 88; // (120.5, 30.5) in orientation 0
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    EXPECT_EQ(Pixel(image(), sx, sy), white);
    // The arm reaches 8 lines down and, below, 9 columns to the left; one black pixel follows at
    // either end.
    EXPECT_EQ(Pixel(image(), sx, sy + 8), white);
    EXPECT_EQ(Pixel(image(), sx, sy + 9), black);
    EXPECT_EQ(Pixel(image(), sx - 9, sy), white);
    EXPECT_EQ(Pixel(image(), sx - 10, sy), black);
    EXPECT_EQ(Pixel(image(), sx - 1, sy + 5), black);
    EXPECT_EQ(Pixel(image(), sx + 1, sy + 5), black);
    // Two columns from the arm the picture shows again: the outline is a single pixel wide.
    EXPECT_NE(Pixel(image(), sx + 2, sy + 5), black);
}

TEST_F(ThermalImage, CornerLabelMovesInsideAndLowAreaStaysInsideTheBitmap) {
    for (int h : {120, 12}) {
        Show(160, h, 0);
        PaintOffscreen(image());
        const COLORREF plain = Pixel(image(), 140, 0);
        // At (159, 119) the cross sits in the top-right corner; the label moves down to line 1 and left to
        // end at the last column. In an area 12 high its blend is cut to the bitmap.
        *doc.GetCursor(0) = S_Cursor{1, 1, L"Cursor 1", 159, 119, 0.0, 100};
        PaintOffscreen(image());
        EXPECT_EQ(Pixel(image(), 140, 1), RGB(0, 0, 0)) << h; // the label frame's top
        EXPECT_EQ(Pixel(image(), 140, 0), plain) << h;
        if (h == 120) {
            EXPECT_EQ(Pixel(image(), 159, 12), RGB(0, 0, 0)); // its right side, in the last column
        }
    }
}

TEST_F(ThermalImage, NameTooWideForTheAreaGivesTheCrossOnly) {
    Show(40, 120, 0);
    PaintOffscreen(image());
    // Taken before the cursor exists, at a spot the box of a long name would cover.
    const COLORREF plain = Pixel(image(), 30, 80);
    *doc.GetCursor(0) = S_Cursor{1, 1, L"A rather long cursor name", 40, 30, 0.0, 100}; // display (10, 88)
    PaintOffscreen(image());
    EXPECT_EQ(Pixel(image(), 10, 88), RGB(255, 255, 255));
    EXPECT_EQ(Pixel(image(), 30, 80), plain) << "no label box";
    doc.GetCursor(0)->Name = L"C1"; // a name that fits gets its box there
    PaintOffscreen(image());
    EXPECT_NE(Pixel(image(), 16, 80), plain);
}

TEST_F(ThermalImage, CursorsOutsideTheWindowOrHiddenAreNotDrawn) {
    Show(160, 120, 0);
    PaintOffscreen(image());
    const COLORREF plain = Pixel(image(), 40, 88);
    *doc.GetCursor(0) = S_Cursor{1, 0, L"Cursor 1", 40, 30, 0.0, 100};     // hidden
    *doc.GetCursor(kHotCursor) = S_Cursor{1, 1, L"Hot", 40, 30, 0.0, 100}; // Hot is drawn
    const RECT window{60, 45, 99, 74};
    image().SetViewWindow(&window);
    // The pixel now shows an array point near (70, 53) instead of (40, 30). Both lie in the same
    // quadrant, so its grey can still be compared with the one from the full window.
    PaintOffscreen(image());
    EXPECT_EQ(Pixel(image(), 40, 88), plain);
    const RECT full{0, 0, 159, 119};
    image().SetViewWindow(&full);
    PaintOffscreen(image());
    EXPECT_EQ(Pixel(image(), 40, 88), RGB(255, 255, 255));
}

TEST_F(ThermalImage, ProfileStripesBlendThreeLines) {
    struct S_Case {
        int orientation, w, h;
        int horzShown, vertShown;
        bool column; // a screen-vertical stripe is expected
        int at;      // its first column, or the first display line of a screen-horizontal one
    } cases[] = {
        {0, 160, 120, 0, 1, true, 80},  // vertical line at x 80
        {0, 160, 120, 1, 0, false, 59}, // horizontal line at y 60: display line 119 - 60 = 59, rows up
        {1, 120, 160, 1, 0, true, 60},  // orientation 1: the horizontal line stands vertical at W / 2
    };
    for (const auto& c : cases) {
        Show(c.w, c.h, c.orientation);
        // Both lines off, so that the pixels under the coming stripe can be recorded as the
        // background of the blend.
        doc.SetProfilesShown(0);
        PaintOffscreen(image());
        const int probe = 10;
        COLORREF before[3];
        for (int k = 0; k < 3; ++k)
            before[k] = c.column ? Pixel(image(), c.at + k, probe) : Pixel(image(), probe, c.at - k);
        // The records are set one by one, because SetProfilesShown switches both lines together.
        // Index 0 is the horizontal line, 1 the vertical.
        doc.GetProfileLines()[0].Shown = c.horzShown;
        doc.GetProfileLines()[1].Shown = c.vertShown;
        PaintOffscreen(image());
        const COLORREF colours[3] = {RGB(50, 200, 50), RGB(50, 230, 50), RGB(50, 200, 50)};
        for (int k = 0; k < 3; ++k) {
            const COLORREF got = c.column ? Pixel(image(), c.at + k, probe) : Pixel(image(), probe, c.at - k);
            EXPECT_EQ(got, Blend(colours[k], before[k], 0.7))
                << "orientation " << c.orientation << " line " << k;
        }
        // The fourth line over. In the stripe green is at least 105 above red (140 against 35
        // before the equal grey share), so equal channels mean that nothing was blended here.
        const COLORREF beside = c.column ? Pixel(image(), c.at + 3, probe) : Pixel(image(), probe, c.at - 3);
        EXPECT_EQ(GetRValue(beside), GetGValue(beside))
            << "grey beside the stripe, orientation " << c.orientation;
    }
}

TEST_F(ThermalImage, AreaBoxIsYellowOnGreyscaleAndGreyOtherwise) {
    Show(150, 120, 0);
    image().SetAreaSelect(true);
    PaintOffscreen(image());
    EXPECT_EQ(Pixel(image(), 75, 40), RGB(255, 255, 0)); // top edge, b = 40
    snap().m_nPaletteId = snap().m_PaletteIds[1];
    PaintOffscreen(image());
    EXPECT_EQ(Pixel(image(), 75, 40), RGB(128, 128, 128));
    EXPECT_EQ(Pixel(image(), 50, 60), RGB(128, 128, 128)); // left edge, a = 50
}

TEST_F(ThermalImage, PanOutlineOfTheFullWindowIsTheBorder) {
    cArrayDisplay& pan = *doc.GetPanDisplay();
    // Show acts on the main image, so the pan display gets the same set-up by hand.
    snap().m_nOrientation = 0;
    pan.SetInterpolation(1);
    pan.SetImage(&snap());
    SetSize(pan, 160, 120);
    PaintOffscreen(pan);
    const COLORREF border = Pixel(pan, 0, 60), inside = Pixel(pan, 1, 60);
    // The outline is recognised by its green cast rather than by an exact colour. Column 1 is grey
    // again, so the outline is one pixel wide and lies on the outermost pixels.
    EXPECT_GT(GetGValue(border), GetRValue(border) + 40);
    EXPECT_EQ(GetGValue(inside), GetRValue(inside));
    EXPECT_GT(GetGValue(Pixel(pan, 159, 60)), GetRValue(Pixel(pan, 159, 60)) + 40);
    EXPECT_GT(GetGValue(Pixel(pan, 80, 0)), GetRValue(Pixel(pan, 80, 0)) + 40);
    EXPECT_GT(GetGValue(Pixel(pan, 80, 119)), GetRValue(Pixel(pan, 80, 119)) + 40);
}

} // namespace
