// List boxes and edit controls: items at explicit places and in sorted order, item data, notifications
// only on user action through real Qt input, scrolling, typing and the edit's colours from its parent or
// from itself.
#include "harness.h"
#include "ui/ctl_edit.h"
#include "ui/ctl_list.h"

#include <Qt>

using namespace vaztest;

namespace {

// Each id is passed to Create and comes back in WM_COMMAND, where Codes uses it to pick out one
// control's messages.
constexpr int kListId = 301, kEditId = 302;

// The control notifications (code) that reached the parent, in order.
std::vector<UINT> Codes(const cRecordingWnd& parent, int id) {
    // The low word of wParam is the control's id, the high word the notification code.
    std::vector<UINT> out;
    for (const MSG& m : parent.Of(WM_COMMAND))
        if (LOWORD(m.wParam) == id) out.push_back(HIWORD(m.wParam));
    return out;
}

std::vector<std::wstring> Items(const CListBox& list) {
    std::vector<std::wstring> out;
    for (int i = 0; i < list.GetCount(); ++i) {
        std::wstring t;
        list.GetText(i, t);
        out.push_back(t);
    }
    return out;
}

// Pumps once after the release, so messages still queued are handled before the caller looks at
// the selection or the log.
void Click(const CWnd& wnd, CPoint p) {
    MousePress(wnd, p);
    MouseRelease(wnd, p);
    PumpMessages();
}

// A bad index is only recorded as a failure: ASSERT_NE needs a void function, and this one returns
// a value.
CPoint ItemCentre(const CListBox& list, int i) {
    CRect r;
    EXPECT_NE(list.GetItemRect(i, &r), LB_ERR) << i;
    return r.CenterPoint();
}

// The text is what the key would type; keys that only move the caret or delete forward leave it
// empty.
void Type(const CWnd& wnd, int qtKey, const wchar_t* text = L"") {
    KeyPress(wnd, qtKey, text);
    KeyRelease(wnd, qtKey);
    PumpMessages();
}

class ListBoxTest : public WindowTest {
protected:
    // The base sets up first because the list becomes a child of top. The log is cleared last,
    // after pumping, so messages caused by creation don't count in the tests.
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(
            list.Create(WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT | LBS_NOINTEGRALHEIGHT,
                        CRect(10, 10, 210, 110), &top, kListId));
        PumpMessages();
        top.log.clear();
    }
    CListBox list;
};

TEST_F(ListBoxTest, SortedAddsAndExplicitInsertsKeepTheirDataAndSelection) {
    for (const wchar_t* s : {L"pear", L"Apple", L"banana"}) list.AddString(s);
    EXPECT_EQ(Items(list), (std::vector<std::wstring>{L"Apple", L"banana", L"pear"}));
    // Apple, banana and pear get 100, 101 and 102, so each value identifies its item after later
    // moves.
    for (int i = 0; i < list.GetCount(); ++i) list.SetItemData(i, static_cast<DWORD_PTR>(100 + i));
    list.SetCurSel(1); // banana

    // Inserting at a position ignores the sorting; the selection and the data move with their items.
    EXPECT_EQ(list.InsertString(0, L"zebra"), 0);
    // -1 appends and the new index is returned: zebra made four items, so aardvark lands at 4.
    // Place 9 is past the end and adds nothing.
    EXPECT_EQ(list.InsertString(-1, L"aardvark"), 4);
    EXPECT_EQ(list.InsertString(9, L"nowhere"), LB_ERR);
    EXPECT_EQ(Items(list), (std::vector<std::wstring>{L"zebra", L"Apple", L"banana", L"pear", L"aardvark"}));
    EXPECT_EQ(list.GetCurSel(), 2);
    // zebra in front pushed banana from 1 to 2, and its 101 went along. An item inserted without
    // data reads 0.
    EXPECT_EQ(list.GetItemData(2), 101u);
    EXPECT_EQ(list.GetItemData(4), 0u);
    EXPECT_EQ(list.GetItemData(5), static_cast<DWORD_PTR>(LB_ERR));

    // The result is the number of items left, 4 of 5; banana, still selected, moves back from 2 to
    // 1.
    EXPECT_EQ(list.DeleteString(0), 4);
    EXPECT_EQ(list.GetCurSel(), 1);
    EXPECT_EQ(list.DeleteString(1), 3);
    EXPECT_EQ(list.GetCurSel(), LB_ERR) << "deleting the selected item leaves none";
    EXPECT_EQ(list.SetCurSel(7), LB_ERR);
    EXPECT_EQ(list.GetCurSel(), LB_ERR);
    list.ResetContent();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_TRUE(top.Of(WM_COMMAND).empty()) << "the program's own changes notify nothing";
}

TEST_F(ListBoxTest, ClicksKeysAndDoubleClicksNotifyTheParent) {
    for (const wchar_t* s : {L"a", L"b", L"c", L"d"}) list.InsertString(-1, s);
    list.SetCurSel(0);
    PumpMessages();
    Click(list, ItemCentre(list, 1));
    Click(list, ItemCentre(list, 1)); // no change, no notification
    EXPECT_EQ(Codes(top, kListId), (std::vector<UINT>{LBN_SELCHANGE}));
    EXPECT_EQ(list.GetCurSel(), 1);

    top.log.clear();
    Click(list, ItemCentre(list, 2));
    MouseDoubleClick(list, ItemCentre(list, 2));
    PumpMessages();
    EXPECT_EQ(Codes(top, kListId), (std::vector<UINT>{LBN_SELCHANGE, LBN_DBLCLK}));

    top.log.clear();
    // From item 2, Down goes to 3 and notifies, the second Down changes nothing, and Home goes to
    // 0 and notifies: two codes for three keys.
    Type(list, Qt::Key_Down);
    Type(list, Qt::Key_Down); // already at the last item
    Type(list, Qt::Key_Home);
    EXPECT_EQ(Codes(top, kListId), (std::vector<UINT>{LBN_SELCHANGE, LBN_SELCHANGE}));
    EXPECT_EQ(list.GetCurSel(), 0);

    // The selected item is drawn highlighted (the style shades the highlight colour a little); below the last
    // item the field is the window's colour.
    const COLORREF selected = RenderedPixel(list, ItemCentre(list, 0).x + 60, ItemCentre(list, 0).y);
    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    EXPECT_NEAR(GetRValue(selected), GetRValue(highlight), 24);
    EXPECT_NEAR(GetGValue(selected), GetGValue(highlight), 24);
    EXPECT_NEAR(GetBValue(selected), GetBValue(highlight), 24);
    EXPECT_EQ(RenderedPixel(list, 20, 95), GetSysColor(COLOR_WINDOW));

    // Without LBS_NOTIFY the parent hears nothing.
    top.log.clear();
    // The first argument is the style to remove. The click still moves the selection; only the
    // message to the parent stops.
    list.ModifyStyle(LBS_NOTIFY, 0);
    Click(list, ItemCentre(list, 3));
    EXPECT_EQ(list.GetCurSel(), 3);
    EXPECT_TRUE(Codes(top, kListId).empty());
}

TEST_F(ListBoxTest, ScrollsToShowTheSelectionAndByItsScrollBar) {
    // Appending with -1 keeps item i at index i; sorted adds would put "item 10" before "item 2".
    for (int i = 0; i < 30; ++i) list.InsertString(-1, (L"item " + std::to_wstring(i)).c_str());
    PumpMessages();
    EXPECT_EQ(list.GetTopIndex(), 0);
    list.SetCurSel(29);
    // How many items fit depends on the font, so the later checks count from this index, not from
    // a fixed number.
    const int top29 = list.GetTopIndex();
    EXPECT_GT(top29, 0);
    CRect r;
    ASSERT_NE(list.GetItemRect(29, &r), LB_ERR);
    CRect client;
    list.GetClientRect(&client);
    EXPECT_LE(r.bottom, client.bottom) << "the selected item is in view";

    // The scroll bar's up arrow (top right, inside the edge) scrolls one item, the wheel three.
    Click(list, CPoint(client.right - 10, 8));
    EXPECT_EQ(list.GetTopIndex(), top29 - 1);
    MouseWheel(list, CPoint(50, 50), 120);
    PumpMessages();
    // 120 is one wheel notch upwards. Its three items come on top of the arrow's one, hence 4.
    EXPECT_EQ(list.GetTopIndex(), top29 - 4);
    EXPECT_TRUE(Codes(top, kListId).empty()) << "scrolling changes no selection";
    EXPECT_EQ(list.GetCurSel(), 29);
}

// A parent that may answer the edit's colour message.
class cColourParent : public cRecordingWnd {
public:
    HBRUSH answer = nullptr;
    COLORREF text = 0, back = 0;

protected:
    // Returning 0 means no answer, which leaves the choice to the edit. Otherwise wParam's device
    // context gets the text colours and the brush handle is the result.
    LRESULT OnCtlColor(WPARAM wParam, LPARAM) {
        if (!answer) return 0;
        CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam));
        dc->SetTextColor(text);
        dc->SetBkColor(back);
        return reinterpret_cast<LRESULT>(answer);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(cColourParent, cRecordingWnd)
ON_MESSAGE(WM_CTLCOLOREDIT, OnCtlColor)
ON_MESSAGE(WM_CTLCOLORSTATIC, OnCtlColor)
END_MESSAGE_MAP()

// An edit that colours itself through the reflected message.
class cTintedEdit : public CEdit {
public:
    CBrush brush;
    UINT kind = 0;
    // The kind is stored before the brush is checked, so a test can see that the edit was asked
    // even when it declines with null. The background colour set here differs from the test's
    // green brush, so the two can't be confused in a pixel.
    HBRUSH CtlColor(CDC* pDC, UINT nCtlColor) {
        kind = nCtlColor;
        if (!brush.GetSafeHandle()) return nullptr;
        pDC->SetBkColor(RGB(1, 2, 3));
        return brush;
    }

protected:
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(cTintedEdit, CEdit)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class EditTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(parent.CreateEx(0, nullptr, L"edit", WS_VISIBLE, 100, 50, 300, 100, nullptr, nullptr));
        ASSERT_TRUE(
            edit.Create(WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, CRect(10, 10, 210, 30), &parent, kEditId));
        edit.SetFocus();
        PumpMessages();
        parent.log.clear();
    }
    // Destroying the parent takes the child edit's window with it; pumping follows while both C++
    // objects still exist.
    void TearDown() override {
        parent.DestroyWindow();
        PumpMessages();
    }
    // Invalidating forces a repaint, and with it a new colour request. The sampled point is near
    // the right end of the 200 by 20 edit, clear of short text.
    COLORREF Field() {
        edit.Invalidate();
        PumpMessages();
        return RenderedPixel(edit, 195, 10);
    }
    cColourParent parent;
    cTintedEdit edit;
};

TEST_F(EditTest, TypingNotifiesAndTheProgramsChangesDoNot) {
    Type(edit, Qt::Key_1, L"1");
    Type(edit, Qt::Key_2, L"2");
    Type(edit, Qt::Key_Left);
    Type(edit, Qt::Key_A, L"a");
    EXPECT_EQ(TextOf(edit), L"1a2");
    Type(edit, Qt::Key_Backspace, L"\b");
    Type(edit, Qt::Key_Delete);
    EXPECT_EQ(TextOf(edit), L"1");
    // Three characters, Backspace and Delete make five changes; Left makes none. The comparison is
    // exact, so a notification of another kind would fail it too.
    EXPECT_EQ(Codes(parent, kEditId), std::vector<UINT>(5, EN_CHANGE));

    parent.log.clear();
    edit.SetWindowText(L"hello");
    // The end is exclusive: 1 to 3 covers "el", which ReplaceSel turns into "EE".
    edit.SetSel(1, 3);
    int a = 0, b = 0;
    edit.GetSel(a, b);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(1, 3));
    edit.ReplaceSel(L"EE");
    EXPECT_EQ(TextOf(edit), L"hEElo");
    // 0 to -1 selects everything, read back as 0 to 5. This selection is still there when typing
    // starts below.
    edit.SetSel(0, -1);
    edit.GetSel(a, b);
    EXPECT_EQ(std::make_pair(a, b), std::make_pair(0, 5));
    EXPECT_TRUE(Codes(parent, kEditId).empty());

    // Typing replaces the selection; the limit and ES_NUMBER hold for typing.
    edit.LimitText(3);
    // The 7 replaces all five selected characters, so the limit of 3 leaves room for 8 and 9 as
    // well.
    Type(edit, Qt::Key_7, L"7");
    Type(edit, Qt::Key_8, L"8");
    edit.ModifyStyle(0, ES_NUMBER);
    Type(edit, Qt::Key_X, L"x");
    Type(edit, Qt::Key_9, L"9");
    Type(edit, Qt::Key_6, L"6"); // over the limit
    EXPECT_EQ(TextOf(edit), L"789");

    // Read-only: no typing, no deleting, no notification.
    parent.log.clear();
    edit.SetReadOnly(TRUE);
    EXPECT_TRUE(edit.IsReadOnly());
    // Home puts the caret before the 7, so Delete would have something to remove if the edit were
    // not read-only.
    Type(edit, Qt::Key_Home);
    Type(edit, Qt::Key_Delete);
    Type(edit, Qt::Key_5, L"5");
    EXPECT_EQ(TextOf(edit), L"789");
    EXPECT_TRUE(Codes(parent, kEditId).empty());
}

TEST_F(EditTest, ColoursComeFromTheParentThenTheControlThenTheSystem) {
    CBrush parentBrush(RGB(10, 20, 30));
    struct S_Case {
        const char* name;
        bool readOnly;
        bool parentAnswers;
        bool editAnswers;
        COLORREF field;
        UINT reflectedKind; // 0: not reflected
    };
    // Read-only changes both the system colour and the message kind, from edit to static. In the
    // last row both answer, and the parent's brush wins without the edit being asked.
    const S_Case cases[] = {
        {"system, editable", false, false, false, GetSysColor(COLOR_WINDOW), CTLCOLOR_EDIT},
        {"system, read-only", true, false, false, GetSysColor(COLOR_BTNFACE), CTLCOLOR_STATIC},
        {"the control itself", true, false, true, RGB(0, 255, 0), CTLCOLOR_STATIC},
        {"the parent first", false, true, true, RGB(10, 20, 30), 0},
    };
    for (const S_Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit.SetReadOnly(c.readOnly);
        parent.answer = c.parentAnswers ? static_cast<HBRUSH>(parentBrush) : nullptr;
        // Drops the brush of the case before, so each case starts with an edit that declines
        // unless the next line gives it a brush.
        edit.brush.DeleteObject();
        if (c.editAnswers) edit.brush.CreateSolidBrush(RGB(0, 255, 0));
        // Reset just before Field repaints, so a kind left by an earlier paint can't pass for this
        // case's.
        edit.kind = 0;
        EXPECT_EQ(Field(), c.field);
        EXPECT_EQ(edit.kind, c.reflectedKind);
    }
}

} // namespace
