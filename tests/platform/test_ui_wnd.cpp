// Windows: creation and destruction, family and ids, geometry, visibility, message maps and dispatch.
#include "harness.h"

#include <string>

using vaztest::PumpMessages;

namespace {

using Journal = std::vector<std::pair<const CWnd*, UINT>>;

// The map entry routes WM_CREATE to the OnCreate below; messages without an entry go on to the map
// of cRecordingWnd. OnCreate does not call the base, yet CreateFailures still expects WM_CREATE in
// the log, so recording must not depend on this handler.
class cRefuses : public cRecordingWnd {
protected:
    int OnCreate(LPCREATESTRUCT) { return -1; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(cRefuses, cRecordingWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

// A window that deletes itself once its window is gone.
class cSelfDeleting : public CWnd {
public:
    // The flag is written by the destructor, so it has to outlive the object.
    explicit cSelfDeleting(bool* deleted) : m_deleted(deleted) {}
    ~cSelfDeleting() override { *m_deleted = true; }

protected:
    // Deleting here requires an object made with new, and no member may be touched afterwards.
    void PostNcDestroy() override { delete this; }

private:
    bool* m_deleted;
};

} // namespace

TEST_F(WindowTest, CreateSendsCreateSizeMoveAndShowsLater) {
    cRecordingWnd child;
    ASSERT_TRUE(child.Create(nullptr, L"", WS_VISIBLE, CRect(10, 20, 110, 70), &top, 1001));
    // Creation reports the size before the position; MoveWindow, tested further down, reports them
    // the other way round.
    EXPECT_EQ(child.Kinds({WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}),
              (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW}));
    // The rectangle is left, top, right, bottom: 110 - 10 = 100 wide and 70 - 20 = 50 high. The
    // position (10, 20) counts from the parent's client area, not from the screen.
    EXPECT_EQ(LParamPoint(child.Of(WM_SIZE)[0]), CPoint(100, 50));
    EXPECT_EQ(LParamPoint(child.Of(WM_MOVE)[0]), CPoint(10, 20));
    // Only WS_VISIBLE was passed, so Create itself has to add WS_CHILD.
    EXPECT_TRUE(child.GetStyle() & WS_CHILD);
    EXPECT_EQ(child.GetDlgCtrlID(), 1001);
    EXPECT_EQ(child.GetParent(), &top);
    EXPECT_EQ(top.GetDlgItem(1001), &child);
    EXPECT_EQ(CWnd::FromHandle(child.GetSafeHwnd()), &child);
    EXPECT_EQ(child.Count(WM_PAINT), 0); // painting waits for the loop
    PumpMessages();
    EXPECT_EQ(child.Count(WM_PAINT), 1);
}

TEST_F(WindowTest, CreateFailures) {
    CWnd orphan; // a child needs a parent
    EXPECT_FALSE(orphan.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 10, 10), nullptr, 1));
    EXPECT_EQ(orphan.GetSafeHwnd(), nullptr);

    cRefuses refuses; // OnCreate returning -1: the window is destroyed again
    EXPECT_FALSE(refuses.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 10, 10), &top, 1));
    EXPECT_EQ(refuses.GetSafeHwnd(), nullptr);
    // A window refused in OnCreate still gets both destruction messages, so their handlers must
    // cope with a window whose creation did not finish.
    EXPECT_EQ(refuses.Kinds({WM_CREATE, WM_DESTROY, WM_NCDESTROY}),
              (std::vector<UINT>{WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
    // The failed window must also give up its id: the parent no longer finds a child under 1.
    EXPECT_EQ(top.GetDlgItem(1), nullptr);
}

TEST_F(WindowTest, DestroyOrderDetachesEveryObject) {
    Journal journal;
    cRecordingWnd parent, child, grandchild;
    // One journal shared by the three windows shows the order between them, which their separate
    // logs could not. It is declared before them and therefore outlives them.
    for (cRecordingWnd* w : {&parent, &child, &grandchild}) w->journal = &journal;
    ASSERT_TRUE(parent.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 100, 100), &top, 1));
    ASSERT_TRUE(child.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 50, 50), &parent, 2));
    ASSERT_TRUE(grandchild.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 20, 20), &child, 3));
    // The handle is copied now because the object's own becomes null on destruction, and the
    // checks below still need the old value.
    HWND h = child.GetSafeHwnd();
    child.PostMessage(WM_APP, 0, 0); // dropped with its window
    journal.clear();

    EXPECT_TRUE(parent.DestroyWindow());
    // WM_DESTROY runs from the parent down, WM_NCDESTROY from the innermost child up. A parent can
    // thus still reach its children in WM_DESTROY, but they are gone by its own WM_NCDESTROY.
    Journal expected{{&parent, WM_DESTROY},       {&child, WM_DESTROY},   {&grandchild, WM_DESTROY},
                     {&grandchild, WM_NCDESTROY}, {&child, WM_NCDESTROY}, {&parent, WM_NCDESTROY}};
    EXPECT_EQ(journal, expected);
    for (cRecordingWnd* w : {&parent, &child, &grandchild}) EXPECT_EQ(w->GetSafeHwnd(), nullptr);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(CWnd::FromHandle(h), nullptr);
    // With no window left to destroy, a second call reports failure and does nothing worse.
    EXPECT_FALSE(parent.DestroyWindow());
    PumpMessages();
    EXPECT_EQ(child.Count(WM_APP), 0);
    EXPECT_EQ(top.GetDlgItem(1), nullptr);

    // WM_CLOSE destroys by default; PostNcDestroy may delete the object.
    bool deleted = false;
    // The object comes from new and the test never deletes it. After WM_CLOSE the pointer dangles,
    // so the checks use only the flag and the parent.
    auto* self = new cSelfDeleting(&deleted);
    ASSERT_TRUE(self->Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 10, 10), &top, 4));
    ::SendMessage(self->GetSafeHwnd(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(top.GetDlgItem(4), nullptr);
}

TEST_F(WindowTest, MoveWindowSendsMoveThenSizeBeforeReturning) {
    cRecordingWnd child;
    ASSERT_TRUE(child.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 100, 100), &top, 1));
    // Each case gives the target rectangle and the points expected in the two messages. For the
    // third, -8 - (-3) = -5 is clamped to a width of 0, while the height 14 - 4 = 10 stays.
    struct Case {
        CRect to;
        CPoint move, size;
    } cases[] = {
        {CRect(5, 6, 45, 36), {5, 6}, {40, 30}},
        {CRect(5, 6, 45, 36), {5, 6}, {40, 30}},  // unchanged: sent all the same
        {CRect(-3, 4, -8, 14), {-3, 4}, {0, 10}}, // negative width taken as 0
        {CRect(4, 0, 69, 0), {4, 0}, {65, 0}},
    };
    for (const Case& c : cases) {
        // Creation and the previous case left their own WM_MOVE and WM_SIZE in the log, and the
        // checks below read the first entry of each kind.
        child.log.clear();
        child.MoveWindow(&c.to, TRUE);
        // No message loop runs between the call and this check, so both messages must have been
        // sent, not posted. It is an ASSERT because the next lines index element 0.
        ASSERT_EQ(child.Kinds({WM_MOVE, WM_SIZE}), (std::vector<UINT>{WM_MOVE, WM_SIZE}));
        EXPECT_EQ(LParamPoint(child.Of(WM_MOVE)[0]), c.move);
        EXPECT_EQ(LParamPoint(child.Of(WM_SIZE)[0]), c.size);
        CRect client;
        child.GetClientRect(&client);
        EXPECT_EQ(client, CRect(0, 0, c.size.x, c.size.y));
    }
}

TEST_F(WindowTest, CoordinatesMapBetweenWindowsAndScreen) {
    CWnd child, grandchild;
    ASSERT_TRUE(child.Create(nullptr, L"", WS_VISIBLE, CRect(10, 20, 110, 70), &top, 1));
    ASSERT_TRUE(grandchild.Create(nullptr, L"", WS_VISIBLE, CRect(4, 4, 96, 46), &child, 2));

    CRect r;
    top.GetWindowRect(&r);
    EXPECT_EQ(r, CRect(100, 50, 400, 250)); // frame-less: window = client area
    grandchild.GetWindowRect(&r);
    // The origins add up: 100 + 10 + 4 = 114 and 50 + 20 + 4 = 74. The far corner is 100 + 10 + 96
    // = 206 and 50 + 20 + 46 = 116.
    EXPECT_EQ(r, CRect(114, 74, 206, 116));
    // The child's client origin is at (110, 70) on the screen, so 114 - 110 = 4 and 74 - 70 = 4
    // give back the rectangle used at creation.
    child.ScreenToClient(&r); // the window rectangle in the parent's client coordinates
    EXPECT_EQ(r, CRect(4, 4, 96, 46));

    CPoint p(0, 0);
    grandchild.MapWindowPoints(&top, &p, 1);
    EXPECT_EQ(p, CPoint(14, 24));
    p = CPoint(0, 0);
    // The return value packs the offset applied, horizontal in the low word and vertical in the
    // high word. The casts reduce the negative offsets to their 16-bit patterns before packing.
    EXPECT_EQ(MapWindowPoints(top.GetSafeHwnd(), grandchild.GetSafeHwnd(), &p, 1),
              static_cast<int>(MAKELONG(static_cast<WORD>(-14), static_cast<WORD>(-24))));
    EXPECT_EQ(p, CPoint(-14, -24));
    p = CPoint(1, 2);
    grandchild.ClientToScreen(&p);
    EXPECT_EQ(p, CPoint(115, 76));
    EXPECT_EQ(WindowFromPoint(p), grandchild.GetSafeHwnd());
    // This point lies one pixel inside the child's corner (110, 70) but before the grandchild's
    // corner (114, 74), so the hit test must stop at the child.
    EXPECT_EQ(WindowFromPoint(POINT{111, 71}), child.GetSafeHwnd());

    top.MoveWindow(200, 100, 300, 200); // a top-level window moves on the screen; children follow
    grandchild.GetWindowRect(&r);
    // The top window went from (100, 50) to (200, 100), so the grandchild's screen rectangle
    // shifts by (100, 50) although its place in its parent is unchanged.
    EXPECT_EQ(r, CRect(214, 124, 306, 166));
}

TEST_F(WindowTest, VisibilityFollowsAncestors) {
    cRecordingWnd parent, child;
    ASSERT_TRUE(parent.Create(nullptr, L"", 0, CRect(0, 0, 100, 100), &top, 1));
    ASSERT_TRUE(child.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 50, 50), &parent, 2));
    EXPECT_FALSE(parent.IsWindowVisible());
    EXPECT_FALSE(child.IsWindowVisible()); // WS_VISIBLE, but its parent is hidden
    EXPECT_TRUE(child.GetStyle() & WS_VISIBLE);
    PumpMessages();
    EXPECT_EQ(child.Count(WM_PAINT), 0); // hidden windows are not painted

    EXPECT_FALSE(parent.ShowWindow(SW_SHOW)); // the previous state
    EXPECT_TRUE(parent.ShowWindow(SW_SHOW));
    // The second ShowWindow changed nothing, so it must not send another WM_SHOWWINDOW.
    EXPECT_EQ(parent.Count(WM_SHOWWINDOW), 1);
    // The child needs no ShowWindow of its own: its WS_VISIBLE style was kept while the parent was
    // hidden.
    EXPECT_TRUE(child.IsWindowVisible());
    PumpMessages();
    EXPECT_EQ(child.Count(WM_PAINT), 1);
    EXPECT_EQ(parent.Count(WM_PAINT), 1);

    EXPECT_TRUE(child.ShowWindow(SW_HIDE));
    EXPECT_FALSE(child.IsWindowVisible());
    PumpMessages();
    EXPECT_EQ(parent.Count(WM_PAINT), 2); // the uncovered part of the parent is painted again
}

// ---------------------------------------------------------------------------------------------------------
// Message maps

namespace {

// The arguments are widened to long long so that unsigned flags and negative coordinates fit one
// list and compare by value.
struct S_Got {
    UINT message = 0;
    std::vector<long long> args;
};

class cMapBase : public CWnd {
public:
    std::vector<S_Got> got;

protected:
    void OnMove(int x, int y) { got.push_back({WM_MOVE, {x, y}}); }
    // The -1 is a marker: if the base's entry were chosen for a cMapDerived object, the WM_SIZE
    // record would differ from the expected arguments. These handlers are not virtual, so the map
    // alone decides.
    void OnSize(UINT, int, int) { got.push_back({WM_SIZE, {-1}}); } // replaced in cMapDerived
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(cMapBase, CWnd)
ON_WM_MOVE()
ON_WM_SIZE()
END_MESSAGE_MAP()

class cMapDerived : public cMapBase {
public:
    LRESULT defaultOfSetText = 0;

protected:
    void OnSize(UINT type, int cx, int cy) { got.push_back({WM_SIZE, {type, cx, cy}}); }
    void OnLButtonDown(UINT flags, CPoint p) { got.push_back({WM_LBUTTONDOWN, {flags, p.x, p.y}}); }
    BOOL OnMouseWheel(UINT flags, short delta, CPoint p) {
        got.push_back({WM_MOUSEWHEEL, {flags, delta, p.x, p.y}});
        return TRUE;
    }
    void OnKeyDown(UINT c, UINT rep, UINT flags) { got.push_back({WM_KEYDOWN, {c, rep, flags}}); }
    void OnTimer(UINT_PTR id) { got.push_back({WM_TIMER, {static_cast<long long>(id)}}); }
    UINT OnGetDlgCode() { return DLGC_WANTARROWS | DLGC_WANTALLKEYS | DLGC_WANTCHARS; }
    // Both parameters enter the result, so a swap would show: 4 and 2 give 4 * 100 + 2 = 402, not
    // 204.
    LRESULT OnApp(WPARAM w, LPARAM l) { return static_cast<LRESULT>(w * 100 + l); }
    void OnCommand7() { got.push_back({WM_COMMAND, {7}}); }
    // One handler serves ids 20 to 29, both ends included, and learns from its argument which one
    // came: 25 arrives here, 30 does not.
    void OnRange(UINT id) { got.push_back({WM_COMMAND, {id}}); }
    // A handler that falls back to the default processing of its message.
    LRESULT OnSetTextHook(WPARAM, LPARAM) {
        // Default() takes no arguments; it works on the message being handled, which is why the
        // hook can ignore its parameters. Without this call the text would not be stored.
        defaultOfSetText = Default();
        return defaultOfSetText;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(cMapDerived, cMapBase)
ON_WM_SIZE()
ON_WM_LBUTTONDOWN()
ON_WM_MOUSEWHEEL()
ON_WM_KEYDOWN()
ON_WM_TIMER()
ON_WM_GETDLGCODE()
ON_MESSAGE(WM_APP + 1, OnApp)
ON_MESSAGE(WM_SETTEXT, OnSetTextHook)
ON_COMMAND(7, OnCommand7)
ON_COMMAND_RANGE(20, 29, OnRange)
END_MESSAGE_MAP()

} // namespace

TEST_F(WindowTest, MessageMapsUnpackArgumentsAndChainToTheBase) {
    cMapDerived w;
    ASSERT_TRUE(w.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 10, 10), &top, 1));
    // Creation sends its own WM_SIZE and WM_MOVE, which would shift every index compared below.
    w.got.clear();
    w.MoveWindow(3, 4, 30, 40); // WM_MOVE from the base's map, WM_SIZE from the derived one
    // The x coordinate travels as a 16-bit word and must come back sign-extended, as -2 and not
    // 65534.
    w.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(static_cast<WORD>(-2), 46));
    w.SendMessage(WM_MOUSEWHEEL, MAKEWPARAM(MK_CONTROL, static_cast<WORD>(-240)), MAKELPARAM(500, 600));
    // The low word carries the repeat count 3 and the high word the flags 0x153; OnKeyDown
    // receives them as separate arguments.
    w.SendMessage(WM_KEYDOWN, VK_DELETE, MAKELPARAM(3, 0x153));
    w.SendMessage(WM_TIMER, 42, 0);
    w.SendMessage(WM_COMMAND, MAKEWPARAM(7, 0), 0);
    w.SendMessage(WM_COMMAND, MAKEWPARAM(25, 0), 0);
    w.SendMessage(WM_COMMAND, MAKEWPARAM(30, 0), 0); // no entry: nothing

    std::vector<std::pair<UINT, std::vector<long long>>> expected{
        {WM_MOVE, {3, 4}},
        {WM_SIZE, {SIZE_RESTORED, 30, 40}},
        {WM_LBUTTONDOWN, {MK_LBUTTON | MK_SHIFT, -2, 46}},
        {WM_MOUSEWHEEL, {MK_CONTROL, -240, 500, 600}},
        {WM_KEYDOWN, {VK_DELETE, 3, 0x153}},
        {WM_TIMER, {42}},
        {WM_COMMAND, {7}},
        {WM_COMMAND, {25}},
    };
    // The sizes must agree before the loop, which indexes both lists with one counter.
    ASSERT_EQ(w.got.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(w.got[i].message, expected[i].first) << i;
        EXPECT_EQ(w.got[i].args, expected[i].second) << i;
    }

    EXPECT_TRUE(w.OnCmdMsg(21, CN_COMMAND, nullptr, &w)); // a query does not run the handler
    // Command 7 has an entry, but only for the code CN_COMMAND; with code 1 it does not match.
    EXPECT_FALSE(w.OnCmdMsg(7, 1, nullptr, nullptr));
    EXPECT_EQ(w.got.size(), expected.size());
    EXPECT_EQ(w.SendMessage(WM_MOUSEWHEEL, 0, 0), TRUE);
    // 0x85 is the three flags of OnGetDlgCode combined: 0x01 for arrows, 0x04 for all keys, 0x80
    // for characters.
    EXPECT_EQ(w.SendMessage(WM_GETDLGCODE), 0x85);
    EXPECT_EQ(w.SendMessage(WM_APP + 1, 4, 2), 402);
    EXPECT_EQ(w.SendMessage(WM_APP + 2, 4, 2), 0); // unhandled: DefWindowProc

    w.SetWindowText(L"abc"); // the handler's Default() stores the text
    EXPECT_EQ(w.defaultOfSetText, TRUE);
    wchar_t buf[3];
    // Three elements hold two characters and the terminator, so "abc" is cut to "ab" and the count
    // returned is 2. The length of 3 below shows that the stored text stays whole.
    EXPECT_EQ(w.GetWindowText(buf, 3), 2);
    EXPECT_EQ(std::wstring(buf), L"ab");
    EXPECT_EQ(w.GetWindowTextLength(), 3);
}

namespace {
// Swallows WM_APP + 5 for its children, as a dialog swallows its keys.
class cFilteringParent : public cRecordingWnd {
public:
    std::vector<HWND> seen;

protected:
    BOOL PreTranslateMessage(MSG* pMsg) override {
        // The handle is noted before the decision, so swallowed messages are counted too.
        seen.push_back(pMsg->hwnd);
        return pMsg->message == WM_APP + 5;
    }
};
} // namespace

TEST_F(WindowTest, PostedMessagesAreDeferredInOrderAndPassPreTranslate) {
    cFilteringParent parent;
    cRecordingWnd child;
    ASSERT_TRUE(parent.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 50, 50), &top, 1));
    ASSERT_TRUE(child.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 20, 20), &parent, 2));
    // Drains the work left from creation. The parent's list is not cleared afterwards yet must
    // hold exactly three entries below, so painting must not pass through the filter.
    PumpMessages();
    child.log.clear();
    EXPECT_TRUE(child.PostMessage(WM_APP + 1, 1, 0));
    EXPECT_TRUE(child.PostMessage(WM_APP + 5, 0, 0));
    EXPECT_TRUE(child.PostMessage(WM_APP + 2, 2, 0));
    EXPECT_EQ(child.Kinds({WM_APP + 1, WM_APP + 2, WM_APP + 5}).size(), 0u);
    PumpMessages();
    EXPECT_EQ(child.Kinds({WM_APP + 1, WM_APP + 2, WM_APP + 5}), (std::vector<UINT>{WM_APP + 1, WM_APP + 2}));
    // Each of the three messages was addressed to the child but offered to its parent as well,
    // including the one then swallowed.
    EXPECT_EQ(parent.seen, (std::vector<HWND>(3, child.GetSafeHwnd())));

    parent.seen.clear(); // sent messages skip the filters
    child.SendMessage(WM_APP + 5);
    EXPECT_EQ(child.Count(WM_APP + 5), 1);
    EXPECT_TRUE(parent.seen.empty());

    // The application's filter replaces the walk through the windows.
    static int filtered;
    // The counter is static because the filter lambda captures nothing; it is reset here in case
    // the test runs more than once in a process.
    filtered = 0;
    PreTranslateFilter old =
        SetPreTranslateFilter([](MSG* m) -> BOOL { return m->message == WM_APP + 1 && ++filtered; });
    child.PostMessage(WM_APP + 1);
    PumpMessages();
    // The filter is global to the program, so the earlier one is put back before other tests pump
    // messages.
    SetPreTranslateFilter(old);
    EXPECT_EQ(filtered, 1);
    // The log was not cleared, so this 1 is the delivery from the first part of the test; the
    // filtered message added none.
    EXPECT_EQ(child.Count(WM_APP + 1), 1);
    EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(0x1234), WM_APP, 0, 0));
}

// A handler of a posted message that runs a loop of its own (a modal dialog, a wait) gets the messages
// posted behind it even when nothing else is posted meanwhile: before, they sat in the queue until the
// handler returned (and a timer whose message sat there was dead meanwhile).
TEST_F(WindowTest, ALoopInsideAPostedMessageGetsTheMessagesBehindIt) {
    struct cNesting : cRecordingWnd {
        bool sawNext = false;
        LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
            // The base runs first so that WM_APP + 1 is logged before the inner loop starts. That
            // loop re-enters this method for WM_APP + 2, and the other order would reverse the
            // final log.
            const LRESULT r = cRecordingWnd::WindowProc(message, wParam, lParam);
            if (message == WM_APP + 1)
                sawNext = vaztest::PumpUntil([&] { return Count(WM_APP + 2) > 0; }, 2000);
            return r;
        }
    } w;
    ASSERT_TRUE(w.Create(nullptr, L"", WS_VISIBLE, CRect(0, 0, 20, 20), &top, 1));
    PumpMessages();
    ASSERT_TRUE(w.PostMessage(WM_APP + 1));
    // Both messages are queued before any loop runs, so the inner loop can only find the second
    // one if it reads what the outer loop has not yet delivered.
    ASSERT_TRUE(w.PostMessage(WM_APP + 2));
    PumpMessages();
    EXPECT_TRUE(w.sawNext);
    EXPECT_EQ(w.Kinds({WM_APP + 1, WM_APP + 2}), (std::vector<UINT>{WM_APP + 1, WM_APP + 2}));
}

TEST_F(WindowTest, SubclassWindowRebindsTheMessages) {
    cRecordingWnd placeholder, adopter;
    ASSERT_TRUE(placeholder.Create(nullptr, L"", 0, CRect(5, 5, 25, 25), &top, 1042));
    EXPECT_FALSE(adopter.SubclassDlgItem(9999, &top));
    ASSERT_TRUE(adopter.SubclassDlgItem(1042, &top));
    // The window lives on with its id, but its handle has moved to the adopter; the former object
    // is left without a window and receives nothing more.
    EXPECT_EQ(placeholder.GetSafeHwnd(), nullptr);
    EXPECT_EQ(top.GetDlgItem(1042), &adopter);
    adopter.SendMessage(WM_APP);
    EXPECT_EQ(adopter.Count(WM_APP), 1);
    EXPECT_EQ(placeholder.Count(WM_APP), 0);
    EXPECT_FALSE(adopter.SubclassWindow(top.GetSafeHwnd())); // already bound
}
