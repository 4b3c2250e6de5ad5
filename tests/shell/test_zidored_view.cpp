// The view: nothing happens before its first initial update; afterwards the viewers and the Options sheet
// exist, hints refresh and invalidate as they should, the commands toggle the shown parts and the layout
// follows, and the sheet floats and docks (its close box meaning Options off).
#include "OptionsPage.h"
#include "ZidoredDoc.h"
#include "ZidoredView.h"
#include "app/cmdui.h"
#include "app/frame.h"
#include "resource.h"
#include "ui/propsheet.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vaztest;

namespace {

class cTestView : public CZidoredView {
public:
    using CZidoredView::OnTimer;
    using CZidoredView::OnUpdate;
};

class ZidoredViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_Host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 700, nullptr, 0);
        ASSERT_TRUE(m_Host.GetSafeHwnd());
        m_pView = new cTestView;
        CCreateContext context;
        context.m_pCurrentDoc = &m_Doc;
        ASSERT_TRUE(m_pView->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1000, 700), &m_Host,
                                    AFX_IDW_PANE_FIRST, &context));
        m_hView = m_pView->GetSafeHwnd();
    }
    void TearDown() override {
        if (CWnd::FromHandle(m_hView)) m_pView->DestroyWindow(); // deletes the view
        m_Host.DestroyWindow();
    }
    void Resize(int cx, int cy) { m_pView->MoveWindow(0, 0, cx, cy); }
    // The state an update handler sets.
    CCmdUI Update(UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        m_pView->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui;
    }
    void Command(UINT id) { m_pView->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }
    static CRect Placed(CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        w.GetParent()->ScreenToClient(&r);
        return r;
    }
    // Paints everything pending, then tells which viewers a step invalidated.
    std::vector<bool> Invalidated(const std::function<void()>& step) {
        cObjectViewer* all[] = {&m_pView->ImageViewer(),       &m_pView->ColourBarViewer(),
                                &m_pView->SpanViewer(),        &m_pView->ReadingsViewer(),
                                &m_pView->HorzProfileViewer(), &m_pView->VertProfileViewer()};
        for (cObjectViewer* v : all) v->ValidateRect(nullptr);
        step();
        std::vector<bool> out;
        for (cObjectViewer* v : all) {
            CRect r;
            out.push_back(v->GetUpdateRect(&r) != FALSE);
        }
        return out;
    }

    CZidoredDoc m_Doc;
    CWnd m_Host;
    cTestView* m_pView = nullptr;
    HWND m_hView = nullptr;
};

TEST_F(ZidoredViewTest, HintsAndSizesBeforeTheFirstInitialUpdateChangeNothing) {
    for (int hint : {0, 1, 2, 3, 4, 5}) m_pView->OnUpdate(nullptr, hint, nullptr);
    Resize(800, 600);
    Resize(1000, 700);
    PumpMessages();
    EXPECT_FALSE(m_pView->IsInitialised());
    EXPECT_EQ(m_pView->GetOptionsSheet(), nullptr);
    EXPECT_EQ(m_pView->ImageViewer().GetSafeHwnd(), nullptr);
    EXPECT_EQ(m_pView->SpanViewer().GetSafeHwnd(), nullptr);
    EXPECT_EQ(m_pView->GetPage(CZidoredView::kDisplayPage), nullptr);
    EXPECT_FALSE(m_pView->KillTimer(CZidoredView::kTimerId)) << "no timer yet";

    m_pView->OnInitialUpdate();
    EXPECT_TRUE(m_pView->IsInitialised());
    ASSERT_NE(m_pView->GetOptionsSheet(), nullptr);
    EXPECT_TRUE(m_pView->GetOptionsSheet()->IsWindowVisible());
    EXPECT_TRUE(m_pView->ImageViewer().IsWindowVisible());
    EXPECT_FALSE(m_pView->ReadingsViewer().IsWindowVisible()) << "the cursor list starts hidden";
    EXPECT_FALSE(m_pView->HorzProfileViewer().IsWindowVisible()) << "no profile line is shown at start";
    EXPECT_TRUE(m_pView->AreOptionsDocked());
    EXPECT_EQ(m_pView->ImageViewer().GetDlgCtrlID(), 1001);
}

TEST_F(ZidoredViewTest, LayoutFollowsSizeAndCommands) {
    m_pView->OnInitialUpdate();
    const int sheetWidth = m_pView->GetSheetRect().Width();
    ASSERT_GT(sheetWidth, 0);
    EXPECT_EQ(Placed(*m_pView->GetOptionsSheet()), CRect(0, 0, sheetWidth, 600));
    EXPECT_EQ(Placed(m_pView->SpanViewer()), CRect(0, 600, 1000, 700));
    EXPECT_EQ(Placed(m_pView->ImageViewer()), m_pView->CurrentLayout().image);
    EXPECT_EQ(Placed(m_pView->ImageViewer()).left, sheetWidth);

    Command(ID_VIEW_CURSOR_LIST);
    Command(ID_VIEW_PROFILES);
    EXPECT_TRUE(m_pView->ReadingsViewer().IsWindowVisible());
    EXPECT_TRUE(m_pView->VertProfileViewer().IsWindowVisible());
    EXPECT_TRUE(m_Doc.GetProfilesShown()) << "the document's profile lines follow";
    EXPECT_EQ(Update(ID_VIEW_CURSOR_LIST).m_nCheck, 1);
    EXPECT_EQ(Update(ID_VIEW_PROFILES).m_nCheck, 1);
    const S_ViewLayout l = m_pView->CurrentLayout();
    EXPECT_EQ(Placed(m_pView->ReadingsViewer()), l.readings);
    EXPECT_EQ(Placed(m_pView->HorzProfileViewer()), l.horzProfile);
    EXPECT_EQ(l.readings.left, sheetWidth + 4);

    Resize(1200, 800);
    EXPECT_EQ(Placed(m_pView->SpanViewer()), CRect(0, 700, 1200, 800));
    EXPECT_EQ(Placed(m_pView->ImageViewer()), m_pView->CurrentLayout().image);

    // Options off while docked: the layout starts at the left edge; Dock Options is disabled.
    Command(ID_VIEW_OPTIONS);
    EXPECT_FALSE(m_pView->GetOptionsSheet()->IsWindowVisible());
    EXPECT_EQ(Update(ID_VIEW_OPTIONS).m_nCheck, 0);
    EXPECT_FALSE(Update(ID_TOOLS_DOCK_OPTIONS).m_bEnabled);
    EXPECT_EQ(Placed(m_pView->ReadingsViewer()).left, 4);
    Resize(10, 40); // sizes under the span selector's height are clamped, nothing breaks
    EXPECT_EQ(Placed(m_pView->ImageViewer()).Height() >= 0, true);
}

TEST_F(ZidoredViewTest, HintsRefreshWhatTheyName) {
    m_pView->OnInitialUpdate();
    Command(ID_VIEW_CURSOR_LIST);
    Command(ID_VIEW_PROFILES);
    const std::vector<bool> all(6, true);
    EXPECT_EQ(Invalidated([&] { m_pView->OnUpdate(nullptr, 0, nullptr); }), all);
    EXPECT_EQ(Invalidated([&] { m_pView->OnUpdate(nullptr, 3, nullptr); }), all) << "3 is like 0";
    EXPECT_EQ(Invalidated([&] { m_pView->OnUpdate(nullptr, 1, nullptr); }),
              (std::vector<bool>{true, false, false, true, false, false}));
    EXPECT_EQ(Invalidated([&] { m_pView->OnUpdate(nullptr, 4, nullptr); }), std::vector<bool>(6, false));
}

TEST_F(ZidoredViewTest, TimerRepaintsWhatTheDocumentMarkedDirtyOnce) {
    m_pView->OnInitialUpdate();
    Command(ID_VIEW_CURSOR_LIST);
    Command(ID_VIEW_PROFILES);
    const auto tick = [&] { m_pView->OnTimer(CZidoredView::kTimerId); };
    EXPECT_EQ(Invalidated(tick), std::vector<bool>(6, false)) << "nothing dirty";
    m_Doc.OnBlueIsotherm(); // marks the image dirty
    EXPECT_EQ(Invalidated(tick), (std::vector<bool>{true, true, true, false, true, true}));
    EXPECT_EQ(Invalidated(tick), std::vector<bool>(6, false)) << "the flag was cleared";
    EXPECT_EQ(Invalidated([&] { m_pView->OnTimer(7); }), std::vector<bool>(6, false)) << "another timer";
}

TEST_F(ZidoredViewTest, SheetFloatsDocksAndItsCloseBoxMeansOptionsOff) {
    m_pView->OnInitialUpdate();
    ASSERT_NE(m_pView->GetPage(CZidoredView::kDisplayPage), nullptr);
    EXPECT_EQ(m_pView->GetOptionsSheet()->GetActivePage(), m_pView->GetPage(CZidoredView::kDisplayPage));
    EXPECT_EQ(Update(ID_TOOLS_DOCK_OPTIONS).m_nCheck, 1);

    Command(ID_TOOLS_DOCK_OPTIONS);
    CPropertySheet* floating = m_pView->GetOptionsSheet();
    ASSERT_NE(floating, nullptr);
    EXPECT_FALSE(m_pView->AreOptionsDocked());
    EXPECT_FALSE(floating->GetStyle() & WS_CHILD) << "a window of its own";
    EXPECT_TRUE(floating->IsWindowVisible());
    EXPECT_EQ(Update(ID_TOOLS_DOCK_OPTIONS).m_nCheck, 0);
    EXPECT_EQ(Update(ID_VIEW_OPTIONS).m_nCheck, 1);
    EXPECT_EQ(Placed(m_pView->ImageViewer()).left, 0) << "the layout starts at the left edge";

    // The close box hides it and clears the check; Options shows it again.
    floating->SendMessage(WM_CLOSE);
    PumpMessages();
    EXPECT_FALSE(floating->IsWindowVisible());
    EXPECT_FALSE(m_pView->AreOptionsShown());
    EXPECT_EQ(Update(ID_VIEW_OPTIONS).m_nCheck, 0);
    Command(ID_VIEW_OPTIONS);
    EXPECT_TRUE(m_pView->GetOptionsSheet()->IsWindowVisible());
    EXPECT_EQ(Update(ID_VIEW_OPTIONS).m_nCheck, 1);

    // A floating sheet whose window is gone: Options is unchecked and builds a new one.
    m_pView->GetOptionsSheet()->DestroyWindow();
    EXPECT_EQ(Update(ID_VIEW_OPTIONS).m_nCheck, 0);
    Command(ID_VIEW_OPTIONS);
    ASSERT_NE(m_pView->GetOptionsSheet(), nullptr);
    EXPECT_TRUE(m_pView->GetOptionsSheet()->IsWindowVisible());

    Command(ID_TOOLS_DOCK_OPTIONS);
    EXPECT_TRUE(m_pView->AreOptionsDocked());
    EXPECT_TRUE(m_pView->GetOptionsSheet()->GetStyle() & WS_CHILD);
    EXPECT_EQ(Placed(m_pView->ImageViewer()).left, m_pView->GetSheetRect().Width());
}

TEST_F(ZidoredViewTest, RevertNeedsChangesAndNoNewCapture) {
    m_pView->OnInitialUpdate();
    EXPECT_FALSE(Update(ID_FILE_REVERT).m_bEnabled);
    m_Doc.m_Loading = 0; // as after a load
    m_Doc.SetModifiedFlag(TRUE);
    EXPECT_TRUE(Update(ID_FILE_REVERT).m_bEnabled);
    m_Doc.m_NewCapture = 1;
    EXPECT_FALSE(Update(ID_FILE_REVERT).m_bEnabled);
}

} // namespace
