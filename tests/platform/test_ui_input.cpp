// Mouse, keyboard, timers and cursors, driven by real Qt events through the adapter.
#include "harness.h"
#include "ui/controls.h"
#include "ui/ctl_edit.h"
#include "ui/ctl_list.h"

#include <QCursor>
#include <QEventLoop>
#include <QTimer>
#include <QWidget>

#include <set>

using namespace vaztest;

namespace {

const std::initializer_list<UINT> kMouse = {WM_MOUSEMOVE,     WM_LBUTTONDOWN, WM_LBUTTONUP,
                                            WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP,
                                            WM_RBUTTONDBLCLK, WM_MOUSELEAVE,  WM_CAPTURECHANGED};

// Asks for a leave notification on the first move of each stay, as the object viewer does.
class cTracker : public cRecordingWnd {
public:
    bool tracking = false;
    bool trackOnMove = true;

protected:
    void OnMouseMove(UINT, CPoint) {
        if (trackOnMove && !tracking) {
            TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, m_hWnd, 0};
            tracking = TrackMouseEvent(&tme);
        }
    }
    void OnMouseLeave() { tracking = false; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(cTracker, cRecordingWnd)
ON_WM_MOUSEMOVE()
ON_WM_MOUSELEAVE()
END_MESSAGE_MAP()

class InputTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(viewer.Create(nullptr, L"", WS_VISIBLE, CRect(10, 10, 110, 110), &top, 1001));
        ASSERT_TRUE(sibling.Create(nullptr, L"", WS_VISIBLE, CRect(150, 10, 250, 110), &top, 1002));
        PumpMessages();
        MouseMove(top, {5, 150}); // the pointer starts over the parent only
        PumpMessages();
        top.log.clear();
    }
    cTracker viewer;  // at (10, 10) in top, 100 x 100
    cTracker sibling; // at (150, 10)
};

std::vector<CPoint> Points(const cRecordingWnd& w, UINT kind) {
    std::vector<CPoint> out;
    for (const MSG& m : w.Of(kind)) out.push_back(LParamPoint(m));
    return out;
}

} // namespace

TEST_F(InputTest, HoverMovesArriveInClientCoordinatesAfterWmSetCursor) {
    MouseMove(viewer, {4, 4});
    MouseMove(viewer, {-2, 50}); // over the parent now
    MouseMove(viewer, {99, 99});
    PumpMessages();
    EXPECT_EQ(Points(viewer, WM_MOUSEMOVE), (std::vector<CPoint>{{4, 4}, {99, 99}}));
    EXPECT_EQ(viewer.Of(WM_MOUSEMOVE)[0].wParam, 0u); // no button down
    EXPECT_EQ(viewer.Kinds({WM_SETCURSOR, WM_MOUSEMOVE}),
              (std::vector<UINT>{WM_SETCURSOR, WM_MOUSEMOVE, WM_SETCURSOR, WM_MOUSEMOVE}));
    EXPECT_EQ(LOWORD(viewer.Of(WM_SETCURSOR)[0].lParam), HTCLIENT);
    EXPECT_EQ(Points(top, WM_MOUSEMOVE), (std::vector<CPoint>{{8, 60}}));
}

TEST_F(InputTest, ADragThatLeavesEndsWithOneLeaveAndNoButtonUp) {
    MouseMove(viewer, {50, 50});
    MousePress(viewer, {50, 50});
    MouseMove(viewer, {120, 50}); // Qt keeps sending to the pressed widget: Windows does not
    MouseMove(viewer, {130, 50});
    MouseRelease(viewer, {130, 50});
    PumpMessages();
    EXPECT_EQ(viewer.Kinds(kMouse), (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSELEAVE}));
    EXPECT_EQ(viewer.Of(WM_LBUTTONDOWN)[0].wParam, MK_LBUTTON);
    // The moves and the release went to the window under the pointer: the parent.
    EXPECT_EQ(top.Kinds(kMouse), (std::vector<UINT>{WM_MOUSEMOVE, WM_MOUSEMOVE, WM_LBUTTONUP}));
    EXPECT_EQ(Points(top, WM_LBUTTONUP), (std::vector<CPoint>{{140, 60}}));
    EXPECT_EQ(top.Of(WM_MOUSEMOVE)[0].wParam, MK_LBUTTON);

    // Dragging from one viewer into the other: the release belongs to the second.
    viewer.log.clear();
    MouseMove(viewer, {50, 50});
    MousePress(viewer, {50, 50});
    MouseMove(sibling, {5, 5});
    MouseRelease(sibling, {5, 5});
    PumpMessages();
    EXPECT_EQ(viewer.Kinds(kMouse), (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSELEAVE}));
    EXPECT_EQ(sibling.Kinds(kMouse), (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONUP}));
    EXPECT_EQ(Points(sibling, WM_LBUTTONUP), (std::vector<CPoint>{{5, 5}}));
}

TEST_F(InputTest, LeaveComesOnlyWhenRequestedAndOncePerRequest) {
    viewer.trackOnMove = false;
    MouseMove(viewer, {50, 50});
    MouseMove(viewer, {-5, 50});
    PumpMessages();
    EXPECT_EQ(viewer.Count(WM_MOUSELEAVE), 0); // never asked for

    viewer.trackOnMove = true;
    MouseMove(viewer, {50, 50}); // asks
    MouseMove(viewer, {60, 50});
    MouseMove(viewer, {-5, 50});
    MouseMove(viewer, {-6, 50});
    PumpMessages();
    EXPECT_EQ(viewer.Count(WM_MOUSELEAVE), 1);

    viewer.trackOnMove = false; // back in without asking again: no leave
    MouseMove(viewer, {50, 50});
    MouseMove(viewer, {-5, 50});
    PumpMessages();
    EXPECT_EQ(viewer.Count(WM_MOUSELEAVE), 1);

    viewer.trackOnMove = true; // the pointer leaves the whole top-level window
    MouseMove(viewer, {50, 50});
    PointerLeavesWindow(viewer);
    PumpMessages();
    EXPECT_EQ(viewer.Count(WM_MOUSELEAVE), 2);

    // Asked while the pointer is elsewhere: due at once.
    TRACKMOUSEEVENT tme{sizeof(tme), TME_LEAVE, sibling.GetSafeHwnd(), 0};
    EXPECT_TRUE(TrackMouseEvent(&tme));
    PumpMessages();
    EXPECT_EQ(sibling.Count(WM_MOUSELEAVE), 1);
    tme.hwndTrack = nullptr;
    EXPECT_FALSE(TrackMouseEvent(&tme));
}

// Moving onto a child leaves the parent: a control's Qt widget keeps the moves to itself, a child window
// takes them; either way the tracking parent gets one leave, and its moves again once the pointer is back.
TEST_F(InputTest, MovingOntoAChildLeavesTheTrackingParent) {
    CButton button;
    CEdit edit;
    CListBox list;
    cRecordingWnd plain;
    ASSERT_TRUE(button.Create(L"OK", WS_CHILD | WS_VISIBLE, CRect(10, 10, 40, 30), &viewer, 1));
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE, CRect(50, 10, 90, 30), &viewer, 2));
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE, CRect(10, 40, 40, 90), &viewer, 3));
    ASSERT_TRUE(plain.Create(nullptr, L"", WS_VISIBLE, CRect(50, 40, 90, 90), &viewer, 4));
    PumpMessages();
    struct Case {
        const char* child;
        CPoint at; // in the viewer
    } cases[] = {
        {"button", {20, 20}}, {"edit", {60, 20}}, {"list box", {20, 60}}, {"child window", {60, 60}}};
    const CPoint parentOnly(95, 95);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.child);
        viewer.log.clear();
        MouseMove(viewer, parentOnly);
        PumpMessages();
        ASSERT_TRUE(viewer.tracking);
        MouseMove(viewer, c.at);
        MouseMove(viewer, c.at + CPoint(1, 1));
        PumpMessages();
        EXPECT_EQ(viewer.Kinds(kMouse), (std::vector<UINT>{WM_MOUSEMOVE, WM_MOUSELEAVE}));
        EXPECT_FALSE(viewer.tracking);

        MouseMove(viewer, parentOnly); // back: moves again, and the tracking is asked again and holds
        PumpMessages();
        EXPECT_EQ(viewer.Kinds(kMouse), (std::vector<UINT>{WM_MOUSEMOVE, WM_MOUSELEAVE, WM_MOUSEMOVE}));
        TRACKMOUSEEVENT query{sizeof(query), TME_QUERY, nullptr, 0};
        ASSERT_TRUE(TrackMouseEvent(&query));
        EXPECT_EQ(query.hwndTrack, viewer.GetSafeHwnd());
        EXPECT_EQ(query.dwFlags, TME_LEAVE);
        MouseMove(viewer, c.at);
        PumpMessages();
        EXPECT_EQ(viewer.Count(WM_MOUSELEAVE), 2);
    }
}

TEST_F(InputTest, ADoubleClickIsDownUpDoubleClickUp) {
    for (E_Button b : {E_Button::Left, E_Button::Right}) {
        viewer.log.clear();
        MouseMove(viewer, {20, 30});
        MousePress(viewer, {20, 30}, b);
        MouseRelease(viewer, {20, 30}, b);
        MouseDoubleClick(viewer, {20, 30}, b);
        PumpMessages();
        UINT down = b == E_Button::Left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
        EXPECT_EQ(viewer.Kinds({WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN, WM_RBUTTONUP,
                                WM_RBUTTONDBLCLK}),
                  (std::vector<UINT>{down, down + 1, down + 2, down + 1}));
        EXPECT_EQ(LParamPoint(viewer.Of(down + 2)[0]), CPoint(20, 30));
    }
}

TEST_F(InputTest, WheelCarriesScreenCoordinatesAndTravelsUpWhenUnhandled) {
    MouseWheel(viewer, {3, 4}, -120);
    PumpMessages();
    ASSERT_EQ(viewer.Count(WM_MOUSEWHEEL), 1);
    MSG m = viewer.Of(WM_MOUSEWHEEL)[0];
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(m.wParam), -120);
    EXPECT_EQ(LParamPoint(m), CPoint(100 + 10 + 3, 50 + 10 + 4));
    ASSERT_EQ(top.Count(WM_MOUSEWHEEL), 1); // the viewer left it to DefWindowProc
    EXPECT_EQ(top.Of(WM_MOUSEWHEEL)[0].lParam, m.lParam);
}

TEST_F(InputTest, ExplicitCaptureGetsEverythingUntilReleased) {
    MouseMove(viewer, {50, 50});
    MousePress(viewer, {50, 50});
    EXPECT_EQ(viewer.SetCapture(), nullptr);
    EXPECT_EQ(CWnd::GetCapture(), &viewer);
    MouseMove(sibling, {5, 5});
    MouseRelease(sibling, {5, 5});
    PumpMessages();
    EXPECT_EQ(viewer.Kinds(kMouse),
              (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP}));
    EXPECT_EQ(Points(viewer, WM_LBUTTONUP), (std::vector<CPoint>{{145, 5}}));
    EXPECT_EQ(sibling.Kinds(kMouse).size(), 0u);

    EXPECT_TRUE(ReleaseCapture());
    EXPECT_EQ(CWnd::GetCapture(), nullptr);
    PumpMessages();
    // The pointer is over the sibling: the viewer's stay has ended.
    EXPECT_EQ(viewer.Kinds({WM_CAPTURECHANGED, WM_MOUSELEAVE}),
              (std::vector<UINT>{WM_CAPTURECHANGED, WM_MOUSELEAVE}));
}

// ---------------------------------------------------------------------------------------------------------
// Keyboard

namespace {

// Offers the keys of its children to the dialog keyboard handling, and notes what reaches it.
class cDialogLike : public cRecordingWnd {
public:
    std::vector<std::pair<HWND, UINT>> preTranslated;

protected:
    BOOL PreTranslateMessage(MSG* pMsg) override {
        preTranslated.emplace_back(pMsg->hwnd, pMsg->message);
        return IsDialogMessage(pMsg);
    }
};

class cWantsKeys : public cRecordingWnd {
public:
    UINT code = 0;

protected:
    UINT OnGetDlgCode() { return code; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(cWantsKeys, cRecordingWnd)
ON_WM_GETDLGCODE()
END_MESSAGE_MAP()

class KeyTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(dialog.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 200, 100), &top, 1));
        ASSERT_TRUE(a.Create(nullptr, L"", WS_VISIBLE | WS_TABSTOP, CRect(0, 0, 50, 50), &dialog, 2));
        ASSERT_TRUE(b.Create(nullptr, L"", WS_VISIBLE | WS_TABSTOP, CRect(60, 0, 110, 50), &dialog, 3));
        b.code = DLGC_WANTARROWS | DLGC_WANTALLKEYS | DLGC_WANTCHARS;
        PumpMessages();
    }
    cDialogLike dialog;
    cWantsKeys a, b;
};

} // namespace

TEST_F(KeyTest, KeysPassPreTranslateAndBringTheirCharacters) {
    KeyPress(b, Qt::Key_Delete);
    KeyPress(b, Qt::Key_A, L"a");
    KeyRelease(b, Qt::Key_A);
    PumpMessages();
    EXPECT_EQ(b.Kinds({WM_KEYDOWN, WM_KEYUP, WM_CHAR}),
              (std::vector<UINT>{WM_KEYDOWN, WM_KEYDOWN, WM_CHAR, WM_KEYUP}));
    auto downs = b.Of(WM_KEYDOWN);
    EXPECT_EQ(downs[0].wParam, VK_DELETE);
    EXPECT_EQ(LOWORD(downs[0].lParam), 1); // repeat count
    EXPECT_EQ(downs[1].wParam, static_cast<WPARAM>('A'));
    EXPECT_EQ(b.Of(WM_CHAR)[0].wParam, static_cast<WPARAM>('a'));
    EXPECT_TRUE(b.Of(WM_KEYUP)[0].lParam & 0x80000000); // transition: released
    // The dialog saw each input message of its child first (the posted WM_CHAR too).
    std::vector<std::pair<HWND, UINT>> seen(dialog.preTranslated.end() - 4, dialog.preTranslated.end());
    HWND hb = b.GetSafeHwnd();
    EXPECT_EQ(seen, (std::vector<std::pair<HWND, UINT>>{
                        {hb, WM_KEYDOWN}, {hb, WM_KEYDOWN}, {hb, WM_CHAR}, {hb, WM_KEYUP}}));
}

TEST_F(KeyTest, DialogKeysFollowWmGetDlgCode) {
    a.SetFocus();
    EXPECT_EQ(CWnd::GetFocus(), &a);
    a.log.clear();
    KeyPress(a, Qt::Key_Tab, L"\t"); // a wants nothing: the focus moves on
    PumpMessages();
    EXPECT_EQ(CWnd::GetFocus(), &b);
    EXPECT_EQ(a.Kinds({WM_GETDLGCODE, WM_KEYDOWN, WM_CHAR, WM_KILLFOCUS}),
              (std::vector<UINT>{WM_GETDLGCODE, WM_KILLFOCUS}));
    EXPECT_EQ(b.Count(WM_SETFOCUS), 1);

    KeyPress(b, Qt::Key_Tab, L"\t"); // b wants all keys: it gets the Tab
    PumpMessages();
    EXPECT_EQ(CWnd::GetFocus(), &b);
    EXPECT_EQ(b.Count(WM_KEYDOWN), 1);
    EXPECT_EQ(b.Count(WM_CHAR), 1);

    a.SetFocus();
    KeyPress(a, Qt::Key_Escape, L"\x1b");    // a leaves Escape to the dialog
    KeyPress(a, Qt::Key_Backtab, L"", true); // Shift+Tab from a wraps round to b
    PumpMessages();
    EXPECT_EQ(CWnd::GetFocus(), &b);
    auto commands = dialog.Of(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].wParam), IDCANCEL);
    EXPECT_EQ(a.Count(WM_KEYDOWN), 0);
}

// ---------------------------------------------------------------------------------------------------------
// Timers

namespace {
std::vector<UINT_PTR> g_procCalls;
void CALLBACK_Proc(HWND, UINT, UINT_PTR id, DWORD) {
    g_procCalls.push_back(id);
}
} // namespace

TEST_F(WindowTest, TimersDeliverWmTimerUntilKilled) {
    cRecordingWnd w;
    ASSERT_TRUE(w.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 10, 10), &top, 1));
    EXPECT_EQ(w.SetTimer(7, 1, nullptr), 7u);
    EXPECT_EQ(w.SetTimer(8, 1, nullptr), 8u);
    ASSERT_TRUE(PumpUntil([&] { return w.Count(WM_TIMER) >= 6; }));
    std::set<WPARAM> ids;
    for (const MSG& m : w.Of(WM_TIMER)) ids.insert(m.wParam);
    EXPECT_EQ(ids, (std::set<WPARAM>{7, 8}));

    EXPECT_TRUE(w.KillTimer(7));
    EXPECT_FALSE(w.KillTimer(7));
    PumpMessages(); // nothing of timer 7 still queued comes through
    std::size_t before = w.Of(WM_TIMER).size();
    ASSERT_TRUE(PumpUntil([&] { return w.Count(WM_TIMER) >= static_cast<int>(before) + 3; }));
    for (std::size_t i = before; i < w.Of(WM_TIMER).size(); ++i) EXPECT_EQ(w.Of(WM_TIMER)[i].wParam, 8u);

    // A timer procedure is called instead of a WM_TIMER; the thread timer has no window at all.
    g_procCalls.clear();
    w.SetTimer(8, 1, CALLBACK_Proc);
    UINT_PTR thread = SetTimer(nullptr, 0, 1, CALLBACK_Proc);
    EXPECT_NE(thread, 0u);
    int timers = w.Count(WM_TIMER);
    ASSERT_TRUE(PumpUntil([&] {
        return std::count(g_procCalls.begin(), g_procCalls.end(), 8u) >= 2 &&
               std::count(g_procCalls.begin(), g_procCalls.end(), thread) >= 2;
    }));
    EXPECT_TRUE(KillTimer(nullptr, thread));
    w.DestroyWindow(); // its timers die with it
    PumpMessages();
    EXPECT_EQ(w.Count(WM_TIMER), timers);
}

namespace {
// Kills its timer 5 from the first WM_TIMER, or runs an event loop of its own (as a modal dialog does) from
// it until the same timer came three more times.
class cTimerHandlerWnd : public cRecordingWnd {
public:
    bool killFromHandler = false;
    bool looped = false;
    int timersInLoop = 0; // the timer's messages that the inner loop got

protected:
    void OnTimer(UINT_PTR id) {
        if (id != 5) return;
        if (killFromHandler) {
            EXPECT_TRUE(KillTimer(5));
            return;
        }
        if (looped) return;
        looped = true;
        const int before = Count(WM_TIMER);
        QEventLoop loop;
        QTimer limit;
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(30000);
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (Count(WM_TIMER) >= before + 3) loop.quit();
        });
        check.start(1);
        loop.exec();
        timersInLoop = Count(WM_TIMER) - before;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(cTimerHandlerWnd, cRecordingWnd)
ON_WM_TIMER()
END_MESSAGE_MAP()
} // namespace

TEST_F(WindowTest, ATimerKilledOrRunningALoopFromItsOwnHandler) {
    cTimerHandlerWnd w;
    ASSERT_TRUE(w.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 10, 10), &top, 1));
    w.killFromHandler = true;
    w.SetTimer(5, 1, nullptr);
    w.SetTimer(6, 1, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return w.Count(WM_TIMER) >= 5; }));
    auto ofTimer5 = [&] {
        const auto all = w.Of(WM_TIMER);
        return std::count_if(all.begin(), all.end(), [](const MSG& m) { return m.wParam == 5; });
    };
    EXPECT_EQ(ofTimer5(), 1);
    EXPECT_FALSE(w.KillTimer(5));

    // A loop inside the handler goes on getting the timer's messages, one at a time.
    w.killFromHandler = false;
    w.KillTimer(6);
    w.SetTimer(5, 1, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return w.looped && w.timersInLoop > 0; }));
    EXPECT_GE(w.timersInLoop, 3);
    const std::size_t seen = w.Of(WM_TIMER).size();
    ASSERT_TRUE(PumpUntil([&] { return w.Of(WM_TIMER).size() >= seen + 2; })); // and after it
    w.DestroyWindow();
}

// ---------------------------------------------------------------------------------------------------------
// Cursors

TEST_F(InputTest, TheWindowCursorIsShownOnWmSetCursor) {
    struct Case {
        LPCTSTR id;
        Qt::CursorShape shape;
    } cases[] = {{IDC_ARROW, Qt::ArrowCursor},     {IDC_CROSS, Qt::CrossCursor},
                 {IDC_SIZEALL, Qt::SizeAllCursor}, {IDC_SIZENS, Qt::SizeVerCursor},
                 {IDC_SIZEWE, Qt::SizeHorCursor},  {IDC_HAND, Qt::PointingHandCursor}};
    for (const Case& c : cases) {
        HCURSOR h = LoadCursor(nullptr, c.id);
        ASSERT_NE(h, nullptr);
        // The class cursor takes effect at the next move, not at once.
        SetClassLongW(viewer.GetSafeHwnd(), GCL_HCURSOR, static_cast<LONG>(reinterpret_cast<LONG_PTR>(h)));
        EXPECT_EQ(GetClassLongW(viewer.GetSafeHwnd(), GCL_HCURSOR),
                  static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(h)));
        MouseMove(viewer, {5, 5});
        EXPECT_EQ(GetCursor(), h);
        EXPECT_EQ(WidgetOf(viewer)->cursor().shape(), c.shape);
    }
    // SetCursor shows at once over the window under the pointer; the sibling keeps its own (arrow) cursor.
    SetCursor(LoadCursor(nullptr, IDC_HAND));
    EXPECT_EQ(WidgetOf(viewer)->cursor().shape(), Qt::PointingHandCursor);
    MouseMove(sibling, {5, 5});
    EXPECT_EQ(WidgetOf(sibling)->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(GetCursor(), LoadCursor(nullptr, IDC_ARROW));

    EXPECT_EQ(LoadCursor(nullptr, VazResourceId(1)), nullptr);
    EXPECT_EQ(LoadCursor(reinterpret_cast<HINSTANCE>(0x1000), IDC_ARROW), nullptr);
}
