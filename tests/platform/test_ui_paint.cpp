// Painting: deferred and coalesced invalidation, WM_PAINT and WM_ERASEBKGND, window DCs on backing images.
#include "harness.h"

#include <QImage>
#include <QWidget>

using vaztest::PumpMessages;
using vaztest::WindowPixel;

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Paints its whole client area in `colour` through the paint DC; optionally erases in `eraseColour`.
class cPainter : public cRecordingWnd {
public:
    COLORREF colour = kRed;
    bool eraseHandled = true;
    COLORREF eraseColour = kBlue;
    CRect paintOnly; // when not empty, the paint fills only this
    std::vector<CRect> painted;
    std::vector<BOOL> eraseLeft;

protected:
    void OnPaint() {
        CPaintDC dc(this);
        painted.push_back(dc.m_ps.rcPaint);
        eraseLeft.push_back(dc.m_ps.fErase);
        CRect r;
        GetClientRect(&r);
        dc.FillSolidRect(paintOnly.IsRectEmpty() ? &r : &paintOnly, colour);
    }
    BOOL OnEraseBkgnd(CDC* dc) {
        if (!eraseHandled) return FALSE;
        CRect r;
        GetClientRect(&r);
        dc->FillSolidRect(&r, eraseColour);
        return TRUE;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(cPainter, cRecordingWnd)
ON_WM_PAINT()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

// Handles WM_PAINT without ever beginning to paint.
class cIdlePainter : public cRecordingWnd {
protected:
    void OnPaint() {}
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(cIdlePainter, cRecordingWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

class PaintTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(w.Create(nullptr, L"", WS_VISIBLE, CRect(10, 10, 60, 40), &top, 1));
        PumpMessages();
        w.log.clear();
        w.painted.clear();
        w.eraseLeft.clear();
    }
    cPainter w; // 50 x 30
};

} // namespace

TEST_F(PaintTest, InvalidationIsDeferredCoalescedAndClipsToTheRegion) {
    w.Invalidate(FALSE);
    w.InvalidateRect(CRect(1, 1, 5, 5), FALSE);
    EXPECT_EQ(w.Count(WM_PAINT), 0);
    PumpMessages();
    EXPECT_EQ(w.painted, (std::vector<CRect>{CRect(0, 0, 50, 30)}));

    // Two separate rectangles: one WM_PAINT for their bounds, pixels only inside them.
    w.colour = kGreen;
    w.InvalidateRect(CRect(2, 2, 6, 6), FALSE);
    w.InvalidateRect(CRect(20, 10, 24, 14), FALSE);
    w.InvalidateRect(CRect(45, 25, 80, 80), FALSE); // cut to the client area
    CRect update;
    EXPECT_TRUE(w.GetUpdateRect(&update));
    EXPECT_EQ(update, CRect(2, 2, 50, 30));
    PumpMessages();
    ASSERT_EQ(w.painted.size(), 2u);
    EXPECT_EQ(w.painted[1], CRect(2, 2, 50, 30));
    EXPECT_EQ(WindowPixel(w, 2, 2), kGreen);
    EXPECT_EQ(WindowPixel(w, 23, 13), kGreen);
    EXPECT_EQ(WindowPixel(w, 49, 29), kGreen);
    EXPECT_EQ(WindowPixel(w, 10, 5), kRed); // inside the bounds, outside the region
    EXPECT_EQ(WindowPixel(w, 6, 6), kRed);
    EXPECT_FALSE(w.GetUpdateRect(&update));
    PumpMessages();
    EXPECT_EQ(w.painted.size(), 2u);
}

TEST_F(PaintTest, UpdateWindowPaintsAtOnceAndOnlyWhatIsPending) {
    w.UpdateWindow();
    EXPECT_EQ(w.Count(WM_PAINT), 0);
    w.InvalidateRect(CRect(0, 0, 5, 5), FALSE);
    w.UpdateWindow();
    EXPECT_EQ(w.Count(WM_PAINT), 1);
    PumpMessages();
    EXPECT_EQ(w.Count(WM_PAINT), 1);

    w.ValidateRect(nullptr);
    w.Invalidate(FALSE);
    w.ValidateRect(nullptr);
    PumpMessages();
    EXPECT_EQ(w.Count(WM_PAINT), 1);

    w.ShowWindow(SW_HIDE);
    w.Invalidate();
    w.UpdateWindow();
    PumpMessages();
    EXPECT_EQ(w.Count(WM_PAINT), 1); // hidden windows wait
    w.ShowWindow(SW_SHOW);
    PumpMessages();
    EXPECT_EQ(w.Count(WM_PAINT), 2);
}

TEST_F(PaintTest, EraseRunsInsideBeginPaintOnlyWhenAskedFor) {
    w.paintOnly = CRect(0, 0, 25, 30);
    w.Invalidate(TRUE);
    PumpMessages();
    EXPECT_EQ(w.Kinds({WM_PAINT, WM_ERASEBKGND}), (std::vector<UINT>{WM_PAINT, WM_ERASEBKGND}));
    EXPECT_EQ(w.eraseLeft, (std::vector<BOOL>{FALSE}));
    EXPECT_EQ(WindowPixel(w, 5, 5), kRed);
    EXPECT_EQ(WindowPixel(w, 30, 5), kBlue); // erased through the paint DC

    w.eraseHandled = false; // not erased: the paint is told so
    w.Invalidate(TRUE);
    w.Invalidate(FALSE); // an earlier erase request stands
    PumpMessages();
    EXPECT_EQ(w.eraseLeft, (std::vector<BOOL>{FALSE, TRUE}));

    w.Invalidate(FALSE);
    PumpMessages();
    EXPECT_EQ(w.Count(WM_ERASEBKGND), 2);
}

TEST_F(PaintTest, WindowDCsDrawStraightIntoTheClippedBackingImage) {
    CDC* dc = w.GetDC();
    ASSERT_NE(dc, nullptr);
    dc->FillSolidRect(-10, -10, 1000, 15, kGreen); // clipped to the client area
    EXPECT_EQ(WindowPixel(w, 0, 0), kGreen);       // visible at once, before the DC is released
    EXPECT_EQ(WindowPixel(w, 49, 4), kGreen);
    EXPECT_EQ(WindowPixel(w, 0, 5), kRed);
    EXPECT_EQ(w.ReleaseDC(dc), 1);
    EXPECT_EQ(w.ReleaseDC(dc), 0);
    EXPECT_EQ(w.Count(WM_PAINT), 0); // drawing is not invalidating

    {
        CClientDC client(&w);
        client.SetPixel(7, 8, kBlue);
    }
    EXPECT_EQ(WindowPixel(w, 7, 8), kBlue);

    HDC hdc = GetDC(w.GetSafeHwnd());
    ASSERT_NE(hdc, nullptr);
    CDC::FromHandle(hdc)->SetPixel(9, 9, kBlue);
    EXPECT_EQ(ReleaseDC(w.GetSafeHwnd(), hdc), 1);
    EXPECT_EQ(WindowPixel(w, 9, 9), kBlue);
}

TEST_F(PaintTest, ChildrenKeepTheirOwnImageAndQtShowsThemOnTop) {
    cPainter child;
    child.colour = kGreen;
    ASSERT_TRUE(child.Create(nullptr, L"", WS_VISIBLE, CRect(10, 5, 30, 25), &w, 2));
    w.colour = kBlue;
    w.Invalidate(FALSE);
    PumpMessages();
    int childPaints = child.Count(WM_PAINT);
    EXPECT_EQ(WindowPixel(w, 15, 10), kBlue); // the parent's own image under the child
    EXPECT_EQ(WindowPixel(child, 0, 0), kGreen);

    w.ModifyStyle(0, WS_CLIPCHILDREN);
    w.Invalidate(TRUE); // a parent that clips its children neither paints over nor repaints them
    PumpMessages();
    EXPECT_EQ(child.Count(WM_PAINT), childPaints);
    EXPECT_EQ(WindowPixel(child, 0, 0), kGreen);

    QImage shown = vaztest::WidgetOf(top)->grab().toImage();
    EXPECT_EQ(shown.pixelColor(10 + 10, 10 + 5), QColor(0, 255, 0));
    EXPECT_EQ(shown.pixelColor(10 + 9, 10 + 5), QColor(0, 0, 255));
    EXPECT_EQ(shown.pixelColor(5, 5), QColor(240, 240, 240)); // top never painted: the face colour
}

// As on a screen all windows share: a parent's erase reaches under its children, and what a child then
// leaves unpainted shows the parent's background, not an old picture of the child's.
TEST_F(PaintTest, WhereAChildPaintsNothingItShowsItsParentsErase) {
    cPainter child; // 20 x 20 at (10, 5) of w
    child.colour = kGreen;
    child.eraseHandled = false;
    ASSERT_TRUE(child.Create(nullptr, L"", WS_VISIBLE, CRect(10, 5, 30, 25), &w, 2));
    PumpMessages();
    ASSERT_EQ(WindowPixel(child, 0, 0), kGreen);

    // The child now paints only its middle: its edge shows the parent's erase, also when only part of the
    // parent is erased.
    child.paintOnly = CRect(4, 4, 16, 16);
    const int before = child.Count(WM_PAINT);
    w.eraseColour = kBlue;
    w.InvalidateRect(CRect(0, 0, 20, 40), TRUE);
    PumpMessages();
    EXPECT_EQ(child.Count(WM_PAINT), before + 1) << "the erased part of the child repaints";
    EXPECT_EQ(child.painted.back(), CRect(0, 0, 10, 20));
    EXPECT_EQ(WindowPixel(child, 0, 0), kBlue);
    EXPECT_EQ(WindowPixel(child, 9, 19), kBlue);
    EXPECT_EQ(WindowPixel(child, 5, 5), kGreen);
    EXPECT_EQ(WindowPixel(child, 19, 0), kGreen) << "outside the parent's erase: the child's old pixels";
    QImage shown = vaztest::WidgetOf(top)->grab().toImage();
    EXPECT_EQ(shown.pixelColor(10 + 10, 10 + 5), QColor(0, 0, 255));

    // A parent that erases nothing, or only paints, leaves its children alone.
    w.eraseHandled = false;
    w.Invalidate(TRUE);
    PumpMessages();
    w.eraseHandled = true;
    w.Invalidate(FALSE);
    PumpMessages();
    EXPECT_EQ(child.Count(WM_PAINT), before + 1);

    // A hidden child keeps its image.
    child.ShowWindow(SW_HIDE);
    child.paintOnly = CRect();
    w.eraseColour = kRed;
    w.Invalidate(TRUE);
    PumpMessages();
    EXPECT_EQ(WindowPixel(child, 0, 0), kBlue);
}

TEST_F(PaintTest, ResizedImagesKeepTheirPixelsAndShowTheFaceColourElsewhere) {
    EXPECT_EQ(WindowPixel(top, 0, 0), GetSysColor(COLOR_BTNFACE));
    w.MoveWindow(10, 10, 70, 20, TRUE);
    EXPECT_EQ(WindowPixel(w, 49, 19), kRed);
    EXPECT_EQ(WindowPixel(w, 50, 0), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(WindowPixel(w, 0, 20), CLR_INVALID);
    PumpMessages();
    EXPECT_EQ(w.painted.back(), CRect(0, 0, 70, 20)); // a resize repaints the whole window

    w.MoveWindow(10, 10, 70, 0, TRUE); // nothing to paint in an empty window
    w.Invalidate();
    PumpMessages();
    EXPECT_EQ(w.painted.size(), 1u);
}

// Every resize keeps the top-left of the picture, whether the window's buffer is kept (smaller, or larger
// within what it had) or replaced: rows move without overwriting one another.
TEST_F(PaintTest, ResizesInEveryDirectionKeepThePictureRowByRow) {
    auto pattern = [](int x, int y) { return RGB(4 * x, 7 * y, (x * y) & 0xFF); };
    {
        CClientDC dc(&w);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 50; ++x) dc.SetPixel(x, y, pattern(x, y));
    }
    const struct { int cx, cy; } sizes[] = {{23, 30}, {23, 11}, {41, 17}, {50, 30}, {64, 40}, {9, 5}};
    int keptX = 50, keptY = 30; // how much of the pattern survives every resize so far
    for (const auto& size : sizes) {
        w.MoveWindow(10, 10, size.cx, size.cy, FALSE);
        keptX = std::min(keptX, size.cx), keptY = std::min(keptY, size.cy);
        int wrong = 0;
        for (int y = 0; y < size.cy; ++y)
            for (int x = 0; x < size.cx; ++x)
                wrong += WindowPixel(w, x, y) !=
                         (x < keptX && y < keptY ? pattern(x, y) : GetSysColor(COLOR_BTNFACE));
        EXPECT_EQ(wrong, 0) << size.cx << " x " << size.cy;
    }
}

TEST_F(PaintTest, AHandlerThatNeverBeginsPaintingIsNotCalledAgain) {
    cIdlePainter idle;
    ASSERT_TRUE(idle.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 10, 10), &top, 3));
    PumpMessages();
    PumpMessages();
    EXPECT_EQ(idle.Count(WM_PAINT), 1);
}

// A window's image gets its buffer when something but the face colour is drawn into it, or it is read:
// windows never shown, or that only erase to the face, hold none and still show (and copy) the face.
TEST_F(PaintTest, ImagesGetABufferOnlyForWhatIsNotTheFace) {
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    cPainter blank; // 20 x 10 over w, at (5, 5) of w's client area
    blank.colour = blank.eraseColour = face;
    ASSERT_TRUE(blank.Create(nullptr, L"", 0, CRect(5, 5, 25, 15), &w, 2));
    PumpMessages();
    EXPECT_EQ(vaztest::WindowImageBytes(blank), 0u) << "never shown";
    blank.ShowWindow(SW_SHOW);
    PumpMessages();
    EXPECT_EQ(blank.Count(WM_PAINT), 1);
    EXPECT_EQ(vaztest::WindowImageBytes(blank), 0u) << "erased and painted in the face colour only";
    const QImage shown = vaztest::WidgetOf(top)->grab().toImage();
    EXPECT_EQ(shown.pixelColor(10 + 5, 10 + 5), QColor(240, 240, 240)) << "the face, not w's red under it";
    EXPECT_EQ(shown.pixelColor(10 + 24, 10 + 14), QColor(240, 240, 240));
    EXPECT_EQ(shown.pixelColor(10 + 25, 10 + 5), QColor(255, 0, 0));
    EXPECT_EQ(vaztest::WindowImageBytes(blank), 0u) << "showing it needs no buffer";

    // A resize keeps it without one; the first other colour makes it, the face around what was drawn.
    blank.MoveWindow(5, 5, 30, 12, TRUE);
    blank.colour = kGreen;
    blank.paintOnly = CRect(2, 2, 4, 4);
    blank.Invalidate(TRUE);
    PumpMessages();
    EXPECT_GT(vaztest::WindowImageBytes(blank), 0u);
    EXPECT_EQ(WindowPixel(blank, 2, 2), kGreen);
    EXPECT_EQ(WindowPixel(blank, 1, 2), face);
    EXPECT_EQ(WindowPixel(blank, 29, 11), face);
}

// The erase of a parent that holds no buffer reaches a child that has one as the face colour.
TEST_F(PaintTest, AParentWithoutABufferErasesItsChildrenToTheFace) {
    cPainter parent, child;
    parent.colour = parent.eraseColour = GetSysColor(COLOR_BTNFACE);
    ASSERT_TRUE(parent.Create(nullptr, L"", WS_VISIBLE, CRect(100, 10, 160, 50), &top, 2));
    child.colour = kGreen;
    child.eraseHandled = false;
    ASSERT_TRUE(child.Create(nullptr, L"", WS_VISIBLE, CRect(10, 10, 30, 30), &parent, 3));
    PumpMessages();
    ASSERT_EQ(WindowPixel(child, 0, 0), kGreen);
    child.paintOnly = CRect(5, 5, 15, 15);
    parent.Invalidate(TRUE);
    PumpMessages();
    EXPECT_EQ(vaztest::WindowImageBytes(parent), 0u);
    EXPECT_EQ(WindowPixel(child, 0, 0), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(WindowPixel(child, 5, 5), kGreen);
}

// A DC taken before the window's image has a buffer keeps drawing into the image it was given, at that
// image's size, when the window is resized meanwhile.
TEST_F(PaintTest, ADCHeldAcrossAResizeDrawsInsideItsOwnImage) {
    cPainter blank;
    blank.colour = blank.eraseColour = GetSysColor(COLOR_BTNFACE);
    ASSERT_TRUE(blank.Create(nullptr, L"", WS_VISIBLE, CRect(100, 10, 160, 50), &top, 2));
    PumpMessages();
    for (const CSize size : {CSize(10, 5), CSize(90, 70)}) {
        ASSERT_EQ(vaztest::WindowImageBytes(blank), 0u);
        CDC* dc = blank.GetDC();
        blank.MoveWindow(100, 10, size.cx, size.cy, FALSE);
        dc->FillSolidRect(0, 0, 200, 200, kGreen); // the old image, 60 x 40
        blank.ReleaseDC(dc);
        EXPECT_EQ(vaztest::WindowImageBytes(blank), 0u) << "the window's new image is untouched";
        blank.MoveWindow(100, 10, 60, 40, FALSE);
    }
    EXPECT_EQ(WindowPixel(blank, 0, 0), GetSysColor(COLOR_BTNFACE));
}
