/*
 * Drives a viewer window with sent messages and synthetic Qt input, and checks both what the
 * attached object receives and which pixels end up in the window. The object logs its calls, so a
 * test compares whole calls with their arguments, and it paints known colours that can be read
 * back from the window. A test starts by opening a viewer on the shared top-level window, then
 * acts on it and compares. Sent messages arrive before SendMessage returns, while repaints wait in
 * the queue, so the queue has to be pumped before a pixel or the render count is read.
 */
#include "objectviewer.h"
#include "visibleobject.h"

#include "harness.h"

#include <QWidget>
#include <QWindow>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using vaztest::PumpMessages;
using vaztest::WindowPixel;

namespace {

// The three colours differ from each other, so a pixel read back tells who wrote it last: the
// object's fill, the object's corner marks or the test's own pre-fill of the window.
constexpr COLORREF kBackground = RGB(0, 0, 160);
constexpr COLORREF kMark = RGB(255, 255, 0);
constexpr COLORREF kSentinel = RGB(255, 0, 255);

// One shape for every logged call, so that complete calls compare with ==. Handlers with fewer
// than four arguments leave the rest at 0; a wheel call uses all four: flags, delta, x, y.
struct S_Call {
    std::string what;
    int a, b, c, d;
    bool operator==(const S_Call&) const = default;
};
// Lets gtest print a call readably when a comparison fails.
std::ostream& operator<<(std::ostream& os, const S_Call& c) {
    return os << c.what << "(" << c.a << ", " << c.b << ", " << c.c << ", " << c.d << ")";
}

// Fills its area with a background, marks the first and last pixel of it through the memory DC, and
// records the calls it gets. The input handlers return a value the viewer must ignore.
class cRecordingObject : public cVisibleObject {
public:
    explicit cRecordingObject(COLORREF background = kBackground) { m_Background = background; }

    std::vector<S_Call> calls;
    // Counts the paints that got as far as the base layer; a paint that is skipped earlier leaves
    // it unchanged.
    int renders = 0;

    Bitmap* RenderBase(CDC* dc, int w, int h) override {
        ++renders;
        return cVisibleObject::RenderBase(dc, w, h);
    }
    // Coordinates here are relative to the area, not to the window. A 92 x 92 area is marked at
    // (0, 0) and (91, 91), which a border of 4 puts at window pixels (4, 4) and (95, 95).
    bool Draw(CDC* mem) override {
        mem->SetPixel(0, 0, kMark);
        mem->SetPixel(m_Area.right - m_Area.left - 1, m_Area.bottom - m_Area.top - 1, kMark);
        return true;
    }
    void OnSize(UINT type, int cx, int cy) override { calls.push_back({"Size", int(type), cx, cy, 0}); }
    // Logs under the same name as OnMouseMove. The arguments tell them apart: a window move has x,
    // y first, a mouse move has the flags first.
    void OnMove(int x, int y) override { calls.push_back({"Move", x, y, 0, 0}); }
    int OnLButtonDown(UINT f, int x, int y) override { return Note("LDown", f, x, y); }
    int OnLButtonUp(UINT f, int x, int y) override { return Note("LUp", f, x, y); }
    int OnLButtonDblClk(UINT f, int x, int y) override { return Note("LDbl", f, x, y); }
    int OnRButtonDown(UINT f, int x, int y) override { return Note("RDown", f, x, y); }
    int OnRButtonUp(UINT f, int x, int y) override { return Note("RUp", f, x, y); }
    int OnMouseMove(UINT f, int x, int y) override { return Note("Move", f, x, y); }
    int OnMouseLeave() override { return Note("Leave", 0, 0, 0); }
    int OnMouseWheel(UINT f, short delta, int x, int y) override {
        calls.push_back({"Wheel", int(f), delta, x, y});
        return 0;
    }
    int OnKeyDown(UINT key, UINT repeat, UINT flags) override { return Note("Key", key, repeat, flags); }

    CRect Area() {
        RECT r;
        return CRect(*GetArea(&r));
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const S_Call& c : calls) out.push_back(c.what);
        return out;
    }
    // Removes window moves and mouse moves alike, since both are logged as "Move".
    void DropMoves() {
        std::erase_if(calls, [](const S_Call& c) { return c.what == "Move"; });
    }
    void Clear() { calls.clear(); }

private:
    int Note(const char* what, UINT a, int b, int c) {
        calls.push_back({what, int(a), b, c, 0});
        return -1;
    }
};

// A 100 x 100 viewer at (10, 20) in the shown top-level window `top` (at screen (100, 50)).
class ViewerTest : public WindowTest {
protected:
    // The border is set before Create, so the first area the object gets is already the inner one.
    // Pumping at the end completes the first paint, so tests start with one render done. A failed
    // ASSERT leaves only this helper, not the calling test.
    void Open(cObjectViewer& v, cVisibleObject* obj, bool frame = true) {
        v.SetBorder(frame);
        ASSERT_TRUE(v.Create(L"ignored", WS_VISIBLE, CRect(10, 20, 110, 120), &top, 1001, obj));
        PumpMessages();
    }
    // Declared before the viewer and therefore destroyed after it, so the viewer goes away while
    // its object still exists.
    cRecordingObject obj;
    cObjectViewer viewer;
};

// The border of 4 is taken off each side: 10 + 4 = 14 and 110 - 4 = 106 across, 20 + 4 = 24 and
// 120 - 4 = 116 down.
TEST_F(ViewerTest, AreaIsTheInnerRectangleAndEachPaintIsOneTransferAtTheBorder) {
    Open(viewer, &obj);
    EXPECT_EQ(viewer.GetBorder(), 4);
    EXPECT_EQ(obj.Area(), CRect(14, 24, 106, 116)) << "parent's client coordinates, 92 x 92";
    EXPECT_EQ(obj.GetViewer(), &viewer);
    EXPECT_EQ(obj.GetOutput().GetWidth(), 92);
    EXPECT_EQ(obj.renders, 1);

    EXPECT_EQ(WindowPixel(viewer, 4, 4), kMark);
    EXPECT_EQ(WindowPixel(viewer, 95, 95), kMark);
    EXPECT_EQ(WindowPixel(viewer, 5, 4), kBackground);
    EXPECT_EQ(WindowPixel(viewer, 94, 95), kBackground);

    obj.Redraw();
    obj.Redraw();
    PumpMessages();
    EXPECT_EQ(obj.renders, 2) << "redraws are coalesced into one paint";
}

// From the outside in, rings 0 and 1 stay untouched, ring 2 is shadow and highlight, ring 3 is
// dark and light, and the object starts at 4. The top-right and bottom-left corners of both drawn
// rings belong to the bottom and right colours, as (97, 2) and (3, 96) show.
TEST_F(ViewerTest, FrameIsSunkenAndLeavesTheObjectAndTheOuterRingsAlone) {
    Open(viewer, &obj);
    CDC* dc = viewer.GetDC();
    // Written straight to the window, over frame and object. After the repaint, whatever still has
    // this colour was not touched by the viewer; invalidating without erase keeps the pre-fill
    // intact until then.
    dc->FillSolidRect(0, 0, 100, 100, kSentinel);
    viewer.ReleaseDC(dc);
    viewer.InvalidateRect(nullptr, FALSE);
    PumpMessages();

    const COLORREF dark = GetSysColor(COLOR_3DDKSHADOW), light = GetSysColor(COLOR_3DLIGHT),
                   shadow = GetSysColor(COLOR_BTNSHADOW), high = GetSysColor(COLOR_BTNHIGHLIGHT);
    struct Case {
        int x, y;
        COLORREF expected;
    };
    const Case cases[] = {
        {3, 50, dark},        {50, 3, dark},   {3, 3, dark},    {96, 50, light}, {50, 96, light},
        {96, 3, light},       {3, 96, light},  {96, 96, light}, {2, 50, shadow}, {50, 2, shadow},
        {2, 2, shadow},       {96, 2, shadow}, {2, 96, shadow}, {97, 50, high},  {50, 97, high},
        {97, 2, high},        {2, 97, high},   {97, 97, high},  {4, 4, kMark},   {95, 95, kMark},
        {95, 4, kBackground},
    };
    for (const Case& c : cases) EXPECT_EQ(WindowPixel(viewer, c.x, c.y), c.expected) << c.x << "," << c.y;

    for (int i = 0; i < 100; ++i)
        for (int ring : {0, 1, 98, 99}) {
            EXPECT_EQ(WindowPixel(viewer, ring, i), kSentinel) << ring << "," << i;
            EXPECT_EQ(WindowPixel(viewer, i, ring), kSentinel) << i << "," << ring;
        }
    for (int y = 4; y < 96; ++y)
        for (int x = 4; x < 96; ++x) {
            COLORREF p = WindowPixel(viewer, x, y);
            ASSERT_TRUE(p == kBackground || p == kMark) << "frame over the object at " << x << "," << y;
        }
}

// The border is switched on first so that Open switches it off again, which shows that the border
// width and the frame flag are separate state.
TEST_F(ViewerTest, WithoutBorderTheObjectTakesTheWholeClientArea) {
    viewer.SetBorder(true);
    Open(viewer, &obj, false);
    EXPECT_EQ(viewer.GetBorder(), 0);
    EXPECT_TRUE(viewer.Has3DFrame()) << "switching the border off leaves the frame flag";
    EXPECT_EQ(obj.Area(), CRect(10, 20, 110, 120));
    EXPECT_EQ(WindowPixel(viewer, 0, 0), kMark);
    EXPECT_EQ(WindowPixel(viewer, 99, 99), kMark);
    EXPECT_EQ(WindowPixel(viewer, 50, 0), kBackground);
    EXPECT_EQ(WindowPixel(viewer, 0, 99), kBackground);

    // With no border nothing is subtracted, so (7, 9) arrives as it is; a border of 4 would make
    // it (3, 5).
    viewer.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(7, 9));
    EXPECT_EQ(obj.calls.back(), (S_Call{"LDown", MK_LBUTTON, 7, 9, 0}));
}

TEST_F(ViewerTest, AttachingAnotherObjectOrDestroyingTheWindowDetaches) {
    Open(viewer, &obj);
    cRecordingObject second(RGB(0, 128, 0));
    // Replacing the object must clear both the old object's viewer and its area, and hand the same
    // inner rectangle to the new one. The second object's green background proves that the window
    // was repainted from it.
    viewer.SetObject(&second);
    EXPECT_EQ(obj.GetViewer(), nullptr);
    EXPECT_FALSE(obj.HasArea());
    EXPECT_EQ(second.Area(), CRect(14, 24, 106, 116));
    PumpMessages();
    EXPECT_EQ(WindowPixel(viewer, 50, 50), RGB(0, 128, 0));

    // A detached object neither paints nor redraws.
    const int renders = obj.renders;
    obj.Paint(nullptr);
    obj.Redraw();
    CDC mem;
    mem.CreateCompatibleDC(nullptr);
    obj.Paint(&mem);
    EXPECT_EQ(obj.renders, renders);

    viewer.DestroyWindow();
    EXPECT_EQ(second.GetViewer(), nullptr);
    EXPECT_FALSE(second.HasArea());
    EXPECT_EQ(viewer.GetObject(), nullptr);

    // Declared outside the block, so the object outlives its viewer and can be asked whether the
    // viewer's destructor detached it.
    cRecordingObject third;
    {
        cObjectViewer scoped;
        Open(scoped, &third);
        EXPECT_TRUE(third.HasArea());
    }
    EXPECT_EQ(third.GetViewer(), nullptr);
    EXPECT_FALSE(third.HasArea());

    // An object that goes first is forgotten by its viewer, which then paints and routes input to nobody.
    cObjectViewer survivor;
    {
        cRecordingObject shortLived;
        Open(survivor, &shortLived);
    }
    // The opposite order of destruction: the object's end must reset the viewer's pointer. The
    // message and repaint after it have no expectation of their own; they only have to complete.
    EXPECT_EQ(survivor.GetObject(), nullptr);
    survivor.SendMessage(WM_LBUTTONDOWN, 0, MAKELPARAM(5, 5));
    survivor.Invalidate(FALSE);
    PumpMessages();
}

TEST_F(ViewerTest, MoveWindowGivesTheObjectTheNewInnerRectangle) {
    Open(viewer, &obj);
    obj.Clear();
    // The area shrinks by the border, 30 + 60 - 4 = 86 and 40 + 50 - 4 = 86, but Move and Size
    // report the outer window: its position in the parent and its full 60 x 50.
    viewer.MoveWindow(30, 40, 60, 50, TRUE);
    EXPECT_EQ(obj.Area(), CRect(34, 44, 86, 86));
    EXPECT_EQ(obj.calls, (std::vector<S_Call>{{"Move", 30, 40, 0, 0}, {"Size", SIZE_RESTORED, 60, 50, 0}}));
    PumpMessages();
    EXPECT_EQ(WindowPixel(viewer, 4, 4), kMark);
    EXPECT_EQ(WindowPixel(viewer, 55, 45), kMark);

    // This overload takes edges, not a width and height; at origin (0, 0) the two agree, giving 40
    // x 30 less 4 on each side.
    const RECT r{0, 0, 40, 30};
    viewer.MoveWindow(&r, TRUE);
    EXPECT_EQ(obj.Area(), CRect(4, 4, 36, 26));

    // A window smaller than its frame leaves a negative area: nothing is painted, nothing breaks.
    const int renders = obj.renders;
    // Height 0 puts the bottom at 0 - 4 = -4, above the top at 4, while the width stays positive:
    // 4 + 4 = 8 to 4 + 69 - 4 = 69.
    viewer.MoveWindow(4, 0, 69, 0, TRUE);
    EXPECT_EQ(obj.Area(), CRect(8, 4, 69, -4));
    PumpMessages();
    EXPECT_EQ(obj.renders, renders);
}

TEST_F(ViewerTest, MessagesReachTheObjectRelativeToItsArea) {
    Open(viewer, &obj);
    struct Case {
        UINT msg;
        WPARAM wp;
        LPARAM lp;
        S_Call expected;
    };
    // Positions lose the border of 4 on both axes and are not clipped: (2, 50) on the frame
    // becomes (-2, 46), and (96, 96) becomes (92, 92), one past the last pixel. The wheel position
    // is shifted by the same 4, and its delta must be read back as signed. A key's lParam is split
    // into repeat count and flags, without any shift.
    const Case cases[] = {
        {WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4), {"LDown", MK_LBUTTON, 0, 0, 0}},
        {WM_LBUTTONDOWN, 0, MAKELPARAM(2, 50), {"LDown", 0, -2, 46, 0}},
        {WM_LBUTTONUP, 0, MAKELPARAM(99, 0), {"LUp", 0, 95, -4, 0}},
        {WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 20), {"LDbl", MK_LBUTTON, 6, 16, 0}},
        {WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(50, 60), {"RDown", MK_RBUTTON, 46, 56, 0}},
        {WM_RBUTTONUP, 0, MAKELPARAM(50, 60), {"RUp", 0, 46, 56, 0}},
        {WM_MOUSEMOVE, MK_SHIFT, MAKELPARAM(96, 96), {"Move", MK_SHIFT, 92, 92, 0}},
        {WM_MOUSEWHEEL,
         MAKEWPARAM(MK_CONTROL, WORD(-120)),
         MAKELPARAM(300, 400),
         {"Wheel", MK_CONTROL, -120, 296, 396}},
        {WM_KEYDOWN, VK_LEFT, MAKELPARAM(3, 0x14B), {"Key", VK_LEFT, 3, 0x14B, 0}},
        {WM_MOUSELEAVE, 0, 0, {"Leave", 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        obj.Clear();
        viewer.SendMessage(c.msg, c.wp, c.lp);
        ASSERT_EQ(obj.calls.size(), 1u) << std::hex << c.msg;
        EXPECT_EQ(obj.calls[0], c.expected);
    }
    // The object's wheel handler returns 0, yet the message answers TRUE: the result is the
    // viewer's own.
    EXPECT_EQ(viewer.SendMessage(WM_MOUSEWHEEL, 0, 0), TRUE);
    EXPECT_EQ(viewer.SendMessage(WM_GETDLGCODE), LRESULT(0x85));
    EXPECT_EQ(viewer.SendMessage(WM_ERASEBKGND), TRUE);

    // DELETE is handed to the object on its way through PreTranslateMessage, and not consumed.
    obj.Clear();
    // The object sees DELETE with repeat and flags 0, although the message carries 1 in its
    // lParam. The arrow key passed the same way adds no entry, so it is not handed over here.
    MSG del{viewer.GetSafeHwnd(), WM_KEYDOWN, VK_DELETE, 1, 0, {0, 0}};
    EXPECT_FALSE(viewer.PreTranslateMessage(&del));
    MSG left{viewer.GetSafeHwnd(), WM_KEYDOWN, VK_LEFT, 1, 0, {0, 0}};
    viewer.PreTranslateMessage(&left);
    EXPECT_EQ(obj.calls, (std::vector<S_Call>{{"Key", VK_DELETE, 0, 0, 0}}));

    // Without an object the same messages go nowhere.
    viewer.SetObject(nullptr);
    obj.Clear();
    for (const Case& c : cases) viewer.SendMessage(c.msg, c.wp, c.lp);
    viewer.PreTranslateMessage(&del);
    PumpMessages();
    EXPECT_TRUE(obj.calls.empty());
}

// Real Qt input through the window layer.
TEST_F(ViewerTest, HoverMovesRequestOneLeavePerStay) {
    Open(viewer, &obj);
    // The first move of a stay starts tracking, further moves do not add another request, and the
    // leave ends it. The log is not cleared after Open, so the expected list also shows that
    // creating the viewer logs no call.
    vaztest::MouseMove(viewer, {50, 50});
    EXPECT_TRUE(viewer.IsTracking());
    vaztest::MouseMove(viewer, {60, 50});
    vaztest::MouseMove(viewer, {-5, 50}); // onto the parent
    PumpMessages();
    EXPECT_FALSE(viewer.IsTracking());
    vaztest::MouseMove(viewer, {20, 30});
    EXPECT_TRUE(viewer.IsTracking()) << "re-entering asks for a new leave notification";
    vaztest::MouseMove(viewer, {20, 150});
    PumpMessages();
    EXPECT_EQ(obj.Names(), (std::vector<std::string>{"Move", "Move", "Leave", "Move", "Leave"}));
    EXPECT_EQ(obj.calls[0], (S_Call{"Move", 0, 46, 46, 0}));
    EXPECT_EQ(obj.calls[3], (S_Call{"Move", 0, 16, 26, 0}));
}

// Once the pointer is out, the later move and the release do not reach the object. An object that
// keeps drag state must therefore end it on the leave, as no LUp will follow.
TEST_F(ViewerTest, DragOutOfTheViewerEndsWithALeaveAndNoButtonUp) {
    Open(viewer, &obj);
    vaztest::MouseMove(viewer, {50, 50});
    vaztest::MousePress(viewer, {50, 50});
    vaztest::MouseMove(viewer, {70, 50});
    vaztest::MouseMove(viewer, {150, 50}); // out, still over the top-level window
    vaztest::MouseMove(viewer, {160, 60});
    vaztest::MouseRelease(viewer, {160, 60});
    PumpMessages();
    EXPECT_EQ(obj.Names(), (std::vector<std::string>{"Move", "LDown", "Move", "Leave"}));
    EXPECT_EQ(obj.calls[1], (S_Call{"LDown", MK_LBUTTON, 46, 46, 0}));
    EXPECT_EQ(obj.calls[2], (S_Call{"Move", MK_LBUTTON, 66, 46, 0}));
}

TEST_F(ViewerTest, ClicksDoubleClicksAndWheelFromQt) {
    Open(viewer, &obj);
    vaztest::MouseMove(viewer, {30, 40});
    obj.Clear();
    // A double click as the window system gives it to Qt: press, release, press, release in quick
    // succession, the second press turned into a double-click by Qt itself. Viewer (10, 20) in `top`.
    QWindow* window = vaztest::WidgetOf(top)->window()->windowHandle();
    ASSERT_NE(window, nullptr);
    // The event goes to the top-level window in its own coordinates, hence the viewer's offset is
    // added by hand.
    QTest::mouseDClick(window, Qt::LeftButton, {}, QPoint(10 + 30, 20 + 40));
    vaztest::MousePress(viewer, {30, 40}, vaztest::E_Button::Right);
    vaztest::MouseRelease(viewer, {30, 40}, vaztest::E_Button::Right);
    vaztest::MouseWheel(viewer, {30, 40}, 120);
    PumpMessages();
    // Drops pointer moves mixed in with the clicks, so that the indices below count only buttons
    // and the wheel.
    obj.DropMoves();
    EXPECT_EQ(obj.Names(),
              (std::vector<std::string>{"LDown", "LUp", "LDbl", "LUp", "RDown", "RUp", "Wheel"}));
    EXPECT_EQ(obj.calls[2], (S_Call{"LDbl", MK_LBUTTON, 26, 36, 0}));
    // The wheel carries screen coordinates: window (100, 50) + viewer (10, 20) + (30, 40), less the border.
    EXPECT_EQ(obj.calls[6], (S_Call{"Wheel", 0, 120, 136, 106}));
}

} // namespace
