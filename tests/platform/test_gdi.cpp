// Pixel-exact tests of the GDI layer: DIB sections, object selection, lines, rectangles, clipping, blits,
// stretches and text layout. Pixels are read straight from the DIB section's memory.
#include "gdi/gdi.h"

#include <gtest/gtest.h>

#include <cstring>
#include <cwchar>
#include <initializer_list>
#include <memory>
#include <set>
#include <utility>
#include <vector>

namespace {

using Pixels = std::set<std::pair<int, int>>;

// Test fixture pairing a memory DC with a 24-bit DIB section. Drawing goes through dc, while
// checks read bits directly, so a fault in GetPixel cannot hide a fault in drawing. The canvas
// owns the bitmap and keeps the object it displaced in order to put it back.
struct GdiCanvas {
    CDC dc;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    BYTE* bits = nullptr;
    int width, height, stride;

    // The stride rounds the three bytes per pixel up to a multiple of four: w = 5 needs 15 bytes
    // and gets 18 / 4 * 4 = 16. At depends on this matching the layout that CreateDIBSection
    // chooses.
    GdiCanvas(int w, int h, COLORREF fill = RGB(10, 20, 30))
        : width(w), height(h), stride((3 * w + 3) / 4 * 4) {
        BITMAPINFO info{};
        // A positive height asks for bottom-up rows, which is what At assumes.
        info.bmiHeader = {40, w, h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<BYTE*>(p);
        dc.CreateCompatibleDC(nullptr);
        // The cast to HGDIOBJ picks the handle overload, so previous is a plain handle and no
        // wrapper object is involved.
        previous = dc.SelectObject(static_cast<HGDIOBJ>(bitmap));
        Fill(fill);
    }
    // The body runs before the dc member is destroyed, so the DC is still usable here. The bitmap
    // is deselected first so that DeleteObject acts on an object no DC holds.
    ~GdiCanvas() {
        dc.SelectObject(previous);
        DeleteObject(bitmap);
    }
    // (x, y) counted from the top, read from the bottom-up rows.
    BYTE* At(int x, int y) const { return bits + (height - 1 - y) * stride + 3 * x; }
    // A 24-bit DIB stores blue, green, red in that order, hence the reversed indices. There is no
    // bounds check; x and y must lie inside the canvas.
    COLORREF Px(int x, int y) const {
        const BYTE* p = At(x, y);
        return RGB(p[2], p[1], p[0]);
    }
    // Writes memory directly, so neither the clip region nor any selected object affects it, and
    // the padding bytes at the end of each row keep their values. Tests use it to wipe the canvas
    // between steps.
    void Fill(COLORREF c) {
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                BYTE* p = At(x, y);
                p[0] = GetBValue(c), p[1] = GetGValue(c), p[2] = GetRValue(c);
            }
    }
    // Pixels of colour c.
    std::set<std::pair<int, int>> Where(COLORREF c) const {
        std::set<std::pair<int, int>> s;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (Px(x, y) == c) s.insert({x, y});
        return s;
    }
    // Bounding box of the pixels that are not colour c; empty when all are.
    RECT BoxNot(COLORREF c) const {
        RECT box{0, 0, 0, 0};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (Px(x, y) != c) {
                    // One pixel becomes a half-open rectangle, so the final box has exclusive
                    // right and bottom edges: a lone pixel at (4, 4) yields {4, 4, 5, 5}.
                    RECT one{x, y, x + 1, y + 1};
                    // UnionRect ignores an empty operand, so the all-zero starting box does not
                    // pull the result towards the origin.
                    UnionRect(&box, &box, &one);
                }
        return box;
    }
    // Bounding box of the pixels that have exactly colour c, with exclusive right and bottom; {0,
    // 0, 0, 0} when there are none. It says nothing about gaps inside the box, which need Where.
    RECT BoxOf(COLORREF c) const {
        RECT box{0, 0, 0, 0};
        for (auto [x, y] : Where(c)) {
            RECT one{x, y, x + 1, y + 1};
            UnionRect(&box, &box, &one);
        }
        return box;
    }
};

// Compares the four coordinates exactly, so two empty rectangles at different places count as
// different.
bool Same(const RECT& a, const RECT& b) {
    return EqualRect(&a, &b);
}

// Takes both x limits first and then both y limits, not two corners: Span(0, 2, 1, 1) is (0,1),
// (1,1), (2,1). A reversed range gives an empty set.
Pixels Span(int x0, int x1, int y0, int y1) { // inclusive ranges
    Pixels s;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) s.insert({x, y});
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------
// DIB sections and objects

TEST(GdiDibSection, RowsArePaddedToFourBytesAndBottomUpForPositiveHeights) {
    struct Case {
        int w, h, stride;
    };
    // Widths 1 to 5 need 3, 6, 9, 12 and 15 bytes, so the cases cover three, two, one, zero and
    // again one byte of padding.
    for (Case c : {Case{1, 3, 4}, Case{2, 3, 8}, Case{3, 3, 12}, Case{4, 3, 12}, Case{5, 2, 16}}) {
        for (int sign : {1, -1}) {
            SCOPED_TRACE(testing::Message() << c.w << "x" << c.h * sign);
            BITMAPINFO info{};
            // The sign of the height selects the row order: positive is bottom-up, negative is
            // top-down. The number of rows is c.h either way.
            info.bmiHeader = {40, c.w, sign * c.h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
            void* p = nullptr;
            HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, nullptr, 0);
            ASSERT_NE(b, nullptr);
            BITMAP bm{};
            ASSERT_EQ(GetObject(b, sizeof bm, &bm), static_cast<int>(sizeof bm));
            EXPECT_EQ(bm.bmWidthBytes, c.stride);
            EXPECT_EQ(bm.bmBits, p);
            auto* bytes = static_cast<BYTE*>(p);
            {
                // The inner scope ends the DC's life before the bytes are examined and the bitmap
                // is deleted, so DeleteObject is tested on a bitmap that is no longer selected.
                CDC dc;
                ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
                HGDIOBJ old = dc.SelectObject(static_cast<HGDIOBJ>(b));
                ASSERT_NE(old, nullptr);
                dc.SetPixel(c.w - 1, 0, RGB(1, 2, 3)); // top row, last column
                dc.SelectObject(old);
            }
            const int top = sign > 0 ? c.h - 1 : 0; // memory row of the top line
            for (int i = 0; i < c.stride * c.h; ++i) {
                // Offset of byte i from the blue byte of the pixel that was set. For 2 x 3
                // bottom-up, top is 2 and the pixel starts at 2 * 8 + 3 = 19, so bytes 19, 20, 21
                // hold 3, 2, 1. Padding bytes are compared too and must stay zero.
                int at = i - (top * c.stride + 3 * (c.w - 1));
                int want = at == 0 ? 3 : at == 1 ? 2 : at == 2 ? 1 : 0; // blue, green, red; all else zero
                ASSERT_EQ(bytes[i], want) << "byte " << i;
            }
            EXPECT_TRUE(DeleteObject(b));
        }
    }
}

TEST(GdiDibSection, RejectsHeadersItCannotHonour) {
    // Tries one header and returns the resulting handle. Each call also checks that the bits
    // pointer was cleared, so a refusal is tested on both outputs.
    auto make = [](BITMAPINFOHEADER h, HANDLE section = nullptr) {
        BITMAPINFO info{};
        info.bmiHeader = h;
        // Starts out non-null so that the check below proves the call itself wrote null, instead
        // of passing on an untouched variable.
        void* p = reinterpret_cast<void*>(1);
        HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &p, section, 0);
        EXPECT_EQ(p, nullptr);
        return b;
    };
    EXPECT_EQ(make({40, 0, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0}), nullptr);           // no width
    EXPECT_EQ(make({40, 4, 0, 1, 24, BI_RGB, 0, 0, 0, 0, 0}), nullptr);           // no height
    EXPECT_EQ(make({40, 4, 4, 1, 8, BI_RGB, 0, 0, 0, 0, 0}), nullptr);            // palette bitmap
    EXPECT_EQ(make({40, 4, 4, 1, 24, 1, 0, 0, 0, 0, 0}), nullptr);                // compressed
    // A row takes 300,000 bytes, so the image would need 30,000,000,000, which does not fit in 32
    // bits. The size calculation must not wrap round to something small and succeed.
    EXPECT_EQ(make({40, 100000, 100000, 1, 24, BI_RGB, 0, 0, 0, 0, 0}), nullptr); // far too large
    // Its address serves merely as a non-null section argument; the header passed with it is
    // otherwise acceptable, so the refusal must come from the section.
    int mapping = 0;
    EXPECT_EQ(make({40, 4, 4, 1, 24, BI_RGB, 0, 0, 0, 0, 0}, &mapping), nullptr); // file mapping
}

TEST(GdiObjects, SelectObjectReturnsThePreviousObjectOfTheSameKind) {
    GdiCanvas c(4, 4);
    CPen red(PS_SOLID, 1, RGB(255, 0, 0)), blue(PS_SOLID, 1, RGB(0, 0, 255));
    CBrush green(RGB(0, 255, 0));
    // The pointer overload returns a wrapper for the pen that was selected before. In a new DC
    // that is the stock black pen, and the brush below is likewise the stock white one.
    CPen* first = c.dc.SelectObject(&red);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->m_hObject, GetStockObject(BLACK_PEN));
    CBrush* firstBrush = c.dc.SelectObject(&green);
    ASSERT_NE(firstBrush, nullptr);
    EXPECT_EQ(firstBrush->m_hObject, GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(c.dc.SelectObject(&blue), &red); // the brush did not disturb the pen
    // Putting the first pen and brush back leaves the local objects unselected when they are
    // destroyed, which happens before the canvas goes.
    EXPECT_EQ(c.dc.SelectObject(first), &blue);
    EXPECT_EQ(c.dc.SelectObject(firstBrush), &green);

    // A bitmap lives in one memory DC at a time, and never in a window DC.
    CDC other;
    other.CreateCompatibleDC(&c.dc);
    // The canvas bitmap is still selected in c.dc, so a second memory DC must refuse it.
    EXPECT_EQ(other.SelectObject(static_cast<HGDIOBJ>(c.bitmap)), nullptr);
    std::vector<BYTE> mem(12);
    CDC window;
    // The surface is four pixels wide and one row high, with 12 bytes per row. The DC draws into
    // memory owned by mem, which is declared earlier and so outlives it.
    window.AttachSurface(S_Surface{mem.data(), 4, 1, 12});
    CBitmap spare;
    ASSERT_TRUE(spare.CreateCompatibleBitmap(&window, 2, 2));
    EXPECT_EQ(window.SelectObject(&spare), nullptr);
    // Succeeds because the refused selection just above did not mark the bitmap as in use.
    EXPECT_NE(other.SelectObject(&spare), nullptr);
}

TEST(GdiObjects, AnObjectDeletedWhileSelectedLivesUntilTheDcLetsGo) {
    GdiCanvas c(8, 4, RGB(255, 255, 255));
    HGDIOBJ stockPen;
    {
        CPen pen(PS_SOLID, 1, RGB(255, 0, 0));
        // The previous pen is kept as a raw handle, since that is what is needed to release the
        // red pen after its wrapper has gone.
        stockPen = c.dc.SelectObject(&pen)->m_hObject;
    } // the wrapper deleted its pen while the DC still holds it
    c.dc.MoveTo(0, 1);
    c.dc.LineTo(3, 1);
    EXPECT_EQ(c.Where(RGB(255, 0, 0)), Span(0, 2, 1, 1));
    // Selecting the stock pen releases the red one, which completes the postponed deletion. The
    // returned handle is therefore already dead and is used only to show that.
    HGDIOBJ dead = c.dc.SelectObject(stockPen);
    EXPECT_NE(dead, nullptr);
    EXPECT_EQ(GetObjectType(dead), 0u); // gone once released
    // A second deletion of the same handle has to fail and not free anything twice.
    EXPECT_FALSE(DeleteObject(dead));

    // The same for the bitmap a memory DC draws into.
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    CBitmap* bitmap = new CBitmap;
    ASSERT_TRUE(bitmap->CreateCompatibleBitmap(&dc, 3, 3));
    CBitmap* original = dc.SelectObject(bitmap);
    delete bitmap;
    // Drawing and reading back must still work although the wrapper was deleted, because the DC
    // keeps the bitmap alive until another one is selected.
    dc.FillSolidRect(0, 0, 3, 3, RGB(9, 9, 9));
    EXPECT_EQ(dc.GetPixel(2, 2), RGB(9, 9, 9));
    dc.SelectObject(original);
    EXPECT_NE(dc.GetPixel(0, 0), CLR_INVALID); // the 1 x 1 default bitmap again
    EXPECT_EQ(dc.GetPixel(1, 0), CLR_INVALID);
}

// ---------------------------------------------------------------------------------------------------------
// Lines

TEST(GdiLines, LineToExcludesTheEndPointAndCarriesThePosition) {
    struct Case {
        POINT from, to;
        Pixels lit;
    };
    // On a diagonal the minor coordinate is rounded to the nearest pixel and ties stay on the
    // lower one: from (0,0) to (4,2), x = 1 gives 0.5 and stays on row 0, x = 3 gives 1.5 and
    // stays on row 1. The last case spans 4,000,000,000 rows, more than a signed 32-bit int can
    // hold.
    const Case cases[] = {
        {{0, 0}, {5, 0}, Span(0, 4, 0, 0)},
        {{5, 0}, {0, 0}, Span(1, 5, 0, 0)},
        {{2, 0}, {2, 4}, Span(2, 2, 0, 3)},
        {{0, 0}, {3, 3}, {{0, 0}, {1, 1}, {2, 2}}},
        {{3, 3}, {3, 3}, {}},
        {{0, 0}, {4, 2}, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {{0, 0}, {1, 3}, {{0, 0}, {0, 1}, {1, 2}}},
        {{1, -2000000000}, {1, 2000000000}, Span(1, 1, 0, 7)}, // only the visible part is walked
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message()
                     << "(" << k.from.x << "," << k.from.y << ")-(" << k.to.x << "," << k.to.y << ")");
        GdiCanvas c(8, 8, RGB(255, 255, 255));
        CPen red(PS_SOLID, 1, RGB(255, 0, 0));
        c.dc.SelectObject(&red);
        c.dc.MoveTo(k.from);
        EXPECT_TRUE(c.dc.LineTo(k.to));
        EXPECT_EQ(c.Where(RGB(255, 0, 0)), k.lit);
        // The position becomes the end point even where that pixel is not lit or lies far outside
        // the bitmap, so that a following LineTo continues from there.
        EXPECT_EQ(c.dc.GetCurrentPosition(), CPoint(k.to));
        // red is destroyed before the canvas, so it is taken out of the DC first.
        c.dc.SelectStockObject(BLACK_PEN);
    }
}

// The sunken frame of a 100 x 100 viewer with a 4-pixel border: one pen path, each leg excluding its end
// point, drawn around an excluded inner rectangle.
TEST(GdiLines, SunkenFramePathGivesTheRingsAndCorners) {
    const int R = 100, B = 100, b = 4;
    const COLORREF ground = RGB(1, 2, 3);
    const COLORREF dark = GetSysColor(COLOR_3DDKSHADOW), light = GetSysColor(COLOR_3DLIGHT),
                   shadow = GetSysColor(COLOR_BTNSHADOW), high = GetSysColor(COLOR_BTNHIGHLIGHT);
    GdiCanvas c(R, B, ground);
    CPen dk(PS_SOLID, 1, dark), lt(PS_SOLID, 1, light), sh(PS_SOLID, 1, shadow), hi(PS_SOLID, 1, high);
    // The hole covers pixels 4 to 95 in both directions. What remains is a frame and not a single
    // rectangle, hence COMPLEXREGION.
    EXPECT_EQ(c.dc.ExcludeClipRect(b, b, R - b, B - b), COMPLEXREGION);
    CPen* old = c.dc.SelectObject(&dk);
    // This leg lights x = 96 down to 4 on row 3 and leaves out (3,3), which the next leg supplies
    // as its starting pixel. That is how a path that excludes end points still has closed corners.
    c.dc.MoveTo(R - b, b - 1);
    c.dc.LineTo(b - 1, b - 1);
    c.dc.LineTo(b - 1, B - b);
    // Changing the pen does not move the current position, so the light leg starts at (3,96),
    // where the dark one stopped.
    c.dc.SelectObject(&lt);
    c.dc.LineTo(R - b, B - b);
    // Runs up to row 2 exclusive, so its last pixel is (96,3). That pixel was dark from the very
    // first leg and is now overdrawn, which makes the order of the legs significant.
    c.dc.LineTo(R - b, b - 2);
    c.dc.SelectObject(&sh);
    c.dc.LineTo(b - 2, b - 2);
    c.dc.LineTo(b - 2, B - b + 1);
    c.dc.SelectObject(&hi);
    c.dc.LineTo(R - b + 1, B - b + 1);
    // Ends at (97,1), which is excluded, so the highlight reaches row 2 and (97,1) keeps the
    // ground colour.
    c.dc.LineTo(R - b + 1, b - 3);
    c.dc.SelectObject(old);

    struct Spot {
        int x, y;
        COLORREF c;
    };
    // The corner pixels matter most, because each shows which leg drew it last; the mid-edge spots
    // only confirm the colour of a side.
    for (Spot s : {Spot{3, 50, dark},
                   {50, 3, dark},
                   {3, 3, dark},
                   {96, 50, light},
                   {50, 96, light},
                   {3, 96, light},
                   {96, 96, light},
                   {96, 3, light},
                   {2, 50, shadow},
                   {50, 2, shadow},
                   {2, 2, shadow},
                   {96, 2, shadow},
                   {97, 50, high},
                   {50, 97, high},
                   {2, 97, high},
                   {97, 2, high},
                   {97, 97, high},
                   {97, 1, ground}})
        EXPECT_EQ(c.Px(s.x, s.y), s.c) << "(" << s.x << "," << s.y << ")";
    for (int y = 0; y < B; ++y)
        for (int x = 0; x < R; ++x) {
            // The path touches rows and columns 2, 3, 96 and 97 and no others, so the two
            // outermost rings must stay untouched, as must the excluded interior.
            bool outerRings = x < 2 || y < 2 || x > 97 || y > 97;
            bool inner = x >= b && y >= b && x < R - b && y < B - b;
            if (outerRings || inner) {
                ASSERT_EQ(c.Px(x, y), ground) << "(" << x << "," << y << ")";
            }
        }
}

TEST(GdiLines, PolylineCosmeticExcludesTheLastPointTwoPixelPenIsRoundCapped) {
    GdiCanvas c(32, 32, RGB(255, 255, 255));
    const COLORREF ink = RGB(255, 255, 0);
    CPen thin(PS_SOLID, 1, ink);
    c.dc.SelectObject(&thin);
    // The inner vertex (3,0) is lit by the second segment as its start. Just the final point (3,3)
    // stays dark.
    POINT bend[] = {{0, 0}, {3, 0}, {3, 3}};
    EXPECT_TRUE(c.dc.Polyline(bend, 3));
    Pixels want = Span(0, 2, 0, 0);
    want.merge(Span(3, 3, 0, 2));
    EXPECT_EQ(c.Where(ink), want);

    c.Fill(RGB(255, 255, 255));
    CPen wide(PS_SOLID, 2, ink);
    c.dc.SelectObject(&wide);
    // At width 2 the pen covers the given coordinate and the one before it, so y = 4 fills rows 3
    // and 4, and the columns run from 3 - 1 = 2 to 8. Unlike the thin pen, it includes the end
    // point.
    POINT bar[] = {{3, 4}, {8, 4}};
    c.dc.Polyline(bar, 2);
    EXPECT_EQ(c.Where(ink), Span(2, 8, 3, 4)); // two rows, one pixel of cap at each end

    // A closed box whose fifth point lies one above the first: the outline has no gap.
    c.Fill(RGB(255, 255, 255));
    POINT box[] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 9}};
    c.dc.Polyline(box, 5);
    // The path spans 10 to 20 across and 9 to 20 down. The pen adds one pixel to the left and
    // above, giving 9 and 8, while the exclusive right and bottom are 20 + 1 = 21.
    EXPECT_TRUE(Same(c.BoxOf(ink), RECT{9, 8, 21, 21}));
    for (int i = 10; i <= 20; ++i)
        for (auto [x, y] : std::initializer_list<std::pair<int, int>>{{i, 10}, {20, i}, {i, 20}, {10, i}})
            EXPECT_EQ(c.Px(x, y), ink);
    // The interior check stops at 18 because the right and bottom edges also cover column and row
    // 19.
    for (int y = 11; y < 19; ++y)
        for (int x = 11; x < 19; ++x) EXPECT_EQ(c.Px(x, y), RGB(255, 255, 255));
    c.dc.SelectStockObject(BLACK_PEN);
}

// ---------------------------------------------------------------------------------------------------------
// Rectangles and clipping

TEST(GdiRects, FrameRectDrawsInsideFillsExcludeRightAndBottom) {
    const COLORREF white = RGB(255, 255, 255), red = RGB(255, 0, 0);
    GdiCanvas c(12, 12, white);
    CBrush black(RGB(0, 0, 0));
    // Right and bottom are exclusive, so the frame occupies columns 2 to 6 and rows 3 to 7, with
    // the border drawn within those limits.
    RECT frame{2, 3, 7, 8};
    c.dc.FrameRect(&frame, &black);
    Pixels border = Span(2, 6, 3, 3);
    border.merge(Span(2, 6, 7, 7));
    border.merge(Span(2, 2, 3, 7));
    border.merge(Span(6, 6, 3, 7));
    EXPECT_EQ(c.Where(RGB(0, 0, 0)), border);

    RECT fill{8, 8, 10, 11};
    c.dc.FillSolidRect(&fill, red);
    EXPECT_EQ(c.Where(red), Span(8, 9, 8, 10));
    // FillSolidRect leaves its colour behind as the DC's background colour, which later opaque
    // text would pick up.
    EXPECT_EQ(c.dc.GetBkColor(), red);

    RECT corner{0, 0, 1, 1};
    // Win32 lets a system colour index plus one stand in for a brush handle, so FillRect must
    // recognise such small values and not treat them as objects.
    EXPECT_TRUE(FillRect(c.dc.m_hDC, &corner, reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1)));
    EXPECT_EQ(c.Px(0, 0), GetSysColor(COLOR_BTNFACE));

    // Empty, inverted and hollow draw nothing.
    const size_t before = c.Where(white).size();
    // thin has zero width and inverted has right and bottom smaller than left and top. Counting
    // white pixels is enough, since stray black or red ink on white would lower the count.
    RECT thin{5, 5, 5, 9}, inverted{4, 4, 2, 2}, all{0, 0, 12, 12};
    c.dc.FrameRect(&thin, &black);
    c.dc.FillSolidRect(&inverted, red);
    c.dc.FillRect(&all, CBrush::FromHandle(static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))));
    EXPECT_EQ(c.Where(white).size(), before);
}

TEST(GdiClip, ExcludeIntersectAndResetTheClipRegion) {
    const COLORREF white = RGB(255, 255, 255), red = RGB(255, 0, 0), green = RGB(0, 255, 0);
    GdiCanvas c(10, 10, white);
    EXPECT_EQ(c.dc.ExcludeClipRect(2, 2, 5, 5), COMPLEXREGION);
    c.dc.FillSolidRect(-100, -100, 1000, 1000, red); // also clipped to the bitmap
    EXPECT_EQ(c.Where(white), Span(2, 4, 2, 4));

    // The new rectangle is combined with the earlier exclusion and does not replace it. Columns 0
    // to 2 remain, minus (2,2), (2,3) and (2,4), so the region is still complex.
    EXPECT_EQ(c.dc.IntersectClipRect(0, 0, 3, 10), COMPLEXREGION);
    c.dc.FillSolidRect(0, 0, 10, 10, green);
    Pixels want = Span(0, 2, 0, 9);
    for (int y = 2; y <= 4; ++y) want.erase({2, y});
    EXPECT_EQ(c.Where(green), want);
    RECT box;
    EXPECT_EQ(c.dc.GetClipBox(&box), COMPLEXREGION);
    // The box encloses the whole region: columns 0 and 1 are complete, so the notch in column 2
    // does not shrink it.
    EXPECT_TRUE(Same(box, RECT{0, 0, 3, 10}));

    // A null region removes both earlier restrictions. The bitmap's own bounds still apply, which
    // is why the clip box is 10 x 10.
    EXPECT_EQ(c.dc.SelectClipRgn(NULL), SIMPLEREGION);
    EXPECT_EQ(c.dc.GetClipBox(&box), SIMPLEREGION);
    EXPECT_TRUE(Same(box, RECT{0, 0, 10, 10}));
    EXPECT_EQ(c.dc.ExcludeClipRect(0, 0, 10, 10), NULLREGION);
    // With nothing left to draw on, SetPixel reports CLR_INVALID.
    EXPECT_EQ(c.dc.SetPixel(1, 1, white), CLR_INVALID);
}

TEST(GdiClip, WindowSurfaceIsDrawnOnlyInsideItsClipAndNeverOutside) {
    // The stride is 23, deliberately not a multiple of four, so code that recomputes it from the
    // width instead of using the surface's value would hit the wrong bytes.
    const int w = 6, h = 4, stride = 3 * w + 5;    // rows with unused bytes after the pixels
    std::vector<BYTE> mem(stride * (h + 2), 0xAB); // and a guard row above and below
    // The surface begins one stride into the buffer, leaving the first and last rows as guards.
    S_Surface s{mem.data() + stride, w, h, stride};
    // Lifetime token. The count of 2 after attaching shows that the DC shares ownership, and the
    // count of 1 after DetachSurface shows that it let go.
    auto keep = std::make_shared<int>(0);
    CDC dc;
    RECT clip{1, 1, 5, 3};
    dc.AttachSurface(s, &clip, keep);
    EXPECT_EQ(keep.use_count(), 2);
    const COLORREF ink = RGB(1, 2, 3);
    dc.FillSolidRect(-50, -50, 100, 100, ink);
    // A thick line from far outside takes a different route from the solid fill and must obey the
    // same clip. It uses the same ink, so the expected bytes do not change.
    CPen wide(PS_SOLID, 5, ink);
    dc.SelectObject(&wide);
    dc.MoveTo(-1000, -1000);
    dc.LineTo(1000, 1000);
    auto painted = [&](int x, int y) { return x >= 1 && x < 5 && y >= 1 && y < 3; };
    for (int i = 0; i < static_cast<int>(mem.size()); ++i) {
        // Row -1 is the guard above and row 4 the guard below; columns 18 to 22 are the unused
        // bytes of a row. All of these must still hold 0xAB.
        int row = i / stride - 1, col = i % stride;
        bool inside = row >= 0 && row < h && col < 3 * w && painted(col / 3, row);
        int want = inside ? (col % 3 == 0 ? 3 : col % 3 == 1 ? 2 : 1) : 0xAB;
        ASSERT_EQ(mem[i], want) << "byte " << i;
    }

    // The window layer's clip can be several rectangles; the viewport origin shifts logical coordinates.
    RECT two[] = {{0, 0, 1, 1}, {5, 3, 6, 4}};
    dc.SetDeviceClip(two, 2);
    dc.SetViewportOrg(1, 1);
    // With the origin at (1,1), logical (-1,-1) is device (0,0), so the 6 x 4 fill covers the
    // whole surface and the two clip rectangles alone decide what changes. They are in device
    // coordinates and do not move with the origin.
    dc.FillSolidRect(-1, -1, 6, 4, RGB(9, 9, 9));
    EXPECT_EQ(mem[stride + 0], 9);
    EXPECT_EQ(mem[stride * 4 + 15], 9);
    EXPECT_EQ(mem[stride * 2 + 3], 3); // (1,1) is outside both rectangles
    // The wide pen is deselected before it is destroyed, which happens ahead of the DC declared
    // earlier.
    dc.SelectStockObject(BLACK_PEN);
    dc.DetachSurface();
    EXPECT_EQ(keep.use_count(), 1);
    EXPECT_EQ(dc.SetPixel(0, 0, 0), CLR_INVALID);
}

// ---------------------------------------------------------------------------------------------------------
// Blits and stretches

TEST(GdiBlit, BitBltCopiesExactlyAndReadsOnlyInsideTheSource) {
    const COLORREF white = RGB(255, 255, 255);
    GdiCanvas src(4, 3), dst(10, 10, white);
    // Each source pixel gets its own colour, so a shifted or swapped copy shows up. Blue is 200,
    // so none can be mistaken for the white ground.
    auto colour = [](int x, int y) { return RGB(x * 40, y * 40, 200); };
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) src.dc.SetPixel(x, y, colour(x, y));

    EXPECT_TRUE(dst.dc.BitBlt(4, 4, 4, 3, &src.dc, 0, 0, SRCCOPY));
    EXPECT_TRUE(Same(dst.BoxNot(white), RECT{4, 4, 8, 7}));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(dst.Px(4 + x, 4 + y), colour(x, y));

    dst.Fill(white); // a source rectangle reaching past the source: those pixels stay
    // Starting at (2,1), the 4 x 3 source has two columns and two rows left, so a 2 x 2 block is
    // written and its last pixel comes from (3,2).
    EXPECT_TRUE(dst.dc.BitBlt(0, 0, 6, 6, &src.dc, 2, 1, SRCCOPY));
    EXPECT_TRUE(Same(dst.BoxNot(white), RECT{0, 0, 2, 2}));
    EXPECT_EQ(dst.Px(1, 1), colour(3, 2));

    GdiCanvas row(6, 1); // overlapping copy within one bitmap reads the original pixels
    for (int x = 0; x < 6; ++x) row.dc.SetPixel(x, 0, RGB(x, 0, 0));
    // A plain left-to-right copy would read pixels it had just overwritten and spread pixel 0
    // along the whole row.
    row.dc.BitBlt(1, 0, 5, 1, &row.dc, 0, 0, SRCCOPY);
    for (int x = 0; x < 6; ++x) EXPECT_EQ(row.Px(x, 0), RGB(x == 0 ? 0 : x - 1, 0, 0));

    EXPECT_FALSE(dst.dc.BitBlt(0, 0, 1, 1, &src.dc, 0, 0, 0x00660046)); // only SRCCOPY
}

namespace {

// A packed bottom-up (or top-down) 24-bit DIB whose pixel at column x, line v from the top has colour Src(x,
// v).
struct PackedDib {
    BITMAPINFO info{};
    std::vector<BYTE> bits;
    // Encodes the column in red and the line in green, so a wrong pixel reveals where it came
    // from. With blue fixed at 99 it cannot match the test's ground colour, whose blue is 0.
    static COLORREF Src(int x, int v) { return RGB(16 * x + 1, 16 * v + 1, 99); }
    PackedDib(int w, int h, bool topDown = false) {
        int stride = (3 * w + 3) / 4 * 4;
        info.bmiHeader = {40, w, topDown ? -h : h, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
        bits.assign(stride * h, 0);
        for (int v = 0; v < h; ++v)
            for (int x = 0; x < w; ++x) {
                BYTE* p = &bits[(topDown ? v : h - 1 - v) * stride + 3 * x];
                p[0] = 99, p[1] = GetGValue(Src(x, v)), p[2] = GetRValue(Src(x, v));
            }
    }
};

} // namespace

TEST(GdiStretch, NearestPixelCentresWithTheSourceYCountedFromTheBottomRow) {
    struct Case {
        const char* name;
        int w, h;
        bool topDown;
        int xDest, destW, destH, xSrc, ySrc, srcW, srcH;
        std::vector<int> cols, rows; // source column / line per destination column / row; -1: untouched
    };
    const Case cases[] = {
        {"up 2x", 2, 2, false, 0, 4, 4, 0, 0, 2, 2, {0, 0, 1, 1}, {0, 0, 1, 1}},
        {"down 2x", 4, 4, false, 0, 2, 2, 0, 0, 4, 4, {1, 3}, {1, 3}},
        {"up 2.5x", 2, 1, false, 0, 5, 1, 0, 0, 2, 1, {0, 0, 1, 1, 1}, {0}},
        {"y 0 is the bottom row", 3, 4, false, 0, 3, 2, 0, 0, 3, 2, {0, 1, 2}, {2, 3}},
        {"y 2 of 4 is the top half", 3, 4, false, 0, 3, 2, 0, 2, 3, 2, {0, 1, 2}, {0, 1}},
        {"top-down source counts from the top", 3, 4, true, 0, 3, 2, 0, 2, 3, 2, {0, 1, 2}, {2, 3}},
        {"source past the right edge", 4, 4, false, 0, 4, 4, 2, 0, 4, 4, {2, 3, -1, -1}, {0, 1, 2, 3}},
        {"source past the right edge, scaled up",
         2,
         2,
         false,
         0,
         4,
         4,
         1,
         0,
         2,
         2,
         {1, 1, -1, -1},
         {0, 0, 1, 1}},
        {"source below the bottom row", 4, 4, false, 0, 4, 4, 0, -2, 4, 4, {0, 1, 2, 3}, {2, 3, -1, -1}},
        {"mirrored destination: -4 at 3 covers 0..3",
         4,
         4,
         false,
         3,
         -4,
         4,
         0,
         0,
         4,
         4,
         {3, 2, 1, 0},
         {0, 1, 2, 3}},
    };
    auto ground = [](int x, int y) { return RGB(200, 8 * x + y, 0); }; // untouched pixels differ everywhere
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PackedDib dib(k.w, k.h, k.topDown);
        GdiCanvas c(8, 8);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) c.dc.SetPixel(x, y, ground(x, y));
        // This mode picks pixels without blending them, which the exact colour comparison needs.
        c.dc.SetStretchBltMode(COLORONCOLOR);
        int used = StretchDIBits(c.dc.m_hDC, k.xDest, 0, k.destW, k.destH, k.xSrc, k.ySrc, k.srcW, k.srcH,
                                 dib.bits.data(), &dib.info, DIB_RGB_COLORS, SRCCOPY);
        EXPECT_GT(used, 0);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) {
                // A negative width extends leftwards from xDest and includes it: 3 + -4 + 1 = 0,
                // so i counts from the left edge of the covered area.
                int i = x - (k.destW < 0 ? k.xDest + k.destW + 1 : k.xDest);
                bool in =
                    i >= 0 && i < static_cast<int>(k.cols.size()) && y < static_cast<int>(k.rows.size());
                // An entry of -1 in either list marks a pixel whose source lies outside the image;
                // it must keep the ground colour, not turn black or repeat the edge.
                bool drawn = in && k.cols[i] >= 0 && k.rows[y] >= 0;
                ASSERT_EQ(c.Px(x, y), drawn ? PackedDib::Src(k.cols[i], k.rows[y]) : ground(x, y))
                    << x << "," << y;
            }
    }
}

TEST(GdiStretch, EmptyOrUnreadableSourcesDrawNothing) {
    PackedDib dib(4, 4);
    GdiCanvas c(8, 8, RGB(255, 255, 255));
    // The destination is fixed at (0,0), so each call varies just the sizes, the source rectangle
    // and the bits pointer.
    auto stretch = [&](int dw, int dh, int sx, int sy, int sw, int sh, const void* bits) {
        return StretchDIBits(c.dc.m_hDC, 0, 0, dw, dh, sx, sy, sw, sh, bits, &dib.info, DIB_RGB_COLORS,
                             SRCCOPY);
    };
    EXPECT_EQ(stretch(8, 8, 0, 0, 0, 0, dib.bits.data()), 0); // a source rectangle of zeros
    EXPECT_EQ(stretch(0, 8, 0, 0, 4, 4, dib.bits.data()), 0);
    EXPECT_EQ(stretch(8, 8, 0, 0, 4, 4, nullptr), 0);
    EXPECT_EQ(stretch(8, 8, 4, 0, 4, 4, dib.bits.data()), 0);  // wholly right of the image
    EXPECT_EQ(stretch(8, 8, 0, -9, 4, 4, dib.bits.data()), 0); // wholly below it
    // Checked once after all the calls, so a single stray pixel from any of them fails the test.
    EXPECT_TRUE(Same(c.BoxNot(RGB(255, 255, 255)), RECT{0, 0, 0, 0}));
}

// ---------------------------------------------------------------------------------------------------------
// Text. Tested by positions and rectangles: the opaque background marks the text cell; glyph pixels are not
// compared.

namespace {

// A white canvas with a bold font selected and opaque green background, so the area a text call
// covers can be measured as the bounding box of kCell.
struct TextCanvas : GdiCanvas {
    static constexpr COLORREF kWhite = RGB(255, 255, 255), kCell = RGB(0, 255, 0);
    CFont font;
    // Hides the base member of the same name on purpose: this one holds the displaced font, the
    // base one the displaced bitmap, and both must be restored.
    CFont* previous = nullptr;
    explicit TextCanvas(int cellHeight = 15, const wchar_t* face = L"Arial") : GdiCanvas(200, 60, kWhite) {
        LOGFONTW lf{};
        lf.lfHeight = cellHeight;
        lf.lfWeight = FW_BOLD;
        // Copies at most LF_FACESIZE - 1 characters into a zeroed structure, so the name stays
        // terminated even if it is cut short.
        std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
        font.CreateFontIndirect(&lf);
        previous = dc.SelectObject(&font);
        dc.SetTextColor(RGB(0, 0, 0));
        dc.SetBkColor(kCell);
        dc.SetBkMode(OPAQUE);
    }
    // Runs before the font member and the base class are destroyed, so the font is out of the DC
    // by the time it is deleted.
    ~TextCanvas() { dc.SelectObject(previous); }
    int Width(const wchar_t* s) { return dc.GetTextExtent(s).cx; }
};

const wchar_t kLabel[] = L"25.5 \u00b0C";

} // namespace

TEST(GdiText, LineHeightIsTheCellHeightForPositiveHeights) {
    struct Case {
        int lfHeight, height, ascent, descent;
    };
    // A positive height is the whole cell, ascent plus descent: 12 + 3 = 15. A negative one gives
    // the character height without internal leading, so -13 ends up with the same 15-pixel cell.
    for (Case k : {Case{15, 15, 12, 3}, Case{16, 16, 13, 3}, Case{25, 25, 20, 5}, Case{-13, 15, 12, 3}}) {
        SCOPED_TRACE(k.lfHeight);
        TextCanvas t(k.lfHeight);
        TEXTMETRICW tm{};
        ASSERT_TRUE(t.dc.GetTextMetrics(&tm));
        EXPECT_EQ(tm.tmHeight, k.height);
        EXPECT_EQ(tm.tmAscent, k.ascent);
        EXPECT_EQ(tm.tmDescent, k.descent);
        EXPECT_EQ(t.dc.GetTextExtent(L"Xg").cy, k.height);
    }
    CFont dialog;
    // Point sizes are in tenths: 80 is 8 points, and at 96 dots per inch 8 * 96 / 72 = 10.67,
    // rounded to 11 and stored as negative.
    ASSERT_TRUE(dialog.CreatePointFont(80, L"MS Shell Dlg"));
    LOGFONTW lf{};
    dialog.GetLogFont(&lf);
    EXPECT_EQ(lf.lfHeight, -11);
}

TEST(GdiText, ArialIsMeasuredAsLiberationSansGlyphByGlyph) {
    TextCanvas arial(15, L"Arial"), liberation(15, L"Liberation Sans"), shell(15, L"MS Shell Dlg"),
        times(15, L"Times New Roman");
    const wchar_t* sample = L"Cursor 1 (12,34)";
    EXPECT_EQ(arial.Width(sample), liberation.Width(sample));
    EXPECT_EQ(arial.Width(sample), shell.Width(sample));
    // Guards against every face name falling back to one font, which would make the two equalities
    // above pass for no reason.
    EXPECT_NE(arial.Width(sample), times.Width(sample));
    EXPECT_LT(arial.Width(L"iiii") * 2, arial.Width(L"WWWW"));            // real glyph advances
    EXPECT_EQ(arial.Width(L"AV"), arial.Width(L"A") + arial.Width(L"V")); // no kerning: draws as measured
    EXPECT_EQ(arial.Width(L""), 0);
}

TEST(GdiText, DrawTextCalcRectKeepsLeftAndTopAndDrawsNothing) {
    TextCanvas t;
    const int w = t.Width(kLabel);
    for (UINT format : {0u, DT_CENTER, DT_RIGHT, DT_CENTER | DT_VCENTER | DT_SINGLELINE}) {
        SCOPED_TRACE(format);
        RECT r{10, 5, 10, 5};
        EXPECT_EQ(t.dc.DrawText(kLabel, &r, format | DT_CALCRECT), 15);
        // The rectangle starts out empty and grows right by the text width and down by the
        // 15-pixel line. The alignment flags must not shift it when measuring.
        EXPECT_TRUE(Same(r, RECT{10, 5, 10 + w, 20}));
    }
    EXPECT_TRUE(Same(t.BoxNot(TextCanvas::kWhite), RECT{0, 0, 0, 0}));
}

TEST(GdiText, DrawTextPlacesTheOpaqueCellByAlignmentAndClipsToTheRectangle) {
    struct Case {
        UINT format;
        RECT r;
        int left, top; // -1: computed below from the width
    };
    // The rectangle is 161 wide and 40 high. Centring divides with truncation, so the vertical
    // case gives 10 + 25 / 2 = 22.
    const RECT wide{20, 10, 181, 50};
    TextCanvas probe;
    const int w = probe.Width(kLabel);
    const Case cases[] = {
        {DT_LEFT, wide, 20, 10},
        {DT_CENTER, wide, 20 + (161 - w) / 2, 10},
        {DT_RIGHT, wide, 181 - w, 10},
        {DT_CENTER | DT_VCENTER | DT_SINGLELINE, wide, 20 + (161 - w) / 2, 10 + (40 - 15) / 2},
        {DT_RIGHT | DT_BOTTOM | DT_SINGLELINE, wide, 181 - w, 50 - 15},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.format);
        TextCanvas t;
        RECT r = k.r;
        t.dc.DrawText(kLabel, &r, k.format);
        RECT cell{k.left, k.top, k.left + w, k.top + 15};
        EXPECT_TRUE(Same(t.BoxOf(TextCanvas::kCell), cell));   // background: the text cell, not the rectangle
        EXPECT_TRUE(Same(t.BoxNot(TextCanvas::kWhite), cell)); // and the ink stays in it
    }

    // Clipped to a rectangle narrower than the text, unless DT_NOCLIP; transparent mode paints no cell.
    TextCanvas clipped;
    RECT narrow{20, 10, 40, 30};
    clipped.dc.DrawText(kLabel, &narrow, DT_LEFT);
    // The right edge is cut at 40 by the rectangle, but the bottom is 25, not 30, since the cell
    // is just 15 pixels high.
    EXPECT_TRUE(Same(clipped.BoxNot(TextCanvas::kWhite), RECT{20, 10, 40, 25}));
    TextCanvas unclipped;
    unclipped.dc.SetBkMode(TRANSPARENT);
    unclipped.dc.DrawText(kLabel, &narrow, DT_LEFT | DT_NOCLIP);
    EXPECT_TRUE(unclipped.Where(TextCanvas::kCell).empty());
    EXPECT_GT(unclipped.BoxNot(TextCanvas::kWhite).right, 40);
}

TEST(GdiText, TextOutAlignsOnThePointAndUpdatesThePositionWhenAsked) {
    TextCanvas probe;
    const int w = probe.Width(kLabel);
    struct Want {
        UINT align;
        int left, top;
    };
    // The point is a reference on the text cell. With an ascent of 12 and a height of 15, baseline
    // alignment puts the top at 20 - 12 = 8 and bottom alignment at 20 - 15 = 5.
    for (Want k :
         {Want{TA_LEFT | TA_TOP, 100, 20}, Want{TA_CENTER, 100 - w / 2, 20}, Want{TA_RIGHT, 100 - w, 20},
          Want{TA_BASELINE, 100, 20 - 12}, Want{TA_BOTTOM | TA_CENTER, 100 - w / 2, 20 - 15}}) {
        SCOPED_TRACE(k.align);
        TextCanvas t;
        t.dc.SetTextAlign(k.align);
        EXPECT_TRUE(t.dc.TextOut(100, 20, kLabel));
        EXPECT_TRUE(Same(t.BoxOf(TextCanvas::kCell), RECT{k.left, k.top, k.left + w, k.top + 15}));
    }
    TextCanvas t;
    // In this mode the coordinates given to TextOut are ignored and the current position is used,
    // moving right by the text width each time. Two calls from (3,4) therefore leave two adjoining
    // cells and end at 3 + 2 * w.
    t.dc.SetTextAlign(TA_UPDATECP);
    t.dc.MoveTo(3, 4);
    t.dc.TextOut(0, 0, kLabel);
    t.dc.TextOut(0, 0, kLabel);
    EXPECT_EQ(t.dc.GetCurrentPosition(), CPoint(3 + 2 * w, 4));
    EXPECT_TRUE(Same(t.BoxOf(TextCanvas::kCell), RECT{3, 4, 3 + 2 * w, 19}));
}
