// Copy and Copy To Bitmap in the main window on a real snapshot: the areas from the real geometry (toolbar
// shown, hidden, docked at the left, window maximised), the clipboard's and the file's pixels equal to what
// the viewers show, the file at the dialog's full path, and a file that cannot be written reported.
#include "../platform/filedlg_driver.h"
#include "CopyArea.h"
#include "DibWrite.h"
#include "MainFrm.h"
#include "ScreenGrab.h"
#include "ZidoredDoc.h"
#include "ZidoredView.h"
#include "app/cstring.h"
#include "resource.h"
#include "ui/clipboard.h"
#include "ui/screen.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <QWidget>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <vector>

// Googletest prints a failed CRect comparison through this operator. It stands in the global
// namespace, next to CRect itself, so that argument-dependent lookup finds it from inside the
// library; in the unnamed namespace below it would be missed and the failure would show raw bytes.
static std::ostream& operator<<(std::ostream& os, const CRect& r) {
    return os << "(" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")";
}

namespace fs = std::filesystem;
using namespace vaztest;

namespace {

std::wstring SamplePath(const char* name) {
    return (fs::path(VAZ_SOURCE_DIR) / "samples" / name).wstring();
}

// A picture: width, height and top-down pixels as COLORREF.
struct S_Picture {
    // Zero by default, so a picture that could not be fetched is 0 x 0 and fails the size
    // comparisons in the tests.
    int width = 0, height = 0;
    // Row by row from the top, width * height entries; At() relies on this order and checks no
    // bounds.
    std::vector<COLORREF> pixels;
    COLORREF At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

// A packed 32- or 24-bit bottom-up bitmap as a picture.
S_Picture FromDib(const BYTE* dib) {
    // Copied out rather than read through a cast pointer, because the header may be unaligned:
    // callers pass file data + 14.
    BITMAPINFOHEADER h;
    std::memcpy(&h, dib, sizeof(h));
    S_Picture p{h.biWidth, h.biHeight, {}};
    // Rows are padded to whole 4-byte units. At 24 bits a width of 3 gives (72 + 31) / 32 * 4 = 12
    // bytes for 9 bytes of pixels; at 32 bits the stride is simply width * 4.
    const int bytes = h.biBitCount / 8, stride = (h.biWidth * h.biBitCount + 31) / 32 * 4;
    // The pixels follow the header and the colour table, which takes 4 bytes an entry.
    const BYTE* bits = dib + h.biSize + 4 * DibNumColors(h);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // The first stored row is the lowest one, so y = 0 reads row height - 1. This needs a
            // positive biHeight.
            const BYTE* q = bits + static_cast<std::ptrdiff_t>(p.height - 1 - y) * stride + x * bytes;
            // A bitmap stores blue, green, red; RGB() wants red first.
            p.pixels.push_back(RGB(q[2], q[1], q[0]));
        }
    return p;
}

// Each test gets a real main frame with a view on hotspot.dez and an empty temporary folder.
// Commands are sent to the frame, while the dialogs they open are answered by scripts registered
// beforehand.
class ViewCopyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An array and not a pointer to a literal, since mkdtemp writes the final name into it.
        char pattern[] = "/tmp/vaz_copy_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_Dir = pattern;
        // The document is a member of the fixture. With auto-delete on, closing its last view
        // would call delete on an object that did not come from new.
        m_Doc.m_bAutoDelete = FALSE;
        CCreateContext context;
        context.m_pNewViewClass = []() -> CView* { return new CZidoredView; };
        context.m_pCurrentDoc = &m_Doc;
        m_pFrame = static_cast<CMainFrame*>(CMainFrame::CreateObject());
        ASSERT_TRUE(m_pFrame->LoadFrame(149, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context));
        m_pFrame->MoveWindow(0, 0, 1100, 800);
        m_pFrame->InitialUpdateFrame(&m_Doc, TRUE);
        ASSERT_TRUE(m_Doc.OnOpenDocument(SamplePath("hotspot.dez").c_str()));
        // The view was initialised before the document had its data, so it has to be told about
        // the snapshot now.
        m_Doc.UpdateAllViews(nullptr, 0, nullptr);
        m_pView = static_cast<CZidoredView*>(m_pFrame->GetActiveView());
        ASSERT_NE(m_pView, nullptr);
        Settle();
    }
    void TearDown() override {
        // Comes first, because a script left unused may hold references to locals of the test
        // body, which are gone by now.
        ClearScript();
        // The frame and its view go before the members are destroyed, so m_Doc outlives the view
        // that refers to it.
        if (m_pFrame->GetSafeHwnd()) m_pFrame->DestroyWindow();
        PumpMessages();
        fs::remove_all(m_Dir);
    }
    // Lets the view lay out and the viewers paint: three ticks of the view's timer (which repaints what the
    // document changed), counted rather than timed, since a loaded machine may hold them back.
    void Settle() {
        PumpMessages();
        // Static, so that the filter lambda can use them without a capture. They keep their values
        // between calls, hence the assignments below before each wait.
        static HWND view;
        static int ticks;
        static PreTranslateFilter chained;
        view = m_pView->GetSafeHwnd();
        ticks = 0;
        chained = SetPreTranslateFilter([](MSG* m) {
            if (m->message == WM_TIMER && m->hwnd == view && m->wParam == CZidoredView::kTimerId) ++ticks;
            return chained(m);
        });
        // EXPECT and not ASSERT: after a timeout the function must still go on to put the previous
        // filter back, or the next call would chain this filter to itself.
        EXPECT_TRUE(PumpUntil([] { return ticks >= 3; }));
        SetPreTranslateFilter(chained);
        PumpMessages();
    }
    // The window's whole rectangle, border included, in the view's client coordinates. Layout
    // changes make it stale, so the tests ask again after Settle().
    CRect Placed(CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        m_pView->ScreenToClient(&r);
        return r;
    }
    // The pixel the view shows at a point of its client area: the viewer's own image where one lies,
    // else the view's. CLR_INVALID outside the client area (the colour bar reaches past it).
    COLORREF ShownInView(int x, int y) {
        CRect client;
        m_pView->GetClientRect(&client);
        if (!client.PtInRect(CPoint(x, y))) return CLR_INVALID;
        CWnd* viewers[] = {&m_pView->ImageViewer(), &m_pView->ColourBarViewer()};
        for (CWnd* v : viewers) {
            const CRect r = Placed(*v);
            // WindowPixel gets coordinates relative to the viewer's top left corner. With a viewer
            // at (260,0), the view's point (264,4) is the viewer's (4,4).
            if (r.PtInRect(CPoint(x, y))) return WindowPixel(*v, x - r.left, y - r.top);
        }
        return WindowPixel(*m_pView, x, y);
    }
    // Copy with the given choice; the clipboard's picture.
    S_Picture Copy(int choice) {
        // Registered before the command, because SendMessage returns only after the modal dialog
        // has closed. The sum requires the buttons' ids to be consecutive and in the order of
        // cScreenGrab's choice constants.
        ScriptFor<cScreenGrab>(
            {[choice](cScreenGrab& d) { EXPECT_TRUE(ClickDlgItem(d, IDC_GRAB_FULL_WINDOW + choice)); }});
        m_pFrame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_EDIT_COPY, 0), 0);
        S_Picture p;
        // Returns the 0 x 0 picture here, and likewise when the clipboard holds no CF_DIB.
        if (!OpenClipboard(nullptr)) return p;
        // The clipboard owns this memory, so FromDib copies the pixels before the clipboard is
        // closed.
        if (const auto* dib = static_cast<const BYTE*>(GetClipboardData(CF_DIB))) p = FromDib(dib);
        CloseClipboard();
        return p;
    }
    // Copy To Bitmap with the given choice into `path`; the file's bytes.
    std::vector<BYTE> CopyToBitmap(int choice, const fs::path& path) {
        ScriptFor<cScreenGrab>(
            {[choice](cScreenGrab& d) { EXPECT_TRUE(ClickDlgItem(d, IDC_GRAB_FULL_WINDOW + choice)); }});
        // Runs while the SendMessage below is still in progress. It also keeps the dialog's
        // caption, which a test compares later.
        OnNextFileDialog([this, path](CFileDialog& d) {
            m_SaveTitle = d.GetDialogWidget()->windowTitle().toStdWString();
            ChooseFile(d, path.wstring());
        });
        m_pFrame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_EDIT_COPY_TO_BITMAP, 0), 0);
        // A file that does not exist yields an empty vector, which callers catch with their size
        // check before they parse a header.
        std::ifstream in(path, std::ios::binary);
        return std::vector<BYTE>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // Every pixel of the picture equals what the view shows at `origin` + its position.
    void ExpectShowsView(const S_Picture& p, CPoint origin) {
        int wrong = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if (const COLORREF shown = ShownInView(origin.x + x, origin.y + y);
                    shown != CLR_INVALID && p.At(x, y) != shown)
                    ++wrong;
        EXPECT_EQ(wrong, 0) << "of " << p.width << " x " << p.height;
    }
    // The view's client origin in the frame's client coordinates; it moves when a docked toolbar
    // takes space at the top or the left.
    CPoint ViewInFrame() {
        POINT at{0, 0};
        m_pView->MapWindowPoints(m_pFrame, &at, 1);
        return at;
    }

    fs::path m_Dir;
    CZidoredDoc m_Doc;
    CMainFrame* m_pFrame = nullptr;
    CZidoredView* m_pView = nullptr;
    std::wstring m_SaveTitle;
};

} // namespace

TEST_F(ViewCopyTest, SnapshotAndSnapshotPlusShowTheViewersWhereverTheViewSits) {
    const CRect image = Placed(m_pView->ImageViewer());
    ASSERT_GT(image.Width(), 100);

    const S_Picture snapshot = Copy(cScreenGrab::kSnapshot);
    // A margin of 4 pixels is cut off on each side: a viewer of 683 x 512 gives a picture of 675 x
    // 504, whose first pixel is the viewer's (4,4).
    EXPECT_EQ(CSize(snapshot.width, snapshot.height), CSize(image.Width() - 8, image.Height() - 8));
    ExpectShowsView(snapshot, image.TopLeft() + CPoint(4, 4));

    // With the toolbar at the top, hidden, and docked at the left, the copy stays on the viewers.
    struct S_Layout {
        const char* what;
        std::function<void()> apply;
    } layouts[] = {
        {"toolbar at the top", [] {}},
        {"toolbar hidden", [&] { m_pFrame->ShowControlBar(&m_pFrame->m_ToolBar, FALSE, FALSE); }},
        {"toolbar at the left",
         [&] {
             // The steps build on each other: the one before hid the toolbar, so it is shown again
             // before it is docked.
             m_pFrame->ShowControlBar(&m_pFrame->m_ToolBar, TRUE, FALSE);
             m_pFrame->DockControlBar(&m_pFrame->m_ToolBar, AFX_IDW_DOCKBAR_LEFT);
         }},
    };
    for (const S_Layout& layout : layouts) {
        SCOPED_TRACE(layout.what);
        layout.apply();
        Settle();
        const CRect img = Placed(m_pView->ImageViewer()), cb = Placed(m_pView->ColourBarViewer());
        const S_Picture plus = Copy(cScreenGrab::kSnapshotPlus);
        // The area runs from the image's left edge to the colour bar's right edge, less 4 pixels
        // at either end. With the image at 260 and the bar ending at 1012 that is 752 - 8 = 744
        // columns.
        EXPECT_EQ(CSize(plus.width, plus.height), CSize(cb.right - img.left - 8, img.Height() - 8));
        ExpectShowsView(plus, img.TopLeft() + CPoint(4, 4));
        const CPoint at = ViewInFrame();
        // Only recorded in the test's report, not checked: the rectangle computed from the same
        // geometry helps to compare layouts.
        std::ostringstream area;
        area << CopyArea(false, 2, {img, cb, at, {}, false}).rect << " in the main window, view at " << at.x
             << "," << at.y;
        RecordProperty(layout.what, area.str());
    }
    // Guards the last layout: had the toolbar not really docked at the left, the checks in the
    // loop would have passed without testing it.
    EXPECT_GT(ViewInFrame().x, 0) << "the toolbar at the left moved the view";
}

// The two outer rings of each viewer's border are the viewer's to leave alone: they show the view's
// background, whatever the viewer showed there before it moved or resized.
TEST_F(ViewCopyTest, TheViewersOuterRingsShowTheViewsBackgroundAfterEachLayoutChange) {
    // ASSERT_TRUE works here because the lambda returns void; a failure leaves the lambda only,
    // not the test.
    const auto Open = [&](const char* name) {
        ASSERT_TRUE(m_Doc.OnOpenDocument(SamplePath(name).c_str()));
        m_Doc.UpdateAllViews(nullptr, 0, nullptr);
    };
    // Applied in this order without any reset, so the cursor list and the profiles stay on while
    // snapshots are opened and the window shrinks.
    struct S_Step {
        const char* what;
        std::function<void()> apply;
    } steps[] = {
        {"cursor list on", [&] { m_pFrame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_VIEW_CURSOR_LIST, 0), 0); }},
        {"profiles on", [&] { m_pFrame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_VIEW_PROFILES, 0), 0); }},
        {"another snapshot opened", [&] { Open("gradient.dez"); }},
        {"window resized", [&] { m_pFrame->MoveWindow(0, 0, 900, 640); }},
        {"an old-format snapshot opened", [&] { Open("cold_old_format.dez"); }},
    };
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (const S_Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.apply();
        Settle();
        CRect client;
        m_pView->GetClientRect(&client);
        CDC dc;
        dc.CreateCompatibleDC(nullptr);
        // One bitmap of the whole client area is taken for each step and then read pixel by pixel,
        // so all viewers are judged on the same picture.
        CBitmap bitmap;
        bitmap.CreateCompatibleBitmap(&dc, client.Width(), client.Height());
        CBitmap* old = dc.SelectObject(&bitmap);
        ASSERT_TRUE(
            CopyShownPixels(&dc, 0, 0, client.Width(), client.Height(), m_pView->GetSafeHwnd(), 0, 0, FALSE));
        CWnd* viewers[] = {&m_pView->ImageViewer(),       &m_pView->ColourBarViewer(),
                           &m_pView->SpanViewer(),        &m_pView->ReadingsViewer(),
                           &m_pView->HorzProfileViewer(), &m_pView->VertProfileViewer()};
        for (CWnd* v : viewers) {
            // Hidden viewers have a rectangle too, but what shows there belongs to other windows.
            if (!v->IsWindowVisible()) continue;
            const CRect r = Placed(*v);
            int wrong = 0;
            for (int y = r.top; y < r.bottom; ++y)
                for (int x = r.left; x < r.right; ++x) {
                    // The distance to the nearest edge, 0 for the outermost ring. In a viewer at
                    // (100,50,200,150) the point (101,60) gives min(1,10,98,89) = 1 and is
                    // checked, while (102,60) gives 2 and is not.
                    const int ring = std::min({x - r.left, y - r.top, r.right - 1 - x, r.bottom - 1 - y});
                    // The client test keeps out points beyond the bitmap, since the colour bar can
                    // extend past the view's right edge.
                    if (ring < 2 && client.PtInRect(CPoint(x, y)) && dc.GetPixel(x, y) != face) ++wrong;
                }
            EXPECT_EQ(wrong, 0) << "viewer at " << r;
        }
        // The bitmap is destroyed before the device context, being declared after it, so it must
        // not be selected any more by then.
        dc.SelectObject(old);
    }
}

TEST_F(ViewCopyTest, MaximisedTheCopyLeavesTheBarsFarEdgeOut) {
    WidgetOf(*m_pFrame)->showMaximized();
    Settle();
    WINDOWPLACEMENT placement{};
    ASSERT_TRUE(GetWindowPlacement(m_pFrame->GetSafeHwnd(), &placement));
    // Without this the different width expected below could fail merely because the window had not
    // been maximised.
    ASSERT_EQ(placement.showCmd, UINT(SW_SHOWMAXIMIZED));
    const CRect img = Placed(m_pView->ImageViewer()), cb = Placed(m_pView->ColourBarViewer());
    const S_Picture plus = Copy(cScreenGrab::kSnapshotPlus);
    // Four columns fewer than in a normal window: with the image at 260 and the bar ending at
    // 1012, 740 instead of 744. The origin stays at (4,4), so the missing columns are at the
    // right.
    EXPECT_EQ(CSize(plus.width, plus.height), CSize(cb.right - img.left - 12, img.Height() - 8));
    ExpectShowsView(plus, img.TopLeft() + CPoint(4, 4));
}

TEST_F(ViewCopyTest, WithoutAReadableScreenFullWindowIsTheClientArea) {
    if (CanReadScreen()) GTEST_SKIP() << "this screen shows frames";
    CRect client;
    m_pFrame->GetClientRect(&client);
    const S_Picture full = Copy(cScreenGrab::kFullWindow);
    // Copy trims its 4-pixel margin off the client area, whereas the file below keeps the full
    // client size.
    EXPECT_EQ(CSize(full.width, full.height), CSize(client.Width() - 8, client.Height() - 8));
    const std::vector<BYTE> file = CopyToBitmap(cScreenGrab::kFullWindow, m_Dir / "window.bmp");
    // 54 bytes are the 14-byte file header plus the 40-byte info header. FromDib reads the header
    // unchecked, so a missing or cut-off file has to stop the test here.
    ASSERT_GT(file.size(), 54u);
    const S_Picture whole = FromDib(file.data() + 14);
    EXPECT_EQ(CSize(whole.width, whole.height), client.Size());
    int wrong = 0;
    for (int y = 0; y < full.height; ++y)
        for (int x = 0; x < full.width; ++x) wrong += full.At(x, y) != whole.At(x + 4, y + 4);
    EXPECT_EQ(wrong, 0) << "Copy's full window is Copy To Bitmap's without its 4-pixel margin";
}

TEST_F(ViewCopyTest, CopyToBitmapWritesTheChosenPathAtTheScreensDepth) {
    const CRect img = Placed(m_pView->ImageViewer()), cb = Placed(m_pView->ColourBarViewer());
    // Puts a snapshot into the target folder, so that the count below can tell whether the save
    // made anything besides the bitmap.
    fs::copy_file(SamplePath("hotspot.dez"), m_Dir / "hotspot.dez");
    const fs::path path = m_Dir / "plus.bmp";
    const std::vector<BYTE> file = CopyToBitmap(cScreenGrab::kSnapshotPlus, path);
    EXPECT_EQ(m_SaveTitle, L"Copy To Bitmap...");
    ASSERT_GT(file.size(), 54u);
    BITMAPINFOHEADER h;
    std::memcpy(&h, file.data() + 14, sizeof(h));
    EXPECT_EQ(h.biBitCount, GetScreenDeviceCaps(BITSPIXEL));
    const S_Picture plus = FromDib(file.data() + 14);
    // One column wider than what Copy puts on the clipboard for the same choice: 745 instead of
    // 744 with the image at 260 and the bar ending at 1012.
    EXPECT_EQ(CSize(plus.width, plus.height), CSize(cb.right + 1 - img.left - 8, img.Height() - 8));
    // Headers plus pixels, with no colour table and no row padding; at 32 bits rows need none. A
    // picture of 745 x 504 then makes 54 + 1501920 = 1501974 bytes.
    EXPECT_EQ(file.size(), 54u + std::size_t(plus.width) * plus.height * h.biBitCount / 8);
    ExpectShowsView(plus, img.TopLeft() + CPoint(4, 4));
    // The two entries are the copied snapshot and plus.bmp.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_Dir), fs::directory_iterator()), 2)
        << "no temporary left, no thumbnail made";

    // A name without the extension gets ".bmp".
    CopyToBitmap(cScreenGrab::kSnapshot, m_Dir / "bare");
    EXPECT_TRUE(fs::exists(m_Dir / "bare.bmp"));
}

TEST_F(ViewCopyTest, AFileThatCannotBeWrittenIsReportedAndNothingIsLeft) {
    // A folder in the path that is a file: nothing can be created there, not even by root.
    std::ofstream(m_Dir / "file") << "x";
    const fs::path path = m_Dir / "file" / "c.bmp";
    std::wstring message;
    ScriptFor<cScreenGrab>({[](cScreenGrab& d) { EXPECT_TRUE(ClickDlgItem(d, IDC_GRAB_SNAPSHOT)); }});
    OnNextFileDialog([&](CFileDialog& d) {
        ChooseFile(d, path.wstring());
        // Registered from inside the file dialog's callback, because the error box appears only
        // after that dialog has been answered. Return closes the box; otherwise the SendMessage
        // below would not come back.
        Script({[&](CDialog& box) {
            message = box.GetDlgItemText(0xFFFF); // the system box's text
            KeyStroke(box, Qt::Key_Return);
        }});
    });
    m_pFrame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_EDIT_COPY_TO_BITMAP, 0), 0);
    // The reason is taken from strerror at run time, so the test does not depend on the C
    // library's wording.
    EXPECT_EQ(message, L"Cannot save the file \"" + path.wstring() + L"\": " +
                           CString::FromUtf8(std::strerror(ENOTDIR)).str() + L".")
        << "the system's reason";
    // The one entry is the plain file created above.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_Dir), fs::directory_iterator()), 1) << "no partial file";
}

TEST_F(ViewCopyTest, AnEmptyImageAreaWritesNothingAndSaysNothing) {
    // A window too small to show the image: the Snapshot area is empty, the folder writable.
    m_pFrame->MoveWindow(0, 0, 160, 120);
    Settle();
    CRect image = Placed(m_pView->ImageViewer());
    // The same 4-pixel margin the copy cuts off. A rectangle counts as empty once its width or
    // height is zero or less, so a viewer up to 8 pixels high or wide is enough.
    image.InflateRect(-4, -4);
    ASSERT_TRUE(image.IsRectEmpty()) << image;
    int boxes = 0;
    ScriptFor<cScreenGrab>({[](cScreenGrab& d) { EXPECT_TRUE(ClickDlgItem(d, IDC_GRAB_SNAPSHOT)); }});
    OnNextFileDialog([&](CFileDialog& d) {
        ChooseFile(d, (m_Dir / "empty.bmp").wstring());
        // A trap: no box is expected, but if one came it would be counted and closed, so the test
        // would fail instead of hanging.
        Script({[&](CDialog& box) {
            ++boxes;
            KeyStroke(box, Qt::Key_Return);
        }});
    });
    m_pFrame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_EDIT_COPY_TO_BITMAP, 0), 0);
    PumpMessages();
    EXPECT_EQ(boxes, 0);
    EXPECT_TRUE(fs::is_empty(m_Dir)) << "no file";
}

TEST_F(ViewCopyTest, CancellingEitherDialogChangesNothing) {
    // Emptied first, since a picture left by an earlier copy would make the CF_DIB check below
    // fail.
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    CloseClipboard();
    ScriptFor<cScreenGrab>({[](cScreenGrab& d) { KeyStroke(d, Qt::Key_Escape); }});
    m_pFrame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_EDIT_COPY, 0), 0);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_DIB));

    bool fileDialog = false;
    // The second way to cancel: the dialog is closed by its close box message, after Escape in the
    // case above.
    ScriptFor<cScreenGrab>({[](cScreenGrab& d) { d.SendMessage(WM_CLOSE); }});
    OnNextFileDialog([&](CFileDialog& d) {
        fileDialog = true;
        CancelFileDialog(d);
    });
    m_pFrame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_EDIT_COPY_TO_BITMAP, 0), 0);
    // The condition is never true, so this pumps until the limit of 100 is reached and gives a
    // file dialog that came late the chance to show up.
    PumpUntil([] { return false; }, 100);
    EXPECT_FALSE(fileDialog) << "a cancelled choice asks for no file";

    ScriptFor<cScreenGrab>({[](cScreenGrab& d) { EXPECT_TRUE(ClickDlgItem(d, IDC_GRAB_SNAPSHOT)); }});
    // Here the choice is made and the file dialog is the one cancelled; the folder must still be
    // empty.
    OnNextFileDialog([](CFileDialog& d) { CancelFileDialog(d); });
    m_pFrame->SendMessage(WM_COMMAND, MAKEWPARAM(ID_EDIT_COPY_TO_BITMAP, 0), 0);
    EXPECT_TRUE(fs::is_empty(m_Dir));
}
