// The screen's depth, copies of what windows show (children and their own images included) and the
// clipboard's pictures.
#include "gdi/dibits.h"
#include "harness.h"
#include "ui/clipboard.h"
#include "ui/screen.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cstring>

using vaztest::PumpMessages;

namespace {

constexpr COLORREF kGreen = RGB(0, 160, 0);
constexpr COLORREF kRed = RGB(200, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

// Draws straight into the client area through a DC and not from a paint handler. Every GetDC is
// paired with a ReleaseDC.
void Fill(CWnd& wnd, COLORREF colour) {
    CDC* dc = wnd.GetDC();
    CRect r;
    wnd.GetClientRect(&r);
    dc->FillSolidRect(&r, colour);
    wnd.ReleaseDC(dc);
}

void Dot(CWnd& wnd, int x, int y, COLORREF colour) {
    CDC* dc = wnd.GetDC();
    dc->SetPixel(x, y, colour);
    wnd.ReleaseDC(dc);
}

// A memory DC with a w x h compatible bitmap, zeroed (black).
struct S_Target {
    // The bitmap has to be selected before anything is drawn or read, since the DC draws into
    // whatever bitmap it holds. The previous one is kept for the destructor.
    S_Target(int w, int h) {
        dc.CreateCompatibleDC(nullptr);
        bitmap.CreateCompatibleBitmap(&dc, w, h);
        old = dc.SelectObject(&bitmap);
    }
    // Members are destroyed in reverse order, the bitmap before the DC, so it is taken out of the
    // DC first.
    ~S_Target() { dc.SelectObject(old); }
    COLORREF At(int x, int y) { return dc.GetPixel(x, y); }
    CDC dc;
    CBitmap bitmap;
    CBitmap* old = nullptr;
};

// The top window in green with a red child at (10, 10)-(60, 40) whose top-left pixel is blue.
class ShownPixelsTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(child.Create(nullptr, L"", WS_VISIBLE, CRect(10, 10, 60, 40), &top, 1));
        // Handles what creating the child has queued before anything is drawn, so a pending paint
        // can't cover the colours afterwards.
        PumpMessages();
        Fill(top, kGreen);
        Fill(child, kRed);
        // Comes after the fill, which would otherwise wipe it out.
        Dot(child, 0, 0, kBlue);
    }
    cRecordingWnd child;
};

} // namespace

TEST(Screen, TrueColourScreensGiveThirtyTwoBitCopies) {
    // Depths between the usual sizes go up to the next one: 24 to 32, 15 to 16 and 4 to 8.
    for (auto [depth, bpp] : {std::pair{32, 32}, {24, 32}, {16, 16}, {15, 16}, {8, 8}, {4, 8}})
        EXPECT_EQ(ScreenBitsPerPixelForDepth(depth), bpp) << depth;
    EXPECT_EQ(GetScreenDeviceCaps(BITSPIXEL),
              ScreenBitsPerPixelForDepth(QGuiApplication::primaryScreen()->depth()));
    EXPECT_EQ(GetScreenDeviceCaps(PLANES), 1);
    EXPECT_EQ(GetScreenDeviceCaps(RASTERCAPS) & RC_PALETTE, 0);
}

TEST_F(ShownPixelsTest, ACopyShowsTheWindowWithItsChildrenOverIt) {
    S_Target target(60, 40);
    // The copy starts at (5, 5) in the top window, so target (x, y) shows window (x + 5, y + 5).
    // The child's corner (10, 10) lands on (5, 5) and its last pixel (59, 39) on (54, 34). At (55,
    // 35) the window shows again, as a rectangle's right and bottom edges are exclusive.
    ASSERT_TRUE(CopyShownPixels(&target.dc, 0, 0, 60, 40, top.m_hWnd, 5, 5, FALSE));
    EXPECT_EQ(target.At(0, 0), kGreen);
    EXPECT_EQ(target.At(4, 4), kGreen);
    EXPECT_EQ(target.At(5, 5), kBlue) << "the child's own image";
    EXPECT_EQ(target.At(6, 5), kRed);
    EXPECT_EQ(target.At(54, 34), kRed);
    EXPECT_EQ(target.At(55, 35), kGreen);

    // From the child's own coordinates, placed at an offset in the target.
    S_Target small(10, 10);
    // Four by four pixels placed at (2, 3) fill columns 2 to 5 and rows 3 to 6. The checks at (1,
    // 2) and (6, 7) sit just outside two opposite corners.
    ASSERT_TRUE(CopyShownPixels(&small.dc, 2, 3, 4, 4, child.m_hWnd, 0, 0, FALSE));
    EXPECT_EQ(small.At(1, 2), RGB(0, 0, 0)) << "outside the copy: untouched";
    EXPECT_EQ(small.At(2, 3), kBlue);
    EXPECT_EQ(small.At(5, 6), kRed);
    EXPECT_EQ(small.At(6, 7), RGB(0, 0, 0));

    // Past the child's edge the copy shows what lies around it.
    S_Target around(10, 10);
    // Starting at (-5, -5) in the child is the same as (5, 5) in its parent, so the child's blue
    // corner appears at (5, 5).
    ASSERT_TRUE(CopyShownPixels(&around.dc, 0, 0, 10, 10, child.m_hWnd, -5, -5, FALSE));
    EXPECT_EQ(around.At(4, 4), kGreen);
    EXPECT_EQ(around.At(5, 5), kBlue);
}

// A window that never drew anything but the face holds no buffer; a copy shows the face there, and reads
// the pixels of the windows around it from theirs.
TEST_F(ShownPixelsTest, ACopyOverAWindowWithoutABufferShowsTheFace) {
    cRecordingWnd blank;
    ASSERT_TRUE(blank.Create(nullptr, L"", WS_VISIBLE, CRect(70, 10, 90, 30), &top, 2));
    PumpMessages();
    ASSERT_EQ(vaztest::WindowImageBytes(blank), 0u);
    S_Target target(40, 10);
    // Target column 0 is window column 55. The red child ends at column 59 (target 4), the green
    // gap runs from 60 to 69 (5 to 14), the blank window from 70 to 89 (15 to 34), and green
    // returns at 90 (35).
    ASSERT_TRUE(CopyShownPixels(&target.dc, 0, 0, 40, 10, top.m_hWnd, 55, 15, FALSE));
    EXPECT_EQ(target.At(4, 0), kRed);
    EXPECT_EQ(target.At(5, 0), kGreen);
    EXPECT_EQ(target.At(15, 0), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(target.At(34, 9), GetSysColor(COLOR_BTNFACE));
    EXPECT_EQ(target.At(35, 9), kGreen);
    // Copying must not give the blank window a buffer as a side effect.
    EXPECT_EQ(vaztest::WindowImageBytes(blank), 0u);
}

TEST_F(ShownPixelsTest, WithoutAReadableScreenOnlyTheClientAreaIsCopied) {
    if (CanReadScreen()) GTEST_SKIP() << "this screen can be read";
    CRect frame, window;
    ASSERT_TRUE(GetWindowFrameRect(top.m_hWnd, &frame));
    top.GetWindowRect(&window);
    EXPECT_EQ(frame, window) << "no frame offscreen";
    ASSERT_TRUE(GetWindowFrameRect(child.m_hWnd, &frame));
    child.GetWindowRect(&window);
    EXPECT_EQ(frame, window) << "children have no frame";

    S_Target target(20, 20);
    // The result is FALSE because part of the requested area couldn't be copied, yet the part
    // inside the client area still arrives: client (0, 0) at (4, 4) and the child's blue corner at
    // (14, 14).
    EXPECT_FALSE(CopyShownPixels(&target.dc, 0, 0, 20, 20, top.m_hWnd, -4, -4, FALSE));
    EXPECT_EQ(target.At(3, 3), RGB(0, 0, 0)) << "outside the client area: left as it was";
    EXPECT_EQ(target.At(4, 4), kGreen);
    EXPECT_EQ(target.At(14, 14), kBlue);

    // The whole window from its frame's corner is its client area here.
    S_Target whole(300, 200);
    EXPECT_TRUE(CopyShownPixels(&whole.dc, 0, 0, 300, 200, top.m_hWnd, 0, 0, TRUE));
    EXPECT_EQ(whole.At(10, 10), kBlue);
    EXPECT_EQ(whole.At(299, 199), kGreen);
    EXPECT_FALSE(CopyShownPixels(&whole.dc, 0, 0, 10, 10, nullptr, 0, 0, FALSE));
}

TEST_F(ShownPixelsTest, PlacementSaysWhetherTheWindowIsMaximised) {
    WINDOWPLACEMENT placement{};
    ASSERT_TRUE(GetWindowPlacement(top.m_hWnd, &placement));
    EXPECT_EQ(placement.showCmd, UINT(SW_SHOWNORMAL));
    vaztest::WidgetOf(top)->showMaximized();
    PumpMessages();
    ASSERT_TRUE(GetWindowPlacement(top.m_hWnd, &placement));
    EXPECT_EQ(placement.showCmd, UINT(SW_SHOWMAXIMIZED));
    // While maximised, the placement still reports the rectangle to return to, 300 by 200 at (100,
    // 50).
    EXPECT_EQ(CRect(placement.rcNormalPosition), CRect(100, 50, 400, 250));
    // Maximising the parent leaves the child's own state normal.
    ASSERT_TRUE(GetWindowPlacement(child.m_hWnd, &placement));
    EXPECT_EQ(placement.showCmd, UINT(SW_SHOWNORMAL));
    EXPECT_FALSE(GetWindowPlacement(nullptr, &placement));
}

TEST(Clipboard, ABitmapGoesToTheClipboardWhichTakesIt) {
    // Width and height differ and two opposite corners have their own colours, so a flipped or
    // transposed picture would show.
    S_Target picture(7, 3);
    picture.dc.FillSolidRect(CRect(0, 0, 7, 3), kGreen);
    picture.dc.SetPixel(0, 0, kBlue); // top-left
    picture.dc.SetPixel(6, 2, kRed);  // bottom-right
    // Kept separately, because the CBitmap gives up its handle once the clipboard takes it.
    const HBITMAP handle = picture.bitmap;

    EXPECT_EQ(SetClipboardData(CF_BITMAP, handle), nullptr) << "not open";
    ASSERT_TRUE(OpenClipboard(nullptr));
    EXPECT_FALSE(OpenClipboard(nullptr)) << "one opener at a time";
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));
    // A refused call leaves ownership alone: the same handle is still good for the CF_BITMAP call
    // that follows.
    EXPECT_EQ(SetClipboardData(CF_DIB, handle), nullptr) << "only bitmaps are set";
    EXPECT_EQ(SetClipboardData(CF_BITMAP, handle), handle);
    // With the handle gone from the CBitmap, its destructor has nothing to delete, so the picture
    // isn't freed twice.
    EXPECT_EQ(picture.bitmap.m_hObject, nullptr) << "the clipboard owns the bitmap now";
    EXPECT_TRUE(CloseClipboard());
    EXPECT_FALSE(CloseClipboard());
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr) << "closed";

    // Asking which formats exist works while the clipboard is closed; reading the data, as the
    // check above shows, does not.
    EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
    ASSERT_TRUE(OpenClipboard(nullptr));
    // The picture was set as CF_BITMAP and is read back as CF_DIB, a header followed by the
    // pixels. The test only reads this memory and never frees it.
    const auto* dib = static_cast<const BYTE*>(GetClipboardData(CF_DIB));
    ASSERT_NE(dib, nullptr);
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib, sizeof(h));
    EXPECT_EQ(h.biWidth, 7);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biBitCount, 32);
    auto pixel = [&](int x, int row) { // row 0 is the bottom line
        // Skips the 40-byte header. A row is 7 * 4 = 28 bytes, already a multiple of four, so
        // there is no padding. Bytes are stored blue, green, red, hence the reversed order in RGB.
        const BYTE* p = dib + 40 + 4 * (row * 7 + x);
        return RGB(p[2], p[1], p[0]);
    };
    // Rows run from the bottom up, so the blue top-left dot is in row 2, at byte 40 + 4 * 14 = 96,
    // and the red bottom-right one in row 0, at byte 64.
    EXPECT_EQ(pixel(0, 2), kBlue);
    EXPECT_EQ(pixel(6, 0), kRed);
    EXPECT_EQ(pixel(3, 1), kGreen);
    // After this, dib must not be used any more; the format is gone even though the clipboard is
    // still open.
    EXPECT_TRUE(EmptyClipboard());
    EXPECT_EQ(GetClipboardData(CF_DIB), nullptr);
    EXPECT_TRUE(CloseClipboard());
}
