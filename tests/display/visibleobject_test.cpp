/*
 * Checks the display object's own behaviour, first without a window and then hosted in a viewer. A
 * paint runs base, bitmap, draw and foreground on one bitmap and then reaches the window; a base
 * that yields no bitmap stops it there. The layered object logs each step and leaves a pixel for
 * the next, so order and sharing are both visible.
 */
#include "objectviewer.h"
#include "visibleobject.h"

#include "harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vaztest::PumpMessages;
using vaztest::WindowPixel;

namespace {

constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kGreen = RGB(0, 200, 0);

// Records the layers in the order they run; each layer leaves a trace the next one can see.
class cLayeredObject : public cVisibleObject {
public:
    std::vector<std::string> log;
    bool baseFails = false;
    // Starts at a value that no real pixel has, so it also shows if Draw never ran.
    COLORREF seenByDraw = CLR_INVALID;

    cLayeredObject() { m_Background = RGB(0, 0, 90); }
    Bitmap* RenderBase(CDC* dc, int w, int h) override {
        log.push_back("base");
        // Logged before the failure is decided, so a failed base still appears in the log.
        return baseFails ? nullptr : cVisibleObject::RenderBase(dc, w, h);
    }
    bool DrawOnBitmap(Bitmap* b) override {
        log.push_back("bitmap");
        b->SetPixel(1, b->GetHeight() - 1, 0xC80000); // pixel order: red 200; top line
        return true;
    }
    bool Draw(CDC* mem) override {
        log.push_back("draw");
        seenByDraw = mem->GetPixel(1, 0);
        mem->SetPixel(2, 0, kGreen);
        return true;
    }
    // Returns false, yet the test expects the painted pixels in the window: this result does not
    // cancel the paint.
    bool DrawForeground(CDC*) override {
        log.push_back("foreground");
        return false;
    }
};

TEST(VisibleObject, DefaultsAndDetachedBehaviour) {
    cVisibleObject obj;
    EXPECT_TRUE(obj.IsVisible());
    EXPECT_FALSE(obj.HasArea());
    EXPECT_FALSE(obj.IsDirty());
    EXPECT_EQ(obj.GetBackground(), 0u);
    obj.SetDirty();
    EXPECT_TRUE(obj.IsDirty());

    const RECT r{0, 0, 0, 5};
    obj.SetArea(&r);
    EXPECT_TRUE(obj.HasArea()) << "any non-zero coordinate counts";
    obj.SetViewer(nullptr);
    EXPECT_FALSE(obj.HasArea());
    obj.Redraw(); // no viewer: nothing happens

    // The default gives back the offered size for each side value from 1 to 8; starting from -1
    // proves that both fields are written.
    for (int side = 1; side <= 8; ++side) {
        SIZE s{-1, -1};
        EXPECT_EQ(obj.CalcSize(&s, 92, 37, side), &s);
        EXPECT_EQ(s.cx, 92);
        EXPECT_EQ(s.cy, 37);
    }
    EXPECT_FALSE(obj.DrawBitmapLayer(nullptr));
    EXPECT_FALSE(obj.DrawDCLayer(nullptr));
}

TEST(VisibleObject, DefaultBaseFillsOnlyTheAreaOfThePaddedBitmap) {
    cVisibleObject obj;
    CDC dc;
    dc.CreateCompatibleDC(nullptr);
    Bitmap* b = obj.RenderBase(&dc, 10, 3);
    ASSERT_EQ(b, &obj.GetOutput());
    EXPECT_EQ(b->GetWidth(), 12);
    HBITMAP section = b->GetHBITMAP();
    // Width 10 is padded to 12, so columns 10 and 11 lie outside the area. The value must survive
    // the second fill, while column 9 is background.
    b->SetPixel(10, 1, 0x123456); // padding column: not part of the area
    obj.RenderBase(&dc, 10, 3);
    EXPECT_EQ(b->GetHBITMAP(), section) << "same size, same section";
    EXPECT_EQ(b->GetPixel(10, 1), 0x123456u);
    EXPECT_EQ(b->GetPixel(9, 1), 0u);

    class cGrey : public cVisibleObject {
    public:
        cGrey() { m_Background = RGB(7, 8, 9); }
    } grey;
    Bitmap* g = grey.RenderBase(&dc, 10, 3);
    EXPECT_EQ(g->GetPixel(0, 0), 0x070809u);
    EXPECT_EQ(g->GetPixel(9, 2), 0x070809u);
    EXPECT_EQ(g->GetPixel(10, 0), 0u);
    EXPECT_EQ(g->GetPixel(11, 2), 0u);
}

using PaintTest = WindowTest;

// Bitmap pixel (1, 0) appears at window (5, 4) because of the border of 4.
TEST_F(PaintTest, PaintRunsTheLayersInOrderOnOneBitmap) {
    cLayeredObject obj;
    cObjectViewer viewer;
    viewer.SetBorder(true);
    ASSERT_TRUE(viewer.Create(L"", WS_VISIBLE, CRect(0, 0, 40, 30), &top, 1001, &obj));
    PumpMessages();
    EXPECT_EQ(obj.log, (std::vector<std::string>{"base", "bitmap", "draw", "foreground"}));
    EXPECT_EQ(obj.seenByDraw, kRed) << "GDI sees the direct pixel writes";
    EXPECT_EQ(WindowPixel(viewer, 4 + 1, 4), kRed);
    EXPECT_EQ(WindowPixel(viewer, 4 + 2, 4), kGreen);
    EXPECT_EQ(WindowPixel(viewer, 4 + 3, 4), RGB(0, 0, 90));

    // A base layer of NULL ends the paint: the window keeps its pixels, and the next paint works again.
    CDC* dc = viewer.GetDC();
    // Overwrites the window directly, so a paint that stops early is recognised by this colour
    // remaining at (10, 10).
    dc->FillSolidRect(0, 0, 40, 30, RGB(1, 2, 3));
    viewer.ReleaseDC(dc);
    obj.log.clear();
    obj.baseFails = true;
    obj.Redraw();
    PumpMessages();
    EXPECT_EQ(obj.log, (std::vector<std::string>{"base"}));
    EXPECT_EQ(WindowPixel(viewer, 10, 10), RGB(1, 2, 3));
    obj.baseFails = false;
    obj.Redraw();
    PumpMessages();
    EXPECT_EQ(WindowPixel(viewer, 10, 10), RGB(0, 0, 90));
}

} // namespace
