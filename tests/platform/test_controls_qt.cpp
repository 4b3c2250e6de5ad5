// The controls that are Qt widgets, per control: what the user does through real Qt input and what it
// notifies, against what the program's own calls do (nothing); the clipboard between edits; the limit and
// digits-only rules against pasted text; and the common controls of a dialog template.
#include "harness.h"
#include "ui/controls.h"
#include "ui/ctl_datetime.h"
#include "ui/ctl_edit.h"
#include "ui/ctl_listview.h"
#include "ui/ctl_progress.h"
#include "ui/ctl_tab.h"
#include "ui/ctl_updown.h"
#include "ui/dialog.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QDateTimeEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTabBar>
#include <QToolButton>
#include <Qt>

#include <string>
#include <tuple>
#include <utility>

using namespace vaztest;

namespace {

// A parent that records its WM_COMMAND and WM_NOTIFY codes per control, and may refuse notifications.
class cParent : public cRecordingWnd {
public:
    // Answer given to WM_NOTIFY: 0 lets the proposed change go ahead, nonzero refuses it.
    // WM_COMMAND does not use it. Clear() leaves it as it is, so a test that sets it must put it
    // back itself.
    LRESULT refuse = 0;
    std::vector<std::pair<int, UINT>> notes; // (id, code) of WM_COMMAND and WM_NOTIFY, in order
    // Copies of the notification structures, taken while the message is handled, since the
    // sender's structure need not outlive the call.
    std::vector<NMUPDOWN> deltas;
    std::vector<SYSTEMTIME> times;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // A nonzero lParam is the control's window; menu and accelerator commands carry zero there
        // and are left out of the notes.
        if (message == WM_COMMAND && lParam) notes.emplace_back(LOWORD(wParam), HIWORD(wParam));
        if (message == WM_NOTIFY) {
            const auto* nm = reinterpret_cast<const NMHDR*>(lParam);
            notes.emplace_back(static_cast<int>(nm->idFrom), nm->code);
            // NMHDR is the first member of the larger structures, so the code in it decides which
            // of them lParam may be read as.
            if (nm->code == UDN_DELTAPOS) deltas.push_back(*reinterpret_cast<const NMUPDOWN*>(lParam));
            if (nm->code == DTN_DATETIMECHANGE)
                times.push_back(reinterpret_cast<const NMDATETIMECHANGE*>(lParam)->st);
            // Returning here skips the base class, so WM_NOTIFY appears in the notes but not in
            // the recorder's log or journal.
            return refuse;
        }
        return cRecordingWnd::WindowProc(message, wParam, lParam);
    }
};

// A shown parent window for the controls. The tests keep their controls as locals, so these go out
// of scope before TearDown destroys the parent. A failed assertion in SetUp keeps the test body
// from running.
class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(
            parent.CreateEx(0, nullptr, L"controls", WS_VISIBLE, 100, 50, 420, 300, nullptr, nullptr));
        PumpMessages();
    }
    void TearDown() override {
        parent.DestroyWindow();
        PumpMessages();
    }
    // Filters the notes by control id and keeps their order of arrival. WM_COMMAND and WM_NOTIFY
    // codes come out in one sequence.
    std::vector<UINT> Codes(int id) {
        std::vector<UINT> out;
        for (auto [from, code] : parent.notes)
            if (from == id) out.push_back(code);
        return out;
    }
    // Empties what the parent recorded through its own lists. Tests call it just before the action
    // under test, so that what creation or preparation sent is not counted.
    void Clear() {
        parent.notes.clear();
        parent.deltas.clear();
        parent.times.clear();
    }
    // Key and text are passed separately because the Qt key code alone inserts nothing; keys such
    // as Up go without text. The pump at the end lets queued notifications arrive before the
    // caller checks them.
    void Type(const CWnd& w, int key, const wchar_t* text = L"") {
        KeyPress(w, key, text);
        KeyRelease(w, key);
        PumpMessages();
    }
    cParent parent;
};

// Reaches the Qt widget inside a control, searching below the control's own widget and not testing
// that widget itself. Gives null when the control has no widget or no descendant of type T, so
// callers assert before they use it.
template <class T> T* Qt_(const CWnd& w) {
    QWidget* top = WidgetOf(w);
    return top ? top->findChild<T*>() : nullptr;
}

} // namespace

TEST_F(ControlsTest, EditsShareTheClipboardAndKeepTheirRulesAgainstPastedText) {
    CEdit a, b;
    ASSERT_TRUE(a.Create(WS_VISIBLE | WS_BORDER, CRect(10, 10, 200, 32), &parent, 1));
    ASSERT_TRUE(b.Create(WS_VISIBLE | WS_BORDER | ES_NUMBER, CRect(10, 40, 200, 62), &parent, 2));
    b.LimitText(4);
    b.SetWindowText(L"12");
    a.SetWindowText(L"345678");
    PumpMessages();
    Clear();

    struct S_Case {
        const char* what;
        const wchar_t* clipboard;
        const wchar_t* before;
        const wchar_t* after;
        bool notified;
    };
    // With "12" in the field and a limit of 4 there is room for two characters, so "345678"
    // contributes "34" and gives "1234". "9x" is not trimmed to "9": one letter refuses the whole
    // paste. A paste that changes nothing must not notify either.
    const S_Case cases[] = {
        {"digits cut to the limit", L"345678", L"12", L"1234", true},
        {"letters refused whole", L"9x", L"1", L"1", false},
        {"nothing room left", L"5", L"1234", L"1234", false},
    };
    for (const S_Case& c : cases) {
        SCOPED_TRACE(c.what);
        b.SetWindowText(c.before);
        // Drops the selection, then puts the cursor at the end. A selection left over would be
        // replaced by the paste and free room under the limit, which would change the expected
        // text.
        b.SetSel(-1, 0);
        b.SetSel(static_cast<int>(std::wcslen(c.before)), static_cast<int>(std::wcslen(c.before)));
        QApplication::clipboard()->setText(QString::fromWCharArray(c.clipboard));
        // Cleared after the text is set up, so the count below belongs to the paste alone.
        Clear();
        b.Paste();
        PumpMessages();
        EXPECT_EQ(TextOf(b), c.after);
        EXPECT_EQ(Codes(2).size(), c.notified ? 1u : 0u);
    }

    // Copy from one edit, paste into the other: the user's action, so the target notifies.
    a.SetSel(0, 3);
    a.Copy();
    // Emptied first, so that the three characters copied ("345") fit under the limit of 4.
    b.SetWindowText(L"");
    Clear();
    b.Paste();
    EXPECT_EQ(TextOf(b), L"345");
    EXPECT_EQ(Codes(2), std::vector<UINT>{EN_CHANGE});
    EXPECT_TRUE(Codes(1).empty()) << "copying changes nothing";

    // The program's text passes the rules (longer than the limit, not digits) and notifies nothing.
    b.SetWindowText(L"abcdef");
    EXPECT_EQ(TextOf(b), L"abcdef");
    // The notes were not cleared since the paste: the single EN_CHANGE is still that one, which
    // shows that SetWindowText added none.
    EXPECT_EQ(Codes(2), std::vector<UINT>{EN_CHANGE});

    // Focus comes and goes with notifications.
    Clear();
    a.SetFocus();
    b.SetFocus();
    // Moving the focus from one edit to the other notifies the loser before the winner, hence
    // EN_KILLFOCUS of 1 ahead of EN_SETFOCUS of 2.
    EXPECT_EQ(parent.notes,
              (std::vector<std::pair<int, UINT>>{{1, EN_SETFOCUS}, {1, EN_KILLFOCUS}, {2, EN_SETFOCUS}}));
}

TEST_F(ControlsTest, MultiLineEditsBreakLinesWithCrLfAndTakeReturnOnlyWhenAsked) {
    CEdit box, line;
    ASSERT_TRUE(
        box.Create(WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL,
                   CRect(10, 10, 200, 90), &parent, 1));
    // Multi-line by style, but with horizontal scrolling and no vertical scrolling; the checks
    // below expect a QLineEdit for this combination.
    ASSERT_TRUE(line.Create(WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_WANTRETURN | ES_AUTOHSCROLL,
                            CRect(10, 100, 200, 120), &parent, 2));
    box.LimitText(5);
    box.SetFocus();
    PumpMessages();
    Clear();
    Type(box, Qt::Key_A, L"a");
    Type(box, Qt::Key_Return, L"\r");
    Type(box, Qt::Key_B, L"b");
    Type(box, Qt::Key_C, L"c"); // "a" CR LF "bc": five characters
    Type(box, Qt::Key_D, L"d"); // over the limit
    EXPECT_EQ(TextOf(box), L"a\r\nbc");
    // Four changes for five keys: a, Return, b and c each notify once, while the refused d does
    // not. Return counts as one change although it adds two characters.
    EXPECT_EQ(Codes(1), std::vector<UINT>(4, EN_CHANGE));
    auto* text = Qt_<QPlainTextEdit>(box);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    box.SetWindowText(L"x\r\ny");
    EXPECT_EQ(TextOf(box), L"x\r\ny");
    int s = 0, e = 0;
    // In "x\r\ny" the x is at 0, CR at 1, LF at 2 and y at 3, so 3 to 4 selects the y. Counting
    // the line break as one position would put y at 2.
    box.SetSel(3, 4);
    box.GetSel(s, e);
    EXPECT_EQ(std::make_pair(s, e), std::make_pair(3, 4)) << "positions count CR LF as two";

    // Read-only, the field shows the dialog's face, as a one-line edit does.
    CEdit shown;
    ASSERT_TRUE(shown.Create(WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_READONLY,
                             CRect(210, 10, 400, 90), &parent, 3));
    PumpMessages();
    // A point near the middle of the empty 190 x 80 field, clear of the border and the scroll bar,
    // so the pixel is plain background.
    EXPECT_EQ(RenderedPixel(shown, 100, 40), GetSysColor(COLOR_BTNFACE));

    // Return: wanted by both (the one-line field swallows it); the dialog keeps it for a plain edit.
    EXPECT_TRUE(::SendMessage(box, WM_GETDLGCODE, VK_RETURN, 0) & DLGC_WANTALLKEYS);
    EXPECT_TRUE(::SendMessage(line, WM_GETDLGCODE, VK_RETURN, 0) & DLGC_WANTALLKEYS);
    EXPECT_NE(Qt_<QLineEdit>(line), nullptr) << "a multi-line edit without vertical scrolling is one line";
    line.SetFocus();
    Clear();
    Type(line, Qt::Key_Return, L"\r");
    EXPECT_EQ(TextOf(line), L"");
    EXPECT_TRUE(Codes(2).empty());
}

TEST_F(ControlsTest, UpDownNotifiesTheProposedChangeAndRepeatsWhileHeld) {
    CSpinButtonCtrl spin;
    ASSERT_TRUE(spin.Create(WS_VISIBLE, CRect(10, 10, 27, 30), &parent, 7));
    PumpMessages();
    auto* up = WidgetOf(spin)->findChild<QToolButton*>(QStringLiteral("up"));
    auto* down = WidgetOf(spin)->findChild<QToolButton*>(QStringLiteral("down"));
    ASSERT_TRUE(up && down);
    // The button's centre is in the button's own coordinates; it is mapped to the spin control's,
    // because the click is sent to the control as a whole.
    auto centre = [&](QToolButton* b) {
        QPoint p = b->mapTo(WidgetOf(spin), b->rect().center());
        return CPoint(p.x(), p.y());
    };
    spin.SetPos(50);
    Clear();
    struct S_Case {
        const char* what;
        bool upArrow;
        LRESULT answer;
        int delta;
        int posAfter;
    };
    // The cases run on one control and build on each other: from 50, up gives 49, down returns to
    // 50, and the refused step leaves 50. Reordering them changes the expected positions.
    const S_Case cases[] = {
        {"up gives -1 in the default range", true, 0, -1, 49},
        {"down gives +1", false, 0, +1, 50},
        {"a refused change keeps the position", true, 1, -1, 50},
    };
    for (const S_Case& c : cases) {
        SCOPED_TRACE(c.what);
        Clear();
        parent.refuse = c.answer;
        MouseClick(spin, centre(c.upArrow ? up : down));
        PumpMessages();
        ASSERT_EQ(parent.deltas.size(), 1u);
        // The delta is what the control proposes, sent before the position moves. In the refused
        // case it is still -1 although the position stays at 50.
        EXPECT_EQ(parent.deltas[0].iDelta, c.delta);
        EXPECT_EQ(parent.deltas[0].hdr.idFrom, 7u);
        EXPECT_EQ(spin.GetPos(), c.posAfter);
    }
    parent.refuse = 0;
    // A normal range turns the arrows round; the program's own calls say nothing.
    Clear();
    spin.SetRange32(0, 10);
    // 20 lies outside 0 to 10 and is clamped to 10. The click on the down arrow then starts from
    // there and gives 9, where in the default range down counted upwards.
    spin.SetPos(20);
    EXPECT_EQ(spin.GetPos(), 10);
    EXPECT_TRUE(parent.notes.empty());
    MouseClick(spin, centre(down));
    PumpMessages();
    ASSERT_EQ(parent.deltas.size(), 1u);
    EXPECT_EQ(parent.deltas[0].iDelta, -1);
    EXPECT_EQ(spin.GetPos(), 9);

    // Held down, the arrow repeats.
    Clear();
    MousePress(spin, centre(up));
    // Pressed without a release, the arrow must go on by itself. The wait ends at three
    // notifications; the check after the release allows for more, since a repeat may still slip
    // in.
    PumpUntil([&] { return parent.deltas.size() >= 3; });
    MouseRelease(spin, centre(up));
    EXPECT_GE(parent.deltas.size(), 3u);
}

TEST_F(ControlsTest, ProgressBarHasA32BitRangeAndClampsItsPosition) {
    CProgressCtrl bar;
    ASSERT_TRUE(bar.Create(WS_VISIBLE, CRect(10, 10, 210, 25), &parent, 3));
    int lo = 0, hi = 0;
    bar.GetRange(lo, hi);
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(0, 100));
    // Both bounds lie outside what 16 bits can hold, so a range cut to that width would come back
    // different.
    bar.SetRange32(-100000, 200000);
    bar.GetRange(lo, hi);
    EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(-100000, 200000));
    // SetPos returns the position before the call: 0 here, then 150000. The second call asks for
    // 900000 and is clamped to 200000, which GetPos shows.
    EXPECT_EQ(bar.SetPos(150000), 0);
    EXPECT_EQ(bar.SetPos(900000), 150000);
    EXPECT_EQ(bar.GetPos(), 200000) << "clamped to the upper bound";
    bar.SetPos(-900000);
    EXPECT_EQ(bar.GetPos(), -100000);
    bar.SetRange32(0, 100);
    // The position was -100000; the new range starts at 0, so it is raised to that bound without a
    // SetPos.
    EXPECT_EQ(bar.GetPos(), 0) << "the position moves into a new range";
    bar.SetPos(95);
    bar.StepIt();
    // The step is left at its default. From 95 a step of 10 reaches 105, five past the upper
    // bound, and the excess carries over from the lower bound to give 5.
    EXPECT_EQ(bar.GetPos(), 5) << "stepping past the end starts again";
    EXPECT_TRUE(parent.notes.empty());
}

TEST_F(ControlsTest, DateTimePickersNotifyTheUsersChangesAndKeepTheirDate) {
    CDateTimeCtrl time, date;
    ASSERT_TRUE(time.Create(WS_VISIBLE | DTS_TIMEFORMAT, CRect(10, 10, 200, 30), &parent, 4));
    ASSERT_TRUE(date.Create(WS_VISIBLE | DTS_SHORTDATEFORMAT, CRect(10, 40, 200, 60), &parent, 5));
    PumpMessages();
    Clear();
    // The fields are year, month, day of the week, day, hour, minute, second and millisecond: 5
    // November 2024, 09:41:17. The day of the week is left at 0.
    SYSTEMTIME st{2024, 11, 0, 5, 9, 41, 17, 0};
    EXPECT_TRUE(time.SetTime(&st));
    EXPECT_TRUE(date.SetTime(&st));
    // Month 13 and day 40 do not exist. The refused call must leave the earlier time in place,
    // which the 41 minutes and 17 seconds read back further down confirm.
    SYSTEMTIME bad{2024, 13, 0, 40, 0, 0, 0, 0};
    EXPECT_FALSE(time.SetTime(&bad));
    EXPECT_TRUE(parent.notes.empty()) << "the program's own SetTime";

    // The user steps the hours up: the new time, and the date it was given.
    auto* edit = Qt_<QDateTimeEdit>(time);
    ASSERT_NE(edit, nullptr);
    EXPECT_FALSE(edit->calendarPopup());
    // The Up key steps the current section, so the hours are selected first; 9 then becomes 10 and
    // the other fields stay.
    edit->setCurrentSection(QDateTimeEdit::HourSection);
    time.SetFocus();
    Type(time, Qt::Key_Up);
    ASSERT_EQ(parent.times.size(), 1u);
    EXPECT_EQ(parent.times[0].wHour, 10);
    SYSTEMTIME now{};
    EXPECT_EQ(time.GetTime(&now), GDT_VALID);
    // A time picker does not show the date, yet the one passed to SetTime must come back with the
    // changed hour.
    EXPECT_EQ(std::make_tuple(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond),
              std::make_tuple(2024, 11, 5, 10, 41, 17));
    EXPECT_EQ(Codes(4), std::vector<UINT>{DTN_DATETIMECHANGE});

    // The date picker drops a calendar down.
    auto* dateEdit = Qt_<QDateTimeEdit>(date);
    ASSERT_NE(dateEdit, nullptr);
    EXPECT_TRUE(dateEdit->calendarPopup());
    EXPECT_FALSE(dateEdit->displayFormat().contains(QLatin1Char('H')));
}

TEST_F(ControlsTest, DatePickersShowTheYearInFourDigitsUnderEveryLocale) {
    // The default locale belongs to the whole process. The member takes the current one on
    // construction, and the destructor puts it back even when a failed assertion leaves the test
    // early.
    struct Restore {
        QLocale saved;
        ~Restore() { QLocale::setDefault(saved); }
    } restore;
    const SYSTEMTIME st{2018, 11, 0, 21, 12, 0, 0, 0};
    for (const char* name : {"de_DE", "en_US", "en_GB", "fr_FR"}) {
        SCOPED_TRACE(name);
        // Set before the picker is created, with a new picker for each locale. The short date
        // format of some locales, German among them, has a two-digit year, which the picker must
        // widen.
        QLocale::setDefault(QLocale(QString::fromLatin1(name)));
        CDateTimeCtrl date;
        ASSERT_TRUE(date.Create(WS_VISIBLE | DTS_SHORTDATEFORMAT, CRect(10, 40, 200, 60), &parent, 5));
        ASSERT_TRUE(date.SetTime(&st));
        const QString shown = Qt_<QDateTimeEdit>(date)->text();
        EXPECT_TRUE(shown.contains(QStringLiteral("2018"))) << shown.toStdString();
        if (std::string(name) == "de_DE") {
            EXPECT_EQ(shown, QStringLiteral("21.11.2018"));
        }
        date.DestroyWindow();
    }
}

TEST_F(ControlsTest, AClickInATimePickerSelectsTheFieldUnderItForTheDigitsTypedNext) {
    CDateTimeCtrl time;
    ASSERT_TRUE(time.Create(WS_VISIBLE | DTS_TIMEFORMAT, CRect(10, 10, 200, 30), &parent, 4));
    PumpMessages();
    SYSTEMTIME st{2024, 11, 0, 5, 9, 41, 17, 0};
    ASSERT_TRUE(time.SetTime(&st));
    auto* edit = Qt_<QDateTimeEdit>(time);
    auto* line = edit ? edit->findChild<QLineEdit*>() : nullptr;
    ASSERT_NE(line, nullptr);
    // The search below relies on this exact text: position 4 falls between the two digits of the
    // minutes.
    ASSERT_EQ(line->text(), QStringLiteral("09:41:17"));
    // A point of the text where a click puts the cursor inside the minutes ("09:4|1:17").
    const int y = line->height() / 2;
    // The point is found by asking the line edit, not computed, because glyph widths depend on the
    // font. If no point gives position 4, x reaches the width and the assertion stops the test.
    int x = 0;
    while (x < line->width() && line->cursorPositionAt(QPoint(x, y)) != 4) ++x;
    ASSERT_LT(x, line->width());
    const QPoint at = line->mapTo(edit, QPoint(x, y));
    MouseClick(time, CPoint(at.x(), at.y()));
    PumpMessages();
    // The two digits replace the minutes, 41 to 07. Had the click left the hours selected, the
    // result would be 07:41:17 and not 09:07:17.
    Type(time, Qt::Key_0, L"0");
    Type(time, Qt::Key_7, L"7");
    SYSTEMTIME now{};
    EXPECT_EQ(time.GetTime(&now), GDT_VALID);
    EXPECT_EQ(std::make_tuple(now.wHour, now.wMinute, now.wSecond), std::make_tuple(9, 7, 17))
        << line->text().toStdString();
}

TEST_F(ControlsTest, AGroupBoxFramesItsWholeRectWithTheTitleOnTheTopLine) {
    CButton group;
    ASSERT_TRUE(group.Create(L"Pan &Control", WS_VISIBLE | BS_GROUPBOX, CRect(10, 10, 210, 130), &parent, 7));
    PumpMessages();
    const QImage shown = WidgetOf(group)->grab().toImage();
    // The control's rectangle is 200 x 120, and the fixed pixel positions below hold only if the
    // image has one pixel per unit.
    ASSERT_EQ(shown.size(), QSize(200, 120));
    // QRgb and COLORREF store red and blue in opposite places, so the pixel is rebuilt with RGB
    // before it is compared with a system colour.
    const auto at = [&](int x, int y) {
        const QRgb c = shown.pixel(x, y);
        return RGB(qRed(c), qGreen(c), qBlue(c));
    };
    const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
    // An etched edge on every side, the bottom and right ones on the control's last two rows and columns.
    EXPECT_EQ(std::make_pair(at(100, 118), at(100, 119)), std::make_pair(shadow, light)) << "bottom";
    EXPECT_EQ(std::make_pair(at(198, 60), at(199, 60)), std::make_pair(shadow, light)) << "right";
    EXPECT_EQ(std::make_pair(at(0, 60), at(1, 60)), std::make_pair(shadow, light)) << "left";
    // The top line's row depends on the title's height, so it is searched for in column 3, right
    // of the left edge and left of the title. The search is bounded at row 60.
    int top = 0;
    while (top < 60 && at(3, top) != shadow) ++top;
    EXPECT_EQ(at(3, top + 1), light) << "top";
    EXPECT_EQ(at(180, top), shadow) << "the top line goes on after the title";
    // The title's glyphs lie above and below that line.
    int first = -1, last = -1;
    // Takes the first and last rows with a dark pixel in the area of the title. If none is found,
    // both stay -1 and the second check below fails.
    for (int y = 0; y < 40; ++y)
        for (int x = 10; x < 60; ++x)
            if (qGray(shown.pixel(x, y)) < 128) {
                if (first < 0) first = y;
                last = y;
            }
    EXPECT_LT(first, top);
    EXPECT_GT(last, top);
}

TEST_F(ControlsTest, ListViewColumnsItemsDataAndTheUsersSelection) {
    CListCtrl list;
    ASSERT_TRUE(list.Create(WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS, CRect(10, 10, 400, 200),
                            &parent, 6));
    EXPECT_EQ(list.InsertColumn(0, L"Name", LVCFMT_LEFT, 80), 0);
    EXPECT_EQ(list.InsertColumn(5, L"Value", LVCFMT_RIGHT, 60), 1) << "past the end appends";
    EXPECT_EQ(list.GetColumnWidth(0), 80);
    EXPECT_EQ(list.GetColumnWidth(1), 60);
    for (int i = 0; i < 4; ++i) {
        // Index 99 is past the end, so each row is appended and the returned index is the real
        // one, i.
        EXPECT_EQ(list.InsertItem(99, (L"item " + std::to_wstring(i)).c_str()), i);
        list.SetItemText(i, 1, std::to_wstring(i * 10).c_str());
        list.SetItemData(i, 100 + i);
    }
    // Inserting at the top moves the other rows down by one: "item 1" goes from row 1 to row 2 and
    // takes its second column (10) and its data (101) along.
    EXPECT_EQ(list.InsertItem(0, L"first"), 0);
    EXPECT_EQ(list.GetItemCount(), 5);
    EXPECT_EQ(list.GetItemText(2, 0), L"item 1");
    EXPECT_EQ(list.GetItemText(2, 1), L"10");
    EXPECT_EQ(list.GetItemData(2), 101u);
    // Row 1 is selected by the program here, so the user's click on it later changes no selection
    // and sends no LVN_ITEMCHANGED.
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    EXPECT_EQ(list.GetSelectedCount(), 1u);
    EXPECT_TRUE(parent.notes.empty()) << "the program's own changes";
    PumpMessages();

    // A click selects one row, a shifted click extends: the changes reach the parent.
    CRect r1, r3;
    ASSERT_TRUE(list.GetItemRect(1, &r1));
    ASSERT_TRUE(list.GetItemRect(3, &r3));
    Clear();
    MouseClick(list, r1.CenterPoint());
    // Shift and click on row 3, as the user does, on the list's own view.
    QWidget* view = WidgetOf(list)->focusProxy();
    ASSERT_NE(view, nullptr);
    // In a Qt scroll area the mouse events belong to the viewport, a child of the view that Qt
    // gives this object name. The point must therefore be mapped from the list's coordinates into
    // the viewport's.
    QWidget* viewport = view->findChild<QWidget*>(QStringLiteral("qt_scrollarea_viewport"));
    ASSERT_NE(viewport, nullptr);
    QPointF at = QPointF(viewport->mapFrom(WidgetOf(list), QPoint(r3.CenterPoint().x, r3.CenterPoint().y)));
    for (auto type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        // The event is built by hand to carry the Shift modifier. On release the left button is
        // the cause but no longer held, hence NoButton in the set of pressed buttons.
        QMouseEvent e(type, at, viewport->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::ShiftModifier);
        QCoreApplication::sendEvent(viewport, &e);
    }
    PumpMessages();
    std::vector<int> selected;
    for (POSITION pos = list.GetFirstSelectedItemPosition(); pos;)
        selected.push_back(list.GetNextSelectedItem(pos));
    EXPECT_EQ(selected, (std::vector<int>{1, 2, 3}));
    const std::vector<UINT> codes = Codes(6);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), LVN_ITEMCHANGED), 2) << "rows 2 and 3 (1 was selected)";
    EXPECT_EQ(std::count(codes.begin(), codes.end(), NM_CLICK), 2);

    // Index -1 addresses all rows at once; all five come back selected because the list was
    // created without the single-selection style.
    list.SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
    selected.clear();
    for (POSITION pos = list.GetFirstSelectedItemPosition(); pos;)
        selected.push_back(list.GetNextSelectedItem(pos));
    EXPECT_EQ(selected, (std::vector<int>{0, 1, 2, 3, 4})) << "multiple selection";
    EXPECT_TRUE(list.DeleteAllItems());
    EXPECT_EQ(list.GetItemCount(), 0);
}

TEST_F(ControlsTest, TabsNotifyTheUsersChangeAndMayBeRefused) {
    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_VISIBLE, CRect(10, 10, 400, 250), &parent, 8));
    for (const wchar_t* t : {L"Display", L"Cursors", L"Settings"}) tabs.InsertItem(tabs.GetItemCount(), t);
    EXPECT_EQ(tabs.GetCurSel(), 0);
    // SetCurSel returns the tab that was selected before, 0, and being the program's own call it
    // sends neither notification.
    EXPECT_EQ(tabs.SetCurSel(2), 0);
    EXPECT_TRUE(parent.notes.empty());
    PumpMessages();
    CRect tab1;
    ASSERT_TRUE(tabs.GetItemRect(1, &tab1));
    MouseClick(tabs, tab1.CenterPoint());
    PumpMessages();
    EXPECT_EQ(tabs.GetCurSel(), 1);
    // TCN_SELCHANGING comes while the old tab is still current and may be refused; TCN_SELCHANGE
    // follows once the change is made. With a refusal the second one is missing, as the next click
    // shows.
    EXPECT_EQ(Codes(8), (std::vector<UINT>{TCN_SELCHANGING, TCN_SELCHANGE}));
    Clear();
    parent.refuse = 1;
    CRect tab0;
    tabs.GetItemRect(0, &tab0);
    MouseClick(tabs, tab0.CenterPoint());
    PumpMessages();
    EXPECT_EQ(tabs.GetCurSel(), 1) << "refused";
    EXPECT_EQ(Codes(8), std::vector<UINT>{TCN_SELCHANGING});
    // The display area lies below the tabs, inside the frame.
    CRect area(0, 0, 390, 240);
    tabs.AdjustRect(FALSE, &area);
    EXPECT_GT(area.top, tab1.bottom - 1);
    EXPECT_LT(area.Width(), 390);
    // TRUE goes the other way, from display area to outer rectangle, and must undo the first call
    // exactly: both directions use the same margins.
    tabs.AdjustRect(TRUE, &area);
    EXPECT_EQ(area, CRect(0, 0, 390, 240));
}

TEST_F(ControlsTest, ButtonsCheckBoxesAndStaticsFollowTheirStyles) {
    CButton autoCheck, plainCheck, group;
    CStatic path;
    ASSERT_TRUE(
        autoCheck.Create(L"&Auto", WS_VISIBLE | BS_AUTOCHECKBOX, CRect(10, 10, 150, 30), &parent, 10));
    ASSERT_TRUE(plainCheck.Create(L"Plain", WS_VISIBLE | BS_CHECKBOX, CRect(10, 40, 150, 60), &parent, 11));
    ASSERT_TRUE(group.Create(L"Group", WS_VISIBLE | BS_GROUPBOX, CRect(5, 5, 200, 70), &parent, 12));
    ASSERT_TRUE(path.Create(L"/home/user/snapshots/2024/november/kitchen.dez", WS_VISIBLE | SS_PATHELLIPSIS,
                            CRect(10, 80, 150, 95), &parent, 13));
    PumpMessages();
    autoCheck.SetCheck(BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(parent, 10), BST_CHECKED);
    EXPECT_TRUE(parent.notes.empty());
    CRect r;
    autoCheck.GetClientRect(&r);
    // Near the left edge at half height, where the box itself is drawn.
    MouseClick(autoCheck, CPoint(8, r.Height() / 2));
    plainCheck.GetClientRect(&r);
    MouseClick(plainCheck, CPoint(8, r.Height() / 2));
    PumpMessages();
    // The program had checked it, so one click clears it. The plain box was clear and stays so,
    // though both report BN_CLICKED.
    EXPECT_EQ(autoCheck.GetCheck(), BST_UNCHECKED) << "an automatic check box turns itself off";
    EXPECT_EQ(plainCheck.GetCheck(), BST_UNCHECKED) << "a plain one waits for its owner";
    EXPECT_EQ(parent.notes, (std::vector<std::pair<int, UINT>>{{10, BN_CLICKED}, {11, BN_CLICKED}}));
    EXPECT_EQ(::SendMessage(group, WM_GETDLGCODE, 0, 0), static_cast<LRESULT>(DLGC_STATIC));

    // The path's folders give way to the file name.
    auto* label = Qt_<QLabel>(path);
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->text().endsWith(QStringLiteral("/kitchen.dez"))) << label->text().toStdString();
    EXPECT_TRUE(label->text().contains(QChar(0x2026)));
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("/h")));
    // Shortening affects what the label shows; the control's own text keeps the full path for
    // those who read it.
    EXPECT_EQ(TextOf(path), L"/home/user/snapshots/2024/november/kitchen.dez");
}

TEST_F(ControlsTest, ADisabledControlTakesNoInputUntilEnabled) {
    CButton go;
    ASSERT_TRUE(
        go.Create(L"Go", WS_VISIBLE | WS_DISABLED | BS_PUSHBUTTON, CRect(10, 10, 90, 35), &parent, 20));
    PumpMessages();
    CRect r;
    go.GetClientRect(&r);
    // Each state comes up twice, starting with the one the button was created in, so switching
    // back and forth is tested and not just the first change.
    for (BOOL enable : {FALSE, TRUE, FALSE, TRUE}) {
        SCOPED_TRACE(enable);
        go.EnableWindow(enable);
        Clear();
        MouseClick(go, r.CenterPoint());
        PumpMessages();
        EXPECT_EQ(Codes(20).size(), enable ? 1u : 0u);
        EXPECT_EQ(Qt_<QAbstractButton>(go)->isEnabled(), enable != FALSE);
    }
}

// The common controls of a template are the real classes, in dialog-unit geometry.
TEST(DialogTemplate, CreatesTheCommonControls) {
    S_DialogTemplate t;
    t.style = WS_POPUP | WS_CAPTION;
    t.cx = 200;
    t.cy = 120;
    t.caption = "Common controls";
    // Positions and sizes are in dialog units and stored in 16-bit fields. Child and visible
    // styles are added here, so the calls below pass just what is particular to the control.
    auto add = [&](const char* cls, int id, DWORD style, int x, int y, int cx, int cy) {
        S_DialogControl c;
        c.className = cls;
        c.id = id;
        c.style = WS_CHILD | WS_VISIBLE | style;
        c.x = std::int16_t(x), c.y = std::int16_t(y), c.cx = std::int16_t(cx), c.cy = std::int16_t(cy);
        t.controls.push_back(c);
    };
    add("msctls_progress32", 1, WS_BORDER, 6, 6, 186, 10);
    add("msctls_updown32", 2, 0, 6, 20, 11, 12);
    add("SysDateTimePick32", 3, DTS_TIMEFORMAT, 20, 20, 80, 12);
    add("SysListView32", 4, LVS_REPORT | WS_BORDER, 6, 36, 186, 50);
    add("SysTabControl32", 5, 0, 6, 90, 186, 24);
    CDialog dlg;
    ASSERT_TRUE(dlg.CreateIndirect(t));
    // GetDlgItem returns the base type. The cast gives null if the dialog made a plain window for
    // the class name, so it proves that the matching C++ class was created.
    EXPECT_NE(dynamic_cast<CProgressCtrl*>(dlg.GetDlgItem(1)), nullptr);
    EXPECT_NE(dynamic_cast<CSpinButtonCtrl*>(dlg.GetDlgItem(2)), nullptr);
    EXPECT_NE(dynamic_cast<CDateTimeCtrl*>(dlg.GetDlgItem(3)), nullptr);
    EXPECT_NE(dynamic_cast<CListCtrl*>(dlg.GetDlgItem(4)), nullptr);
    EXPECT_NE(dynamic_cast<CTabCtrl*>(dlg.GetDlgItem(5)), nullptr);
    CRect spin;
    dlg.GetDlgItem(2)->GetWindowRect(&spin);
    // Only the sizes are compared: the window rectangle is in screen coordinates, the converted
    // one relative to the dialog. Left 6 plus width 11 is 17, top 20 plus height 12 is 32.
    EXPECT_EQ(spin.Size(), DialogUnitsToPixels(CRect(6, 20, 17, 32), dlg.GetBaseUnits()).Size());
    dlg.DestroyWindow();
}
