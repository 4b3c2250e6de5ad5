/*
 * Draws into bitmaps a few pixels wide and compares the set of non-black pixels, or single bytes,
 * with values worked out by hand. SetSize only sets the dimensions; Create then makes the section
 * that drawing and pixel reads work on, so a size change needs both calls. Rows count upwards from
 * the bottom line, which makes the top of a rectangle its larger row number. Colours go in as
 * COLORREF and are read back with red and blue swapped.
 */
#include "bitmap.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

using Pixels = std::set<std::pair<int, int>>; // (x, row)

// A created bitmap of w x h (width rounded up), all black.
struct Sized {
    // Create works from the size set before it and needs a DC: with a null one it makes no
    // section.
    Sized(int w, int h) {
        dc.CreateCompatibleDC(nullptr);
        bmp.SetSize(w, h);
        bmp.Create(&dc);
    }
    // Declared before bmp, so it is destroyed after it.
    CDC dc;
    Bitmap bmp;
};

// Every pixel that is not black.
Pixels Drawn(const Bitmap& b) {
    // A pixel drawn in black would not be listed, so tests that use this draw in other colours.
    // The columns added by rounding the width are scanned too.
    Pixels out;
    for (int row = 0; row < b.GetHeight(); ++row)
        for (int x = 0; x < b.GetWidth(); ++x)
            if (b.GetPixel(x, row) != 0) out.insert({x, row});
    return out;
}

// Pixel order: blue in the low byte.
constexpr DWORD PixelOf(COLORREF c) {
    // RGB(1, 2, 3) is 0x030201 as a COLORREF and becomes 0x010203 here.
    return GetBValue(c) | (GetGValue(c) << 8) | (GetRValue(c) << 16);
}

TEST(Bitmap, WidthRoundsUpToFourAndCreateKeepsSectionOfSameSize) {
    const std::pair<int, int> cases[] = {{161, 164}, {160, 160}, {1, 4}, {3, 4}, {4, 4}, {0, 0}};
    for (auto [w, expected] : cases) {
        Bitmap b;
        b.SetSize(w, 10);
        EXPECT_EQ(b.GetWidth(), expected) << w;
        EXPECT_EQ(b.GetHBITMAP(), nullptr) << "SetSize alone makes no section";
    }

    Sized s(10, 5);
    // Rounding the width to a multiple of four makes 3 bytes per pixel fill whole 4-byte groups:
    // 12 pixels take 36 bytes, so rows need no padding and the total is 180.
    EXPECT_EQ(s.bmp.GetByteSize(), 3 * 12 * 5);
    HBITMAP first = s.bmp.GetHBITMAP();
    ASSERT_NE(first, nullptr);
    s.bmp.SetPixel(1, 1, 0x123456);
    s.bmp.SetSize(9, 5); // still 12 wide
    EXPECT_EQ(s.bmp.Create(&s.dc), 3 * 12 * 5);
    EXPECT_EQ(s.bmp.GetHBITMAP(), first);
    EXPECT_EQ(s.bmp.GetPixel(1, 1), 0x123456u) << "kept section keeps its pixels";

    s.bmp.SetSize(10, 6);
    EXPECT_EQ(s.bmp.Create(&s.dc), 3 * 12 * 6);
    EXPECT_EQ(s.bmp.GetPixel(1, 1), 0u) << "a new size gets a new, zeroed section";

    Bitmap none;
    none.SetSize(8, 8);
    EXPECT_EQ(none.Create(nullptr), 0);
    EXPECT_EQ(none.GetHBITMAP(), nullptr);
}

TEST(Bitmap, LayoutIsBottomUpBgrWithoutPaddingAndMatchesTheDcView) {
    Sized s(5, 3);                  // 8 x 3
    s.bmp.SetPixel(1, 0, 0x112233); // pixel order: blue 0x33
    // The offset is 3 * (row * width + x), with the rounded width 8 and not the 5 asked for.
    const BYTE* p = s.bmp.GetBits() + 3 * (0 * 8 + 1);
    EXPECT_EQ(p[0], 0x33);
    EXPECT_EQ(p[1], 0x22);
    EXPECT_EQ(p[2], 0x11);

    RECT top{0, 2, 7, 2}; // row 2 is the top line
    s.bmp.FillRect(&top, RGB(200, 10, 20));
    // Byte 3 * 23 + 2 = 71 is the last of the 72 in the section, so this also checks the far end
    // of the fill.
    EXPECT_EQ(s.bmp.GetBits()[3 * (2 * 8 + 7) + 2], 200) << "red byte of (7, row 2)";

    // Through a memory DC the same memory is top-down: row r is DC line height - 1 - r.
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    HGDIOBJ old = mem.SelectObject(static_cast<HGDIOBJ>(s.bmp.GetHBITMAP()));
    EXPECT_EQ(mem.GetPixel(4, 0), RGB(200, 10, 20));
    EXPECT_EQ(mem.GetPixel(1, 2), RGB(0x11, 0x22, 0x33));
    mem.FillSolidRect(0, 1, 1, 1, RGB(1, 2, 3));
    EXPECT_EQ(s.bmp.GetPixel(0, 1), PixelOf(RGB(1, 2, 3))) << "GDI writes are visible to direct reads";
    // The DC gets its old object back before it and the bitmap are destroyed.
    mem.SelectObject(old);
}

TEST(Bitmap, FillRectIsInclusiveAndCutToTheBitmap) {
    struct Case {
        RECT r; // left, top row, right, bottom row
        Pixels expected;
    };
    // Both edges belong to the rectangle, so equal edges still give one pixel. In the fifth case
    // columns 6 to 20 and rows 2 to 9 are cut to columns 6 and 7 of row 2.
    const Case cases[] = {
        {{1, 2, 2, 1}, {{1, 1}, {2, 1}, {1, 2}, {2, 2}}},
        {{3, 0, 3, 0}, {{3, 0}}},
        {{2, 0, 1, 0}, {}},                // left beyond right
        {{0, 0, 0, 1}, {}},                // bottom row above top row
        {{6, 9, 20, 2}, {{6, 2}, {7, 2}}}, // reaches past the right and top edges
        {{-5, 0, 0, -5}, {{0, 0}}},
    };
    for (const Case& c : cases) {
        Sized s(8, 3);
        s.bmp.FillRect(&c.r, RGB(9, 9, 9));
        EXPECT_EQ(Drawn(s.bmp), c.expected)
            << c.r.left << "," << c.r.top << "," << c.r.right << "," << c.r.bottom;
    }
}

TEST(Bitmap, AlphaFillTruncatesEachProductThenClamps) {
    struct Case {
        double alpha;
        COLORREF colour;
        COLORREF old;
        COLORREF expected;
    };
    // Each channel is alpha * colour plus (1 - alpha) * old, cut to an integer before the sum: at
    // 0.5, red 100 over 255 gives 50 + 127 = 177. Alpha itself is not limited, so 2.0 weighs the
    // old colour by -1 and -1.0 weighs it by 2.
    const Case cases[] = {
        {0.5, RGB(100, 200, 50), RGB(255, 255, 255), RGB(177, 227, 152)},
        {0.3, RGB(255, 255, 255), RGB(255, 255, 255), RGB(254, 254, 254)}, // 76 + 178, not a rounded 255
        {1.0, RGB(10, 20, 30), RGB(200, 200, 200), RGB(10, 20, 30)},
        {0.0, RGB(10, 20, 30), RGB(200, 100, 50), RGB(200, 100, 50)},
        {2.0, RGB(200, 0, 100), RGB(100, 0, 60), RGB(255, 0, 140)}, // 400 - 100 clamps; 200 - 60
        {-1.0, RGB(200, 0, 10), RGB(50, 0, 10), RGB(0, 0, 10)},     // -200 + 100 clamps; -10 + 20
    };
    for (const Case& c : cases) {
        Sized s(4, 2);
        RECT all{0, 1, 3, 0};
        s.bmp.FillRect(&all, c.old);
        // Two pixels of row 1; the neighbours to the left and below must keep the old colour.
        RECT one{1, 1, 2, 1};
        s.bmp.AlphaFill(&one, c.colour, c.alpha);
        EXPECT_EQ(s.bmp.GetPixel(1, 1), PixelOf(c.expected)) << c.alpha;
        EXPECT_EQ(s.bmp.GetPixel(2, 1), PixelOf(c.expected)) << c.alpha;
        EXPECT_EQ(s.bmp.GetPixel(0, 1), PixelOf(c.old)) << "outside the rectangle";
        EXPECT_EQ(s.bmp.GetPixel(1, 0), PixelOf(c.old)) << "outside the rectangle";
    }
}

TEST(Bitmap, LineFollowsBresenhamBetweenClampedEndPoints) {
    struct Case {
        int x0, r0, x1, r1;
        Pixels expected;
    };
    // Swapping the end points gives the same pixels. Steep lines step by row: from (1, 0) to (2,
    // 4) the exact column at row 2 is 1.5, and column 2 is taken. In the last case the ends become
    // (0, 0) and (7, 4), so the slope changes from 1 to 4/7.
    const Case cases[] = {
        {0, 0, 5, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {5, 2, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}}},
        {3, 3, 3, 3, {{3, 3}}},
        {0, 0, 3, 3, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {1, 0, 2, 4, {{1, 0}, {1, 1}, {2, 2}, {2, 3}, {2, 4}}},
        {7, 1, 4, 1, {{4, 1}, {5, 1}, {6, 1}, {7, 1}}},
        // 8 x 5 bitmap (6 rounded up): end points clamp to column 7 and row 4
        {-10, 2, 100, 2, {{0, 2}, {1, 2}, {2, 2}, {3, 2}, {4, 2}, {5, 2}, {6, 2}, {7, 2}}},
        {6, -3, 6, 50, {{6, 0}, {6, 1}, {6, 2}, {6, 3}, {6, 4}}},
        // clamping moves the end points; the line is not cut where it crosses the edge
        {-4, -4, 20, 20, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {6, 3}, {7, 4}}},
    };
    for (const Case& c : cases) {
        Sized s(6, 5);
        s.bmp.Line(c.x0, c.r0, c.x1, c.r1, RGB(0, 255, 0));
        EXPECT_EQ(Drawn(s.bmp), c.expected) << c.x0 << "," << c.r0 << " - " << c.x1 << "," << c.r1;
    }
}

TEST(Bitmap, PolylineJoinsPointsAndClosesOnRequest) {
    const POINT pts[] = {{0, 0}, {3, 0}, {3, 3}};
    Sized open(4, 4);
    open.bmp.Polyline(pts, 3, RGB(1, 1, 1), false);
    EXPECT_EQ(Drawn(open.bmp), (Pixels{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}}));

    Sized closed(4, 4);
    // The closing segment runs from (3, 3) back to (0, 0). Its ends are already drawn, so it adds
    // just (1, 1) and (2, 2).
    closed.bmp.Polyline(pts, 3, RGB(1, 1, 1), true);
    EXPECT_EQ(Drawn(closed.bmp),
              (Pixels{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {3, 1}, {3, 2}, {3, 3}, {1, 1}, {2, 2}}));
}

TEST(Bitmap, CopyFromCopiesTheSmallerSizeAndNothingWithoutPixels) {
    Sized big(8, 4), small(4, 2);
    RECT all{0, 3, 7, 0};
    big.bmp.FillRect(&all, RGB(5, 6, 7));
    small.bmp.CopyFrom(&big.bmp);
    EXPECT_EQ(Drawn(small.bmp).size(), 8u) << "all 4 x 2 pixels";

    Sized target(8, 4);
    // The copy goes by bytes and not by rows: two rows of 4 pixels land side by side and fill row
    // 0 of the wider bitmap.
    target.bmp.CopyFrom(&small.bmp); // only the first 24 bytes
    EXPECT_EQ(Drawn(target.bmp), (Pixels{{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}));

    Bitmap empty;
    // An empty source must leave the 8 pixels copied above in place.
    target.bmp.CopyFrom(&empty);
    empty.CopyFrom(&big.bmp);
    EXPECT_EQ(Drawn(target.bmp).size(), 8u);

    // Drawing without a section does nothing.
    RECT r{0, 0, 0, 0};
    // This rectangle covers one valid pixel, so it is the absent section and not an empty area
    // that stops the drawing.
    empty.FillRect(&r, 1);
    empty.AlphaFill(&r, 1, 0.5);
    empty.SetPixel(0, 0, 1);
    empty.Line(0, 0, 3, 3, 1);
    EXPECT_EQ(empty.GetBits(), nullptr);
}

} // namespace
