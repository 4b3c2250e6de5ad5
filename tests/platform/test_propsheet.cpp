// The modeless property sheet: pages get their windows when first shown, docked and floating forms, and
// the floating sheet's close box.
#include "ui/propsheet.h"
#include "ui/screen.h"
#include "ui/testing.h"

#include <QImage>
#include <QTabBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

constexpr UINT kPageTemplates[] = {135, 136, 134, 105}; // Display, Cursors, Settings, Properties

class cCountingPage : public CPropertyPage {
public:
    explicit cCountingPage(UINT id) : CPropertyPage(id) {}
    int inits = 0;
    int activations = 0;
    int leaves = 0;
    BOOL OnInitDialog() override {
        ++inits;
        return CPropertyPage::OnInitDialog();
    }
    BOOL OnSetActive() override {
        ++activations;
        return TRUE;
    }
    BOOL OnKillActive() override {
        ++leaves;
        return CPropertyPage::OnKillActive();
    }
};

class PropSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(top.CreateEx(0, nullptr, L"main", WS_VISIBLE, 100, 50, 900, 700, nullptr, nullptr));
        ASSERT_TRUE(view.Create(nullptr, nullptr, WS_VISIBLE, CRect(0, 30, 900, 700), &top, 0xE900));
        for (UINT id : kPageTemplates) pages.push_back(std::make_unique<cCountingPage>(id));
        sheet = std::make_unique<CPropertySheet>(L"Options", &view, 0);
        for (auto& p : pages) sheet->AddPage(p.get());
        vaztest::PumpMessages();
    }
    void TearDown() override {
        sheet.reset();
        pages.clear();
        top.DestroyWindow();
        vaztest::PumpMessages();
    }
    QTabBar* Tabs() const { return vaztest::WidgetOf(*sheet)->findChild<QTabBar*>(); }
    std::vector<bool> HaveWindows() const {
        std::vector<bool> out;
        for (auto& p : pages) out.push_back(p->GetSafeHwnd() != nullptr);
        return out;
    }

    CWnd top, view;
    std::vector<std::unique_ptr<cCountingPage>> pages;
    std::unique_ptr<CPropertySheet> sheet;
};

TEST_F(PropSheetTest, PagesGetTheirWindowsWhenFirstShown) {
    EXPECT_EQ(HaveWindows(), (std::vector<bool>{false, false, false, false}));
    ASSERT_TRUE(sheet->Create(&view, WS_CHILD, 0));
    EXPECT_EQ(HaveWindows(), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(sheet->GetPageCount(), 4);
    EXPECT_EQ(sheet->GetActivePage(), pages[0].get());
    EXPECT_EQ(pages[0]->GetTabTitle(), CString(L"Display"));

    // The user picks the third tab: that page is made and initialised once; the first keeps its window.
    Tabs()->setCurrentIndex(2);
    vaztest::PumpMessages();
    EXPECT_EQ(HaveWindows(), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(sheet->GetActiveIndex(), 2);
    EXPECT_EQ(::IsWindowVisible(pages[0]->GetSafeHwnd()), FALSE);
    sheet->SetActivePage(0);
    sheet->SetActivePage(2);
    EXPECT_EQ(pages[2]->inits, 1);
    EXPECT_EQ(pages[2]->activations, 2);
    EXPECT_EQ(pages[0]->inits, 1);
    EXPECT_EQ(Tabs()->currentIndex(), 2);

    // Pages are children of the sheet, laid over its page area and enabled (their templates are disabled).
    CRect page;
    pages[2]->GetWindowRect(&page);
    sheet->ScreenToClient(&page);
    EXPECT_EQ(page, sheet->GetPageRect());
    EXPECT_TRUE(pages[2]->IsWindowEnabled());
    EXPECT_EQ(pages[2]->GetParent(), sheet.get());
}

TEST_F(PropSheetTest, DockedSheetIsAChildAtTheOriginWithItsNaturalSize) {
    ASSERT_TRUE(sheet->Create(&view, WS_CHILD, 0));
    EXPECT_FALSE(sheet->IsWindowVisible()) << "WS_CHILD alone: hidden until shown";
    sheet->ShowWindow(SW_SHOW);
    EXPECT_EQ(sheet->GetParent(), &view);
    CRect r;
    sheet->GetWindowRect(&r);
    view.ScreenToClient(&r);
    const CSize natural = sheet->GetNaturalSize();
    EXPECT_EQ(r, CRect(0, 0, natural.cx, natural.cy));
    // The largest page (226 x 239 dialog units) fits in the page area.
    const CRect area = sheet->GetPageRect();
    const CRect largest =
        DialogUnitsToPixels(CRect(0, 0, 226, 239), GetFontBaseUnits(GetDefaultControlFont()));
    EXPECT_GE(area.Width(), largest.Width());
    EXPECT_GE(area.Height(), largest.Height());
    // Closing is not a docked sheet's business.
    bool closed = false;
    sheet->SetCloseHandler([&] { closed = true; });
    sheet->SendMessage(WM_CLOSE);
    EXPECT_FALSE(closed);
    EXPECT_TRUE(sheet->IsWindowVisible());
}

TEST_F(PropSheetTest, PagesStayInsideTheFrameOfADockedSheetStretchedByItsParent) {
    ASSERT_TRUE(sheet->Create(&view, WS_CHILD | WS_VISIBLE, 0));
    const CRect area = sheet->GetPageRect();
    const CSize natural = sheet->GetNaturalSize();
    sheet->MoveWindow(0, 0, natural.cx, natural.cy + 120); // as the view lays it out, down to the span
    for (int page : {2, 0, 3}) {
        sheet->SetActivePage(page);
        vaztest::PumpMessages();
        CRect r;
        pages[page]->GetWindowRect(&r);
        sheet->ScreenToClient(&r);
        EXPECT_EQ(r, area) << page;
        // The frame's bottom edge shows below the page.
        const QImage shown = vaztest::WidgetOf(*sheet)->grab().toImage();
        const QRgb edge = shown.pixel(area.CenterPoint().x, area.bottom + 1);
        EXPECT_NE(RGB(qRed(edge), qGreen(edge), qBlue(edge)), GetSysColor(COLOR_BTNFACE)) << page;
    }
}

TEST_F(PropSheetTest, FloatingSheetIsAToolWindowAboveTheMainWindowAndItsCloseBoxIsSeen) {
    ASSERT_TRUE(sheet->Create(&view, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, WS_EX_TOOLWINDOW));
    vaztest::PumpMessages();
    QWidget* w = vaztest::WidgetOf(*sheet);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isWindow());
    EXPECT_EQ(w->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_EQ(w->parentWidget(), vaztest::WidgetOf(top)) << "owned by the main window";
    EXPECT_EQ(w->windowTitle(), QString("Options"));
    EXPECT_TRUE(sheet->IsWindowVisible());

    int closed = 0;
    sheet->SetCloseHandler([&] { ++closed; });
    w->close(); // the close box
    vaztest::PumpMessages();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(sheet->IsWindowVisible());
    EXPECT_NE(sheet->GetSafeHwnd(), nullptr) << "hidden, not destroyed";
    EXPECT_NE(pages[0]->GetSafeHwnd(), nullptr);
}

TEST_F(PropSheetTest, AFloatingSheetOpensWhollyOnTheWorkArea) {
    // Beside its owner (20, 20 into the view), unless that would take it past an edge of the work area: then
    // as far in as it must go.
    CRect work;
    ASSERT_TRUE(GetScreenWorkArea(&work));
    const CSize size = sheet->GetNaturalSize();
    ASSERT_LT(size.cx, work.Width());
    ASSERT_LT(size.cy, work.Height());
    struct S_Case {
        const char* what;
        CPoint owner;
        CPoint expected;
    };
    const S_Case cases[] = {
        {"room enough", {100, 50}, {120, 100}},
        {"near the bottom right",
         {work.right - 150, work.bottom - 100},
         {work.right - size.cx, work.bottom - size.cy}},
        {"above and left of the screen", {work.left - 500, work.top - 600}, {work.left, work.top}},
    };
    for (const S_Case& c : cases) {
        SCOPED_TRACE(c.what);
        top.MoveWindow(c.owner.x, c.owner.y, 900, 700);
        ASSERT_TRUE(sheet->Create(&view, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, WS_EX_TOOLWINDOW));
        CRect r;
        sheet->GetWindowRect(&r);
        EXPECT_EQ(r.TopLeft(), c.expected);
        EXPECT_EQ(r.Size(), size);
        sheet->DestroyWindow();
    }
}

TEST_F(PropSheetTest, DestroyingTheSheetTakesThePagesWindowsAndANewSheetMakesThemAgain) {
    ASSERT_TRUE(sheet->Create(&view, WS_CHILD | WS_VISIBLE, 0));
    sheet->SetActivePage(1);
    EXPECT_EQ(HaveWindows(), (std::vector<bool>{true, true, false, false}));
    sheet->DestroyWindow();
    EXPECT_EQ(HaveWindows(), (std::vector<bool>{false, false, false, false}));
    ASSERT_TRUE(sheet->Create(&view, WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW));
    EXPECT_EQ(sheet->GetActiveIndex(), 1) << "the page shown last";
    EXPECT_EQ(HaveWindows(), (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(pages[1]->inits, 2);
    // A page deleted before its sheet leaves it.
    pages[3].reset();
    EXPECT_EQ(sheet->GetPageCount(), 3);
    EXPECT_EQ(Tabs()->count(), 3);
}

// The sheet worked from the keyboard, docked and floating: Ctrl+Tab, Ctrl+Shift+Tab, Ctrl+PgDn and Ctrl+PgUp
// change pages as a click on a tab does (wrapping), from a page's control or from the tab control; Tab goes
// round the tab control and the page's controls.
TEST_F(PropSheetTest, KeysChangePagesAndTabGoesRoundTheTabsAndThePage) {
    const DWORD styles[] = {WS_CHILD | WS_VISIBLE, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE};
    for (DWORD style : styles) {
        SCOPED_TRACE(style & WS_CHILD ? "docked" : "floating");
        ASSERT_TRUE(sheet->Create(&view, style, style & WS_CHILD ? 0 : WS_EX_TOOLWINDOW));
        sheet->SetActivePage(0);
        vaztest::PumpMessages();
        auto key = [](int qtKey, bool shift, bool control) {
            CWnd* focus = CWnd::GetFocus();
            ASSERT_NE(focus, nullptr);
            vaztest::KeyPress(*focus, qtKey, L"", shift, control);
            vaztest::KeyRelease(*focus, qtKey, shift, control);
            vaztest::PumpMessages();
        };
        CWnd* span = pages[0]->GetDlgItem(1021);
        ASSERT_NE(span, nullptr);
        span->SetFocus();
        const int before = pages[1]->activations, left = pages[0]->leaves;

        // Ctrl+Tab from the page's edit: the next page, as a click shows it; the focus is on the tabs.
        key(Qt::Key_Tab, false, true);
        EXPECT_EQ(sheet->GetActiveIndex(), 1);
        EXPECT_EQ(Tabs()->currentIndex(), 1);
        EXPECT_EQ(pages[0]->leaves, left + 1);
        EXPECT_EQ(pages[1]->activations, before + 1);
        CWnd* tabs = CWnd::GetFocus();
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->GetParent(), sheet.get());
        EXPECT_EQ(vaztest::WidgetOf(*tabs)->focusProxy(), Tabs());

        struct S_Step {
            int qtKey;
            bool shift;
            int page;
        };
        const S_Step steps[] = {
            {Qt::Key_Backtab, true, 0},   {Qt::Key_Backtab, true, 3}, // Ctrl+Shift+Tab, round to the last
            {Qt::Key_PageDown, false, 0},                             // Ctrl+PgDn, round to the first
            {Qt::Key_PageUp, false, 3},   {Qt::Key_PageUp, false, 2}, // Ctrl+PgUp
        };
        for (const S_Step& s : steps) {
            key(s.qtKey, s.shift, true);
            EXPECT_EQ(sheet->GetActiveIndex(), s.page) << s.qtKey;
            EXPECT_EQ(CWnd::GetFocus(), tabs);
        }

        // Tab from the tabs into the page and round: the tabs are one of the stops.
        key(Qt::Key_Tab, false, false);
        CWnd* first = CWnd::GetFocus();
        ASSERT_NE(first, nullptr);
        EXPECT_TRUE(pages[2]->IsChild(first));
        key(Qt::Key_Backtab, true, false);
        EXPECT_EQ(CWnd::GetFocus(), tabs);
        key(Qt::Key_Backtab, true, false);
        CWnd* last = CWnd::GetFocus();
        EXPECT_TRUE(pages[2]->IsChild(last));
        EXPECT_NE(last, first);
        key(Qt::Key_Tab, false, false);
        EXPECT_EQ(CWnd::GetFocus(), tabs);
        sheet->DestroyWindow();
    }
}

} // namespace
