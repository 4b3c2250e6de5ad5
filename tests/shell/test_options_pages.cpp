// The Options pages driven through their real controls with real input: the Display page's span edits,
// combo boxes and pan viewer, the Settings page's edits, spins, pickers and comment, the Properties
// page's texts, and the Cursors list.
#include "DataPage.h"
#include "DisplayControlDlg.h"
#include "PageRules.h"
#include "SettingsPage.h"
#include "ZidoredDoc.h"
#include "pages_fixture.h"
#include "resource.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <Qt>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

using namespace vaztest;
using namespace pagestest;

// GoogleTest finds this overload by argument-dependent lookup, so it stays outside the anonymous
// namespace below. With it, a failed rectangle comparison prints four edges.
void PrintTo(const CRect& r, std::ostream* os) {
    *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ")";
}

namespace {

std::wstring Text(CWnd& page, int id) {
    return TextOf(Item(page, id));
}

// A loaded snapshot of 20..30 degrees (100 raw units a degree) in °C, emissivity 1.
void MakeSnapshot(CZidoredDoc& doc) {
    cDEZ& s = *doc.GetSnapshot();
    s.m_pRaw = std::make_unique<int[]>(kDezPixels);
    // Every row holds the same left-to-right ramp. Integer division cuts the steps: x = 0 gives
    // 2000, x = 80 gives 2000 + 80000 / 159 = 2503, and x = 159 gives 3000, which matches the span
    // set below.
    for (int y = 0; y < kDezHeight; ++y)
        for (int x = 0; x < kDezWidth; ++x) s.m_pRaw[y * kDezWidth + x] = 2000 + x * 1000 / 159;
    s.Smooth(kDezWidth, kDezHeight);
    s.m_fRawPerDegree = 100.0f;
    // The unit id and its label are separate fields written directly here, so the two must be kept
    // in step by hand. Index 0 goes with K, 1 with °C and 2 with °F throughout these tests.
    s.m_nUnitId = s.m_UnitIds[1];
    s.m_strUnitLabel = "°C";
    // Emissivity is stored in whole percent, so 100 is shown as 1.00. The reflected temperature is
    // stored in hundredths of a degree Celsius whatever the unit, so 2000 is 20.00 °C.
    s.m_nEmissivity = 100;
    s.m_nReflectedTemp = 2000;
    s.m_nSpanLow = 2000;
    s.m_nSpanHigh = 3000;
    s.m_bLoaded = true;
    doc.m_ImageLoaded = 1;
    doc.m_Loading = 0;
}

// Shared setup for tests that need a live page. SetUp installs a message handler that records each
// id and answers IDOK, and fills the document; the test builds a page and passes it to Open, which
// hosts it in the sheet and zeroes the counters. After that, doc.marks, NewHints() and messages
// tell what the page did in response to the test's own input. Snapshot fields changed before Open
// appear in the page's first fill; those changed later need a Refresh.
class OptionsPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetZidoredMessageHandler([this](UINT id, UINT) {
            messages.push_back(id);
            return IDOK;
        });
        MakeSnapshot(doc);
    }
    void TearDown() override {
        // The sheet goes first and the queue is drained while the handler is still installed. The
        // handler captures this fixture, so it must be removed before the fixture dies.
        if (sheet.GetSafeHwnd()) sheet.DestroyWindow();
        PumpMessages();
        SetZidoredMessageHandler(nullptr);
    }
    // The page in a floating sheet of its own, shown.
    void Open(cOptionsPage& page) {
        // The document is attached before the window exists, so the controls are filled from it as
        // the page is built.
        page.SetDocument(&doc);
        sheet.AddPage(&page);
        ASSERT_TRUE(sheet.Create(nullptr, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE));
        PumpMessages();
        ASSERT_TRUE(page.HasWindow());
        // Building the page may itself touch the document, so counting starts only here. Tests
        // that expect zero marks or hints rely on this.
        doc.marks = 0;
        hints = doc.GetHintCount();
    }
    int NewHints() const { return doc.GetHintCount() - hints; }

    // Declared before the sheet, because members are destroyed in reverse order and the document
    // must outlive the windows that use it.
    cCountingDoc doc;
    CPropertySheet sheet{L"Options"};
    std::vector<UINT> messages;
    int hints = 0;
};

// ---------------------------------------------------------------------------------------------------------
// Display page

TEST(DisplayPage, PanViewerFitsTheFrameInThePicturesAspect) {
    // Even orientations fit a 4:3 picture and odd ones a 3:4 picture. Spare width is split between
    // both sides with the half pixel dropped: (279 - 220) / 2 = 29, so the left edge is 18 + 29 =
    // 47. Spare height is not split: the 100 x 300 frame keeps its top at 0.
    struct {
        RECT frame;
        int orientation;
        RECT fitted;
    } cases[] = {
        {{18, 176, 297, 341}, 0, {47, 176, 267, 341}}, // 220 x 165, 29 px in
        {{18, 176, 297, 341}, 2, {47, 176, 267, 341}},
        {{18, 176, 297, 341}, 1, {96, 176, 219, 341}}, // 123 x 165, 78 px in
        {{18, 176, 297, 341}, 3, {96, 176, 219, 341}},
        {{0, 0, 4, 3}, 0, {0, 0, 4, 2}},        // 4 x (1 / 1.3333334) truncates to 2
        {{0, 0, 100, 300}, 0, {0, 0, 100, 74}}, // narrow frame: full width
        {{5, 5, 5, 5}, 0, {5, 5, 5, 5}},        // empty frame stays empty
    };
    for (const auto& c : cases)
        EXPECT_EQ(cDisplayControlDlg::FitPanViewer(c.frame, c.orientation), CRect(c.fitted))
            << c.frame.right << "x" << c.frame.bottom << " o" << c.orientation;
}

TEST_F(OptionsPagesTest, DisplayPageBuildsFromItsTemplate) {
    cDisplayControlDlg page;
    Open(page);
    // The placeholder's dialog units (12, 108, 186, 102), each edge on its own: 279 x 165 pixels at the
    // base units 6 x 13 of an 8-point dialog font.
    EXPECT_EQ(DialogUnitsToPixels(CRect(12, 108, 198, 210), CSize(6, 13)), CRect(18, 176, 297, 341));
    // Uses the base units the page really has, since the dialog font found at run time need not
    // measure 6 x 13. The fixed check above shows why edges are converted one by one: 108 * 13 / 8
    // rounds to 176 and 210 * 13 / 8 to 341, a height of 165, while converting the height 102 by
    // itself would give 166.
    const CRect frame = DialogUnitsToPixels(CRect(12, 108, 198, 210), page.GetBaseUnits());
    EXPECT_EQ(page.PanFrame(), frame);
    CRect viewer;
    // GetWindowRect answers in screen coordinates, so the rectangle is brought into the page's
    // client area before it is compared with the fitted one.
    page.PanViewer().GetWindowRect(&viewer);
    page.ScreenToClient(&viewer);
    EXPECT_EQ(viewer, cDisplayControlDlg::FitPanViewer(frame, 0));
    EXPECT_TRUE(page.PanViewer().IsWindowVisible());
    EXPECT_EQ(page.PanViewer().GetObject(), doc.GetPanDisplay());
    EXPECT_EQ(page.PaletteCombo().GetCount(), 4);
    std::wstring text;
    page.InterpolationCombo().GetLBText(2, text);
    EXPECT_EQ(text, L"x4 (640x480)");
    EXPECT_EQ(page.ZoomCombo().GetCount(), 4);
    // The orientation list is filled although it is hidden, so its count is checked apart from its
    // visibility.
    EXPECT_FALSE(page.OrientationCombo().IsWindowVisible());
    EXPECT_EQ(page.OrientationCombo().GetCount(), 4);
    EXPECT_EQ(Text(page, IDC_DISP_SPAN_LOW), L"20.0 °C");
    EXPECT_EQ(Text(page, IDC_DISP_SPAN_HIGH), L"30.0 °C");
    EXPECT_EQ(Text(page, IDC_DISP_AUTO_SPAN), L"Auto Span");
    EXPECT_EQ(page.PaletteCombo().GetCurSel(), 1); // Ironbow
}

TEST_F(OptionsPagesTest, DisplayPageSpanEditsApplyCheckAndRelease) {
    cDisplayControlDlg page;
    Open(page);
    cDEZ& s = *doc.GetSnapshot();

    // Tabbing through by mouse without typing changes nothing.
    ClickCentre(Item(page, IDC_DISP_SPAN_LOW));
    ClickCentre(Item(page, IDC_DISP_SPAN_HIGH));
    // The third click takes the focus from the high edit, so by now both edits have gained and
    // lost it without a change.
    ClickCentre(Item(page, IDC_DISP_SPAN_LOW));
    EXPECT_EQ(doc.marks, 0);
    EXPECT_EQ(s.m_nSpanLow, 2000);
    EXPECT_EQ(s.m_nSpanHigh, 3000);

    // A typed low limit applies when the edit loses the focus.
    TypeInto(page, IDC_DISP_SPAN_LOW, L"25 deg");
    // Typing alone must not reach the snapshot; the value is applied by the click on the other
    // edit that follows. The text after the number is ignored, so "25 deg" reads as 25.
    EXPECT_EQ(s.m_nSpanLow, 2000);
    ClickCentre(Item(page, IDC_DISP_SPAN_HIGH));
    // Compared with the snapshot's own conversion and not with 2500, because converting between
    // raw values and temperatures is no exact round trip.
    EXPECT_EQ(s.m_nSpanLow, s.TemperatureToRaw(25.0));
    EXPECT_GT(doc.marks, 0);
    EXPECT_TRUE(messages.empty());

    // Refused limits keep the span, say why and give the focus back; the guard is released after each.
    struct {
        // The span is about 25 to 30 degrees when these rows run. So 35 as the low limit lies
        // above the high one (1055), 10 as the high limit lies below the low one (1054), and 400
        // degrees at 100 raw units each is near 40000, past the 16-bit maximum of 32767 (1053).
        int edit;
        const wchar_t* text;
        UINT message;
    } refused[] = {
        {IDC_DISP_SPAN_LOW, L"35", 1055},   {IDC_DISP_SPAN_HIGH, L"10", 1054},
        {IDC_DISP_SPAN_HIGH, L"400", 1053}, // beyond the 16-bit span field
        {IDC_DISP_SPAN_HIGH, L"inf", 1053}, {IDC_DISP_SPAN_LOW, L"-inf", 1053},
    };
    for (const auto& c : refused) {
        messages.clear();
        const int low = s.m_nSpanLow, high = s.m_nSpanHigh;
        TypeInto(page, c.edit, c.text);
        // Clicking the opposite edit makes the edited one lose the focus, which triggers the
        // check.
        ClickCentre(Item(page, c.edit == IDC_DISP_SPAN_LOW ? IDC_DISP_SPAN_HIGH : IDC_DISP_SPAN_LOW));
        // The whole list is compared, so a second message fails the test too. That could happen
        // when the page moves the focus back and the other edit loses it in turn.
        EXPECT_EQ(messages, std::vector<UINT>{c.message}) << c.text;
        EXPECT_EQ(s.m_nSpanLow, low);
        EXPECT_EQ(s.m_nSpanHigh, high);
        EXPECT_EQ(CWnd::GetFocus(), page.GetDlgItem(c.edit)) << c.text;
        // The refused text stays in the edit for the user to correct; it is not replaced by the
        // stored limit.
        EXPECT_EQ(Text(page, c.edit), c.text);
        page.Refresh(); // the program's text: leaving the edit no longer applies anything
    }
    messages.clear();
    // A valid entry straight after the refusals shows that the guard was really released: were it
    // still held, 28.5 would not be applied.
    TypeInto(page, IDC_DISP_SPAN_HIGH, L"28.5");
    ClickCentre(Item(page, IDC_DISP_SPAN_LOW));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(s.m_nSpanHigh, s.TemperatureToRaw(28.5));
}

TEST_F(OptionsPagesTest, DisplayPageReadsNumbersWithAPointUnderADecimalCommaLocale) {
    // Declared before the page so that the locale is in force for the page's whole life. Where the
    // system offers no such locale, the test is skipped and not passed.
    cDecimalCommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no decimal-comma locale can be made here";
    cDisplayControlDlg page;
    Open(page);
    TypeInto(page, IDC_DISP_SPAN_LOW, L"22.5");
    ClickCentre(Item(page, IDC_DISP_SPAN_HIGH));
    // A parser that followed the locale would stop at the point and store 22 degrees.
    EXPECT_EQ(doc.GetSnapshot()->m_nSpanLow, doc.GetSnapshot()->TemperatureToRaw(22.5));
    page.Refresh();
    EXPECT_EQ(Text(page, IDC_DISP_SPAN_HIGH), L"30.0 °C");
}

TEST_F(OptionsPagesTest, DisplayPageCombosGoToTheDocument) {
    cDisplayControlDlg page;
    Open(page);
    cDEZ& s = *doc.GetSnapshot();
    // Keys on a closed drop-down list change the selection as the user's choice.
    page.ZoomCombo().SetFocus();
    // The zoom factor is the list index plus one, so two steps down from the first entry give 3.
    Key(page.ZoomCombo(), Qt::Key_Down);
    Key(page.ZoomCombo(), Qt::Key_Down);
    EXPECT_EQ(doc.GetZoom(), 3);
    page.InterpolationCombo().SetFocus();
    // Moves off the current entry first: choosing factor 3 again afterwards is then a real change
    // that the document has to receive.
    Key(page.InterpolationCombo(), Qt::Key_Up);
    EXPECT_EQ(doc.GetInterpolation(), 2);
    Key(page.InterpolationCombo(), Qt::Key_Down);
    EXPECT_EQ(doc.GetInterpolation(), 3); // "x4 (640x480)" is factor 3
    page.PaletteCombo().SetFocus();
    Key(page.PaletteCombo(), Qt::Key_Down);
    EXPECT_EQ(s.m_nPaletteId, s.m_PaletteIds[2]);
    EXPECT_EQ(doc.GetPaletteName(s.m_nPaletteId), CString(L"Greyscale"));

    // A palette id that none of the four has leaves the combo box without a selection.
    s.m_nPaletteId = 77;
    // Refresh must clear the old selection here; otherwise the list would go on showing a palette
    // that the snapshot does not use.
    page.Refresh();
    EXPECT_EQ(page.PaletteCombo().GetCurSel(), -1);
}

TEST_F(OptionsPagesTest, DisplayPageRefreshIsSilentAndAutoSpanNeedsALoadedSnapshot) {
    cDisplayControlDlg page;
    Open(page);
    cDEZ& s = *doc.GetSnapshot();
    // The fields are written behind the page's back, so only Refresh can bring them into the
    // controls. Setting control contents in code must not be taken for user input, hence no marks
    // and no hints afterwards.
    s.m_nSpanLow = 2100;
    doc.m_Zoom = 2;
    page.Refresh();
    EXPECT_EQ(Text(page, IDC_DISP_SPAN_LOW), L"21.0 °C");
    EXPECT_EQ(page.ZoomCombo().GetCurSel(), 1);
    EXPECT_EQ(doc.marks, 0);
    EXPECT_EQ(NewHints(), 0);

    // RefreshSpan rewrites the texts only.
    s.m_nSpanHigh = 2900;
    // The zoom is changed as well, purely as a probe: the list staying at index 1 (zoom 2) proves
    // that RefreshSpan left it alone.
    doc.m_Zoom = 3;
    page.RefreshSpan();
    EXPECT_EQ(Text(page, IDC_DISP_SPAN_HIGH), L"29.0 °C");
    EXPECT_EQ(page.ZoomCombo().GetCurSel(), 1);

    // Without a loaded snapshot the button must do nothing, so the low limit keeps its 2100. The
    // same click after loading is the counter-check.
    s.m_bLoaded = false;
    ClickDlgItem(page, IDC_DISP_AUTO_SPAN);
    PumpMessages();
    EXPECT_EQ(s.m_nSpanLow, 2100);
    s.m_bLoaded = true;
    ClickDlgItem(page, IDC_DISP_AUTO_SPAN);
    PumpMessages();
    int low = 0, high = 0;
    // The expected limits come from the same snapshot after the click, so this checks that the
    // button uses RobustRange, not which range it finds.
    s.RobustRange(low, high);
    EXPECT_EQ(s.m_nSpanLow, low);
    EXPECT_EQ(s.m_nSpanHigh, high);
    EXPECT_GT(doc.marks, 0);
}

// Both refresh calls must be harmless before the page has a window. Detaching the document clears
// only that pointer: the page still holds the snapshot record, so the record has to outlive the
// page.
TEST(DisplayPage, NoWindowNoRefreshAndSetDocumentNullKeepsTheSnapshot) {
    cCountingDoc doc;
    cDisplayControlDlg page;
    page.SetDocument(&doc);
    page.Refresh();
    page.RefreshSpan();
    EXPECT_FALSE(page.HasWindow());
    page.SetDocument(nullptr);
    EXPECT_EQ(page.GetDocument(), nullptr);
    EXPECT_EQ(page.GetSnapshotRecord(), doc.GetSnapshot());
}

// ---------------------------------------------------------------------------------------------------------
// Settings page

TEST_F(OptionsPagesTest, SettingsPageEmissivityTypedAndStepped) {
    doc.GetSnapshot()->m_nEmissivity = 95;
    cSettingsPage page;
    Open(page);
    cDEZ& s = *doc.GetSnapshot();
    EXPECT_EQ(Text(page, IDC_SET_EMISSIVITY), L"0.95");
    EXPECT_EQ(Text(page, IDC_SET_REFLECTED), L"20.0 °C");
    EXPECT_EQ(page.UnitsCombo().GetCurSel(), 1);

    // Tabbing through by mouse changes nothing.
    s.m_nEmissivity = 29;
    // 29 is a telling value: its text "0.29" reads back as 28, as the first row of the table below
    // shows. A page that stored the text on every loss of focus would therefore change it here.
    page.Refresh();
    ClickCentre(Item(page, IDC_SET_EMISSIVITY));
    ClickCentre(Item(page, IDC_SET_REFLECTED));
    EXPECT_EQ(s.m_nEmissivity, 29);
    EXPECT_EQ(doc.marks, 0);

    // Rows run in order on one snapshot, so a refused row expects the 100 stored by the accepted
    // "1.0" before it. Accepted text is rewritten from the stored percentage, which is why 0.29
    // comes back as 0.28, while refused text stays as typed.
    struct {
        const wchar_t* text;
        int stored;
        UINT message;
        const wchar_t* shown;
    } cases[] = {
        {L"0.29", 28, 0, L"0.28"},       {L"0.57", 56, 0, L"0.56"},     {L"1.0", 100, 0, L"1.00"},
        {L"0.005", 100, 1056, L"0.005"}, {L"1.01", 100, 1056, L"1.01"}, {L"0", 100, 1056, L"0"},
        {L"nan", 100, 1056, L"nan"},     {L"0.95", 95, 0, L"0.95"},
    };
    for (const auto& c : cases) {
        messages.clear();
        TypeInto(page, IDC_SET_EMISSIVITY, c.text);
        ClickCentre(Item(page, IDC_SET_REFLECTED));
        EXPECT_EQ(s.m_nEmissivity, c.stored) << c.text;
        EXPECT_EQ(messages, c.message ? std::vector<UINT>{c.message} : std::vector<UINT>{}) << c.text;
        EXPECT_EQ(Text(page, IDC_SET_EMISSIVITY), c.shown) << c.text;
    }
    EXPECT_GT(doc.marks, 0);

    // The spin: the up arrow proposes -1, so it raises the percentage; the ends are kept with 1056.
    CWnd& spin = Item(page, IDC_SET_EMISSIVITY_SPIN);
    CRect r;
    spin.GetClientRect(&r);
    messages.clear();
    // Two pixels from the top lands on the up arrow; the later click, three pixels above the
    // bottom, lands on the down arrow.
    MouseClick(spin, CPoint(r.Width() / 2, 2));
    PumpMessages();
    EXPECT_EQ(s.m_nEmissivity, 96);
    EXPECT_EQ(Text(page, IDC_SET_EMISSIVITY), L"0.96");
    // Written without a refresh, so the edit still shows 0.96. The step is refused nevertheless,
    // which shows that the spin works from the stored value and not from the text.
    s.m_nEmissivity = 100;
    MouseClick(spin, CPoint(r.Width() / 2, 2));
    PumpMessages();
    EXPECT_EQ(s.m_nEmissivity, 100);
    EXPECT_EQ(messages, std::vector<UINT>{1056});
    s.m_nEmissivity = 1;
    MouseClick(spin, CPoint(r.Width() / 2, r.Height() - 3));
    PumpMessages();
    EXPECT_EQ(s.m_nEmissivity, 1);
    EXPECT_EQ(messages, (std::vector<UINT>{1056, 1056}));
}

TEST_F(OptionsPagesTest, SettingsPageReflectedTemperatureInEveryUnit) {
    cSettingsPage page;
    Open(page);
    cDEZ& s = *doc.GetSnapshot();
    // Input is in the shown unit but storage is in hundredths of a degree Celsius, and the range
    // is -20 to 200 °C: 392 °F is exactly 200 °C and is stored as 20000, while 392.1 °F is about
    // 200.06 °C and is refused with the message for °F. 253.15 K comes out as -1999, one short of
    // the exact -2000.
    struct {
        int unit;
        const char* label;
        const wchar_t* text;
        int stored;
        UINT message;
    } cases[] = {
        {2, "°F", L"392", 20000, 0},    {2, "°F", L"392.1", 2000, 1090},  {0, "K", L"253.15", -1999, 0},
        {0, "K", L"253.1", 2000, 1091}, {1, "°C", L"-20.01", 2000, 1089},
    };
    for (const auto& c : cases) {
        s.m_nUnitId = s.m_UnitIds[c.unit];
        s.m_strUnitLabel = c.label;
        // Each row starts again from 2000, so a refused entry can be recognised by that value
        // still being there.
        s.m_nReflectedTemp = 2000;
        page.Refresh();
        messages.clear();
        TypeInto(page, IDC_SET_REFLECTED, c.text);
        ClickCentre(Item(page, IDC_SET_EMISSIVITY));
        EXPECT_EQ(s.m_nReflectedTemp, c.stored) << c.text;
        EXPECT_EQ(messages, c.message ? std::vector<UINT>{c.message} : std::vector<UINT>{}) << c.text;
    }

    // In K, 20.00 C shows 293.1 K; tabbing through keeps 2000 (293.1 K would store 1995).
    s.m_nUnitId = s.m_UnitIds[0];
    s.m_strUnitLabel = "K";
    s.m_nReflectedTemp = 2000;
    page.Refresh();
    EXPECT_EQ(Text(page, IDC_SET_REFLECTED), L"293.1 K");
    // The accepted rows above have already marked the document, so the count is compared with this
    // value and not with zero.
    const int marks = doc.marks;
    ClickCentre(Item(page, IDC_SET_REFLECTED));
    ClickCentre(Item(page, IDC_SET_EMISSIVITY));
    EXPECT_EQ(s.m_nReflectedTemp, 2000);
    EXPECT_EQ(doc.marks, marks);

    // Spin steps of 0.1 degree; at 200.00 C upwards the value stays and the unit's message shows.
    CWnd& spin = Item(page, IDC_SET_REFLECTED_SPIN);
    CRect r;
    spin.GetClientRect(&r);
    // One step below the upper end: 19990 + 10 = 20000 is still accepted, and the next step to
    // 20010 is refused. The unit is still K, hence message 1091.
    s.m_nReflectedTemp = 19990;
    messages.clear();
    MouseClick(spin, CPoint(r.Width() / 2, 2));
    PumpMessages();
    EXPECT_EQ(s.m_nReflectedTemp, 20000);
    MouseClick(spin, CPoint(r.Width() / 2, 2));
    PumpMessages();
    EXPECT_EQ(s.m_nReflectedTemp, 20000);
    EXPECT_EQ(messages, std::vector<UINT>{1091});
    s.m_nReflectedTemp = -2000;
    s.m_bLoaded = false; // without a loaded snapshot a refused step is silent
    MouseClick(spin, CPoint(r.Width() / 2, r.Height() - 3));
    PumpMessages();
    EXPECT_EQ(s.m_nReflectedTemp, -2000);
    // The list was not cleared, so this is the earlier message alone; the refused step at the
    // lower end added none.
    EXPECT_EQ(messages, std::vector<UINT>{1091});
}

TEST_F(OptionsPagesTest, SettingsPageReadsAndShowsNumbersWithAPointUnderADecimalCommaLocale) {
    cDecimalCommaLocale comma;
    if (!comma.Active()) GTEST_SKIP() << "no decimal-comma locale can be made here";
    cSettingsPage page;
    Open(page);
    cDEZ& s = *doc.GetSnapshot();
    TypeInto(page, IDC_SET_EMISSIVITY, L"0.5");
    // Typing here takes the focus from the emissivity edit and so applies 0.5; only the second
    // entry needs a click elsewhere. Parsing by the locale would read 0 and 25.
    TypeInto(page, IDC_SET_REFLECTED, L"25.5");
    ClickCentre(Item(page, IDC_SET_EMISSIVITY));
    EXPECT_EQ(s.m_nEmissivity, 50);
    EXPECT_EQ(s.m_nReflectedTemp, 2550);
    EXPECT_EQ(Text(page, IDC_SET_EMISSIVITY), L"0.50");
    EXPECT_EQ(Text(page, IDC_SET_REFLECTED), L"25.5 °C");
}

TEST_F(OptionsPagesTest, SettingsPageUnitsAndSilentRefresh) {
    cSettingsPage page;
    Open(page);
    cDEZ& s = *doc.GetSnapshot();
    page.UnitsCombo().SetFocus();
    Key(page.UnitsCombo(), Qt::Key_Up); // °C -> K
    EXPECT_EQ(s.m_nUnitId, s.m_UnitIds[0]);
    // Changing the unit changes only how the temperature is shown. The stored hundredths of a
    // degree Celsius must not be converted.
    EXPECT_EQ(s.m_nReflectedTemp, 2000);
    EXPECT_GT(doc.marks, 0);
    page.Refresh();
    EXPECT_EQ(Text(page, IDC_SET_REFLECTED), L"293.1 K");

    // A full refresh with every value changed writes nothing back and tells nobody.
    doc.marks = 0;
    hints = doc.GetHintCount();
    s.m_nEmissivity = 50;
    s.m_CaptureTime = S_SnapshotTime{14, 5, 9, 15, 12, 2009};
    StoreComment(s.m_szComment, L"note");
    s.m_nUnitId = s.m_UnitIds[2];
    s.m_strUnitLabel = "°F";
    page.Refresh();
    // The second call meets controls that already hold the new values, so both a changing and an
    // unchanging refresh are shown to be silent.
    page.Refresh();
    EXPECT_EQ(Text(page, IDC_SET_EMISSIVITY), L"0.50");
    EXPECT_EQ(Text(page, IDC_SET_COMMENT), L"note");
    EXPECT_EQ(page.UnitsCombo().GetCurSel(), 2);
    EXPECT_EQ(doc.marks, 0);
    EXPECT_EQ(NewHints(), 0);
    EXPECT_EQ(s.m_CaptureTime.year, 2009);
}

TEST_F(OptionsPagesTest, SettingsPagePickersTakeTheirFieldsStraight) {
    cDEZ& s = *doc.GetSnapshot();
    s.m_CaptureTime = S_SnapshotTime{14, 5, 9, 15, 12, 2009};
    cSettingsPage page;
    Open(page);
    auto* date = static_cast<CDateTimeCtrl*>(page.GetDlgItem(IDC_SET_DATE));
    auto* time = static_cast<CDateTimeCtrl*>(page.GetDlgItem(IDC_SET_TIME));
    SYSTEMTIME st{};
    ASSERT_EQ(date->GetTime(&st), GDT_VALID);
    EXPECT_EQ(std::vector<int>({st.wYear, st.wMonth, st.wDay}), std::vector<int>({2009, 12, 15}));
    ASSERT_EQ(time->GetTime(&st), GDT_VALID);
    EXPECT_EQ(std::vector<int>({st.wHour, st.wMinute, st.wSecond}), std::vector<int>({14, 5, 9}));

    // The same date picked again leaves the document unmarked; another one marks it.
    auto notify = [&](CDateTimeCtrl* picker, SYSTEMTIME value) {
        // Sets the picker, then sends the page the DTN_DATETIMECHANGE notification that a user's
        // pick would bring. This runs the page's handler with an exactly known date, independent
        // of the locale's field order.
        picker->SetTime(&value);
        NMDATETIMECHANGE change{};
        change.nmhdr = NMHDR{picker->GetSafeHwnd(), UINT_PTR(picker->GetDlgCtrlID()), DTN_DATETIMECHANGE};
        change.st = value;
        page.SendMessage(WM_NOTIFY, picker->GetDlgCtrlID(), reinterpret_cast<LPARAM>(&change));
    };
    date->GetTime(&st);
    notify(date, st);
    EXPECT_EQ(doc.marks, 0);
    // Real keys on the date: the first field steps up.
    ClickCentre(*date);
    // Which field comes first depends on the locale, so the checks below ask only that the date
    // differs from the old one and agrees with the picker.
    Key(*date, Qt::Key_Home);
    Key(*date, Qt::Key_Up);
    EXPECT_GT(doc.marks, 0);
    const S_SnapshotTime& c = s.m_CaptureTime;
    EXPECT_NE(std::vector<int>({c.day, c.month, c.year}), std::vector<int>({15, 12, 2009}));
    // The date picker owns the day, month and year only; the time of the stamp must survive a new
    // date.
    EXPECT_EQ(c.hour, 14);
    date->GetTime(&st);
    EXPECT_EQ(std::vector<int>({c.year, c.month, c.day}), std::vector<int>({st.wYear, st.wMonth, st.wDay}));

    // The pickers hold the stamp's years only, and a damaged stamp shows the range's start.
    SYSTEMTIME range[2]{};
    // DTM_GETRANGE fills two entries, the earliest date first and the latest second.
    date->SendMessage(DTM_GETRANGE, 0, reinterpret_cast<LPARAM>(range));
    EXPECT_EQ(range[0].wYear, 2000);
    EXPECT_EQ(range[1].wYear, 2999);
    // Damaged in every part: 31 February, a year before the range, and time bytes of 255. The
    // pickers fall back to 2000-01-01 and 00:00:00, while the stamp itself stays as it was.
    s.m_CaptureTime = S_SnapshotTime{255, 255, 255, 31, 2, 1999};
    page.Refresh();
    date->GetTime(&st);
    EXPECT_EQ(std::vector<int>({st.wYear, st.wMonth, st.wDay}), std::vector<int>({2000, 1, 1}));
    time->GetTime(&st);
    EXPECT_EQ(std::vector<int>({st.wHour, st.wMinute, st.wSecond}), std::vector<int>({0, 0, 0}));
    EXPECT_EQ(s.m_CaptureTime.hour, 255); // refresh never writes back
}

TEST_F(OptionsPagesTest, SettingsPageDateShowsADayWhoseStampTimeFallsInAClockChange) {
    cScopedEnvironment zone;
    zone.Set("TZ", "Europe/Berlin");
    // The C library takes up a changed TZ only through tzset. A page that built the date by
    // converting the whole stamp to local time would meet the missing hour; the date has to come
    // from its own fields.
    tzset();
    cDEZ& s = *doc.GetSnapshot();
    s.m_CaptureTime = S_SnapshotTime{2, 30, 0, 29, 3, 2009}; // 02:30 does not exist on that day there
    cSettingsPage page;
    Open(page);
    SYSTEMTIME st{};
    static_cast<CDateTimeCtrl*>(page.GetDlgItem(IDC_SET_DATE))->GetTime(&st);
    EXPECT_EQ(std::vector<int>({st.wYear, st.wMonth, st.wDay}), std::vector<int>({2009, 3, 29}));
    // The environment is restored before the second tzset, so that later tests run in the original
    // zone.
    zone.Restore();
    tzset();
}

TEST_F(OptionsPagesTest, SettingsPageCommentLimitsAndCut) {
    cDEZ& s = *doc.GetSnapshot();
    for (auto& c : s.m_szComment) c = u'x'; // a full field from a file, no terminator
    cSettingsPage page;
    Open(page);
    // All 256 units are shown although typing is limited to 127 characters: the limit binds the
    // user's input, not text set by the program.
    EXPECT_EQ(Text(page, IDC_SET_COMMENT).size(), 256u);
    // Passing through leaves it alone.
    ClickCentre(Item(page, IDC_SET_COMMENT));
    ClickCentre(Item(page, IDC_SET_EMISSIVITY));
    // A store would have put a terminator into this last unit, so the surviving x proves that
    // nothing was written.
    EXPECT_EQ(s.m_szComment[255], u'x');
    EXPECT_EQ(doc.marks, 0);
    // An edit stores it cut to 255 characters.
    CWnd& comment = Item(page, IDC_SET_COMMENT);
    ClickCentre(comment);
    Key(comment, Qt::Key_End);
    // One character is removed only to make the text count as edited, so that leaving the field
    // stores it.
    Key(comment, Qt::Key_Backspace, L"\b");
    ClickCentre(Item(page, IDC_SET_EMISSIVITY));
    EXPECT_EQ(CommentText(s.m_szComment), std::wstring(255, L'x'));
    EXPECT_GT(doc.marks, 0);

    // Typing stops at 127 characters; line breaks are kept as CR LF.
    StoreComment(s.m_szComment, L"");
    page.Refresh();
    TypeInto(page, IDC_SET_COMMENT, std::wstring(130, L'a'));
    EXPECT_EQ(Text(page, IDC_SET_COMMENT).size(), 127u);
    TypeInto(page, IDC_SET_COMMENT, L"ab");
    Key(comment, Qt::Key_Return, L"\r");
    Key(comment, Qt::Key_C, L"c");
    ClickCentre(Item(page, IDC_SET_EMISSIVITY));
    EXPECT_EQ(CommentText(s.m_szComment), L"ab\r\nc");
}

TEST(OptionsPages, WithoutADocumentEveryControlIsHarmless) {
    std::vector<UINT> messages;
    // There is no fixture here, so the handler captures a local list and has to be removed before
    // the test ends.
    SetZidoredMessageHandler([&](UINT id, UINT) {
        messages.push_back(id);
        return IDOK;
    });
    cDisplayControlDlg display;
    cSettingsPage settings;
    cDataPage properties;
    CPropertySheet sheet(L"Options");
    for (cOptionsPage* page : std::initializer_list<cOptionsPage*>{&display, &settings, &properties})
        sheet.AddPage(page);
    ASSERT_TRUE(sheet.Create(nullptr, WS_POPUP | WS_CAPTION | WS_VISIBLE));
    PumpMessages();
    TypeInto(display, IDC_DISP_SPAN_LOW, L"25");
    ClickCentre(Item(display, IDC_DISP_SPAN_HIGH));
    ClickDlgItem(display, IDC_DISP_AUTO_SPAN);
    display.Refresh();
    display.RefreshSpan();
    // A property sheet creates a page's window when the page is first activated, so the second and
    // third pages are visited before their controls are used.
    for (int i = 1; i < 3; ++i) {
        sheet.SetActivePage(i);
        PumpMessages();
    }
    TypeInto(settings, IDC_SET_EMISSIVITY, L"0.5");
    TypeInto(settings, IDC_SET_COMMENT, L"x");
    ClickCentre(Item(settings, IDC_SET_REFLECTED));
    ClickCentre(Item(settings, IDC_SET_EMISSIVITY_SPIN));
    ClickCentre(Item(settings, IDC_SET_REFLECTED_SPIN));
    settings.Refresh();
    properties.Refresh();
    properties.RefreshSpan();
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(Text(properties, IDC_DATA_REFLECTED), L"");
    sheet.DestroyWindow();
    PumpMessages();
    SetZidoredMessageHandler(nullptr);
}

// ---------------------------------------------------------------------------------------------------------
// Properties page

TEST(PropertiesPage, StampTexts) {
    // Takes plain ints in the order time, then date, and narrows them to the stamp's field types,
    // so that impossible values such as 255 hours can be written easily.
    auto stamp = [](int h, int mi, int sec, int d, int mo, int y) {
        S_SnapshotTime t;
        t.hour = std::uint8_t(h), t.minute = std::uint8_t(mi), t.second = std::uint8_t(sec);
        t.day = std::uint8_t(d), t.month = std::uint8_t(mo), t.year = std::uint16_t(y);
        return t;
    };
    // A time of exactly midnight is shown as not recorded, and so is an all-zero date. A date that
    // is filled in but impossible, such as 31 February, gives the error text instead.
    EXPECT_EQ(cDataPage::StampTimeText(stamp(0, 0, 0, 15, 12, 2009)), CString(L"--"));
    EXPECT_EQ(cDataPage::StampDateText(stamp(0, 0, 0, 0, 0, 0)), CString(L"--"));
    EXPECT_EQ(cDataPage::StampDateText(stamp(1, 0, 0, 31, 2, 2009)), CString(L"Invalid DateTime"));
    EXPECT_EQ(cDataPage::StampTimeText(stamp(255, 255, 255, 1, 1, 2009)), CString(L"Invalid DateTime"));
    // Locale texts: seconds shown, a four-digit year, 1999 raised to 2000.
    const std::wstring time = cDataPage::StampTimeText(stamp(14, 5, 9, 15, 12, 2009)).str();
    // Only minutes and seconds are searched for, since the locale may write the hour 14 as 2 PM.
    EXPECT_NE(time.find(L"05"), std::wstring::npos) << time;
    EXPECT_NE(time.find(L"09"), std::wstring::npos) << time;
    const std::wstring fresh = cDataPage::StampDateText(S_SnapshotTime{}).str();
    EXPECT_NE(fresh.find(L"2000"), std::wstring::npos) << fresh;
    EXPECT_EQ(cDataPage::StampDateText(stamp(0, 0, 0, 1, 1, 1999)),
              cDataPage::StampDateText(S_SnapshotTime{}));
    EXPECT_NE(cDataPage::StampDateText(stamp(0, 0, 0, 15, 12, 2009)).str().find(L"2009"), std::wstring::npos);
}

TEST_F(OptionsPagesTest, PropertiesPageShowsEveryProperty) {
    cDEZ& s = *doc.GetSnapshot();
    // Midnight is used on purpose: the time shows "--" while the date of the same stamp is still
    // shown.
    s.m_CaptureTime = S_SnapshotTime{0, 0, 0, 15, 12, 2009};
    StoreComment(s.m_szComment, L"first\nsecond");
    s.m_nEmissivity = 95;
    cDataPage page;
    Open(page);
    EXPECT_EQ(Text(page, IDC_DATA_REFLECTED), L"20.0 °C");
    EXPECT_EQ(Text(page, IDC_DATA_EMISSIVITY), L"0.95");
    // The expected text is built by SpanRangeText, so this checks which format the page uses; the
    // format spells out "to" between the limits.
    EXPECT_EQ(Text(page, IDC_DATA_SPAN), SpanRangeText(s, CString(L"%0.01f %s to %0.01f %s")).str());
    EXPECT_EQ(Text(page, IDC_DATA_PALETTE), L"Ironbow");
    EXPECT_EQ(Text(page, IDC_DATA_CAPTURE_TIME), L"--");
    EXPECT_EQ(Text(page, IDC_DATA_CAPTURE_DATE), cDataPage::StampDateText(s.m_CaptureTime).str());
    EXPECT_EQ(Text(page, IDC_DATA_SAVE_TIME), L"--");
    EXPECT_EQ(Text(page, IDC_DATA_COMMENT), L"first\r\nsecond");
    EXPECT_EQ(Text(page, IDC_DATA_REFLECTED_LABEL), L"Reflected Temp:");
    EXPECT_EQ(Text(page, IDC_DATA_SAVE_DATE_LABEL), L"Modified Date:");

    // The same stored 2000 in other units: 20 + 273.15 = 293.15, shown as 293.1, and 20 * 9 / 5 +
    // 32 = 68.0.
    const struct {
        int unit;
        const char* label;
        const wchar_t* text;
    } units[] = {{0, "K", L"293.1 K"}, {2, "°F", L"68.0 °F"}};
    for (const auto& u : units) {
        s.m_nUnitId = s.m_UnitIds[u.unit];
        s.m_strUnitLabel = u.label;
        page.Refresh();
        EXPECT_EQ(Text(page, IDC_DATA_REFLECTED), u.text);
    }

    // The timer's span refresh touches the span text only.
    s.m_nEmissivity = 50;
    // Emissivity and span are both changed, but only RefreshSpan runs, so the emissivity text must
    // keep its old 0.95.
    s.m_nSpanHigh = 2500;
    page.RefreshSpan();
    EXPECT_EQ(Text(page, IDC_DATA_EMISSIVITY), L"0.95");
    EXPECT_NE(Text(page, IDC_DATA_SPAN).find(L" to "), std::wstring::npos);
    EXPECT_EQ(doc.marks, 0);
    EXPECT_EQ(NewHints(), 0);
}

} // namespace
