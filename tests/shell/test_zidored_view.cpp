// The view: nothing happens before its first initial update; afterwards the viewers and the Options sheet
// exist, hints refresh and invalidate as they should, the commands toggle the shown parts and the layout
// follows, and the sheet floats and docks (its close box meaning Options off).
#include "OptionsPage.h"
#include "ZidoredDoc.h"
#include "ZidoredView.h"
#include "app/cmdui.h"
#include "app/frame.h"
#include "hosted_view.h"
#include "resource.h"
#include "ui/propsheet.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <memory>

using namespace vaztest;

namespace {

// Makes the two handlers public, so that tests can send a hint or a timer tick directly and look
// at the result before any message is pumped.
class cTestView : public CZidoredView {
public:
    using CZidoredView::OnTimer;
    using CZidoredView::OnUpdate;
};

// The view is created but not initialised here: each test calls OnInitialUpdate itself, which lets
// the first one look at the state before it.
class ZidoredViewTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_View.Create(m_Doc)); }
    void TearDown() override { m_View.Destroy(); }
    void Resize(int cx, int cy) { m_View->MoveWindow(0, 0, cx, cy); }
    // The state an update handler sets.
    CCmdUI Update(UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        m_View->OnCmdMsg(id, CN_UPDATE_COMMAND_UI, &ui, nullptr);
        return ui;
    }
    // Runs the handler directly, without asking first whether the command is enabled.
    void Command(UINT id) { m_View->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }
    // Relative to the window's own parent, so it serves the viewers and the docked sheet alike.
    static CRect Placed(CWnd& w) {
        CRect r;
        w.GetWindowRect(&r);
        w.GetParent()->ScreenToClient(&r);
        return r;
    }
    // Paints everything pending, then tells which viewers a step invalidated.
    std::vector<bool> Invalidated(const std::function<void()>& step) {
        cObjectViewer* all[] = {&m_View->ImageViewer(),       &m_View->ColourBarViewer(),
                                &m_View->SpanViewer(),        &m_View->ReadingsViewer(),
                                &m_View->HorzProfileViewer(), &m_View->VertProfileViewer()};
        for (cObjectViewer* v : all) v->ValidateRect(nullptr);
        step();
        std::vector<bool> out;
        for (cObjectViewer* v : all) {
            CRect r;
            out.push_back(v->GetUpdateRect(&r) != FALSE);
        }
        return out;
    }

    // Declared before the view's host, so that it is destroyed after it.
    CZidoredDoc m_Doc;
    cHostedView<cTestView> m_View;
};

TEST_F(ZidoredViewTest, HintsAndSizesBeforeTheFirstInitialUpdateChangeNothing) {
    // The viewers have no windows yet, so a hint that reached them now would act on null handles.
    for (int hint : {0, 1, 2, 3, 4, 5}) m_View->OnUpdate(nullptr, hint, nullptr);
    Resize(800, 600);
    Resize(1000, 700);
    PumpMessages();
    EXPECT_FALSE(m_View->IsInitialised());
    EXPECT_EQ(m_View->GetOptionsSheet(), nullptr);
    EXPECT_EQ(m_View->ImageViewer().GetSafeHwnd(), nullptr);
    EXPECT_EQ(m_View->SpanViewer().GetSafeHwnd(), nullptr);
    EXPECT_EQ(m_View->GetPage(CZidoredView::kDisplayPage), nullptr);
    // KillTimer succeeds only for an existing timer, which makes its failure the proof that none
    // was started.
    EXPECT_FALSE(m_View->KillTimer(CZidoredView::kTimerId)) << "no timer yet";

    m_View->OnInitialUpdate();
    EXPECT_TRUE(m_View->IsInitialised());
    ASSERT_NE(m_View->GetOptionsSheet(), nullptr);
    EXPECT_TRUE(m_View->GetOptionsSheet()->IsWindowVisible());
    EXPECT_TRUE(m_View->ImageViewer().IsWindowVisible());
    EXPECT_FALSE(m_View->ReadingsViewer().IsWindowVisible()) << "the cursor list starts hidden";
    EXPECT_FALSE(m_View->HorzProfileViewer().IsWindowVisible()) << "no profile line is shown at start";
    EXPECT_TRUE(m_View->AreOptionsDocked());
    EXPECT_EQ(m_View->ImageViewer().GetDlgCtrlID(), 1001);
}

TEST_F(ZidoredViewTest, LayoutFollowsSizeAndCommands) {
    m_View->OnInitialUpdate();
    // Read from the real sheet instead of being fixed, so the expectations below follow whatever
    // width it has.
    const int sheetWidth = m_View->GetSheetRect().Width();
    ASSERT_GT(sheetWidth, 0);
    EXPECT_EQ(Placed(*m_View->GetOptionsSheet()), CRect(0, 0, sheetWidth, 600));
    // The span strip keeps the lowest 100 rows over the full width, also under the sheet; after
    // the resize to 800 rows it starts at 700.
    EXPECT_EQ(Placed(m_View->SpanViewer()), CRect(0, 600, 1000, 700));
    EXPECT_EQ(Placed(m_View->ImageViewer()), m_View->CurrentLayout().image);
    EXPECT_EQ(Placed(m_View->ImageViewer()).left, sheetWidth);

    Command(ID_VIEW_CURSOR_LIST);
    Command(ID_VIEW_PROFILES);
    EXPECT_TRUE(m_View->ReadingsViewer().IsWindowVisible());
    EXPECT_TRUE(m_View->VertProfileViewer().IsWindowVisible());
    EXPECT_TRUE(m_Doc.GetProfilesShown()) << "the document's profile lines follow";
    EXPECT_EQ(Update(ID_VIEW_CURSOR_LIST).m_nCheck, 1);
    EXPECT_EQ(Update(ID_VIEW_PROFILES).m_nCheck, 1);
    // Taken after both commands, because each of them changes the layout.
    const S_ViewLayout l = m_View->CurrentLayout();
    EXPECT_EQ(Placed(m_View->ReadingsViewer()), l.readings);
    EXPECT_EQ(Placed(m_View->HorzProfileViewer()), l.horzProfile);
    EXPECT_EQ(l.readings.left, sheetWidth + 4);

    Resize(1200, 800);
    EXPECT_EQ(Placed(m_View->SpanViewer()), CRect(0, 700, 1200, 800));
    EXPECT_EQ(Placed(m_View->ImageViewer()), m_View->CurrentLayout().image);

    // Options off while docked: the layout starts at the left edge; Dock Options is disabled.
    Command(ID_VIEW_OPTIONS);
    EXPECT_FALSE(m_View->GetOptionsSheet()->IsWindowVisible());
    EXPECT_EQ(Update(ID_VIEW_OPTIONS).m_nCheck, 0);
    EXPECT_FALSE(Update(ID_TOOLS_DOCK_OPTIONS).m_bEnabled);
    // With the sheet hidden its width no longer counts and only the 4-pixel gap is left before the
    // readings.
    EXPECT_EQ(Placed(m_View->ReadingsViewer()).left, 4);
    Resize(10, 40); // sizes under the span selector's height are clamped, nothing breaks
    EXPECT_EQ(Placed(m_View->ImageViewer()).Height() >= 0, true);
}

TEST_F(ZidoredViewTest, HintsRefreshWhatTheyName) {
    m_View->OnInitialUpdate();
    // These two commands show the viewers that start hidden, so that all six can be expected to be
    // invalidated.
    Command(ID_VIEW_CURSOR_LIST);
    Command(ID_VIEW_PROFILES);
    const std::vector<bool> all(6, true);
    EXPECT_EQ(Invalidated([&] { m_View->OnUpdate(nullptr, 0, nullptr); }), all);
    EXPECT_EQ(Invalidated([&] { m_View->OnUpdate(nullptr, 3, nullptr); }), all) << "3 is like 0";
    // Hint 1 concerns the image and the readings only; hint 4 below invalidates no viewer.
    EXPECT_EQ(Invalidated([&] { m_View->OnUpdate(nullptr, 1, nullptr); }),
              (std::vector<bool>{true, false, false, true, false, false}));
    EXPECT_EQ(Invalidated([&] { m_View->OnUpdate(nullptr, 4, nullptr); }), std::vector<bool>(6, false));
}

TEST_F(ZidoredViewTest, TimerRepaintsWhatTheDocumentMarkedDirtyOnce) {
    m_View->OnInitialUpdate();
    Command(ID_VIEW_CURSOR_LIST);
    Command(ID_VIEW_PROFILES);
    // Calls the handler directly instead of waiting for the real timer, so exactly one tick
    // happens for each check.
    const auto tick = [&] { m_View->OnTimer(CZidoredView::kTimerId); };
    EXPECT_EQ(Invalidated(tick), std::vector<bool>(6, false)) << "nothing dirty";
    m_Doc.OnBlueIsotherm(); // marks the image dirty
    // The readings are the only viewer the tick leaves alone, even though they are shown.
    EXPECT_EQ(Invalidated(tick), (std::vector<bool>{true, true, true, false, true, true}));
    EXPECT_EQ(Invalidated(tick), std::vector<bool>(6, false)) << "the flag was cleared";
    // Any id other than the view's own must be ignored; 7 is just such an id.
    EXPECT_EQ(Invalidated([&] { m_View->OnTimer(7); }), std::vector<bool>(6, false)) << "another timer";
}

TEST_F(ZidoredViewTest, SheetFloatsDocksAndItsCloseBoxMeansOptionsOff) {
    m_View->OnInitialUpdate();
    ASSERT_NE(m_View->GetPage(CZidoredView::kDisplayPage), nullptr);
    EXPECT_EQ(m_View->GetOptionsSheet()->GetActivePage(), m_View->GetPage(CZidoredView::kDisplayPage));
    EXPECT_EQ(Update(ID_TOOLS_DOCK_OPTIONS).m_nCheck, 1);

    Command(ID_TOOLS_DOCK_OPTIONS);
    // Fetched after the command, since the sheet must be looked up again once its docking has
    // changed. The same holds after it is docked again below.
    CPropertySheet* floating = m_View->GetOptionsSheet();
    ASSERT_NE(floating, nullptr);
    EXPECT_FALSE(m_View->AreOptionsDocked());
    EXPECT_FALSE(floating->GetStyle() & WS_CHILD) << "a window of its own";
    EXPECT_TRUE(floating->IsWindowVisible());
    EXPECT_EQ(Update(ID_TOOLS_DOCK_OPTIONS).m_nCheck, 0);
    EXPECT_EQ(Update(ID_VIEW_OPTIONS).m_nCheck, 1);
    EXPECT_EQ(Placed(m_View->ImageViewer()).left, 0) << "the layout starts at the left edge";

    // The close box hides it and clears the check; Options shows it again.
    floating->SendMessage(WM_CLOSE);
    PumpMessages();
    EXPECT_FALSE(floating->IsWindowVisible());
    EXPECT_FALSE(m_View->AreOptionsShown());
    EXPECT_EQ(Update(ID_VIEW_OPTIONS).m_nCheck, 0);
    Command(ID_VIEW_OPTIONS);
    EXPECT_TRUE(m_View->GetOptionsSheet()->IsWindowVisible());
    EXPECT_EQ(Update(ID_VIEW_OPTIONS).m_nCheck, 1);

    // A floating sheet whose window is gone: Options is unchecked and builds a new one.
    m_View->GetOptionsSheet()->DestroyWindow();
    EXPECT_EQ(Update(ID_VIEW_OPTIONS).m_nCheck, 0);
    Command(ID_VIEW_OPTIONS);
    ASSERT_NE(m_View->GetOptionsSheet(), nullptr);
    EXPECT_TRUE(m_View->GetOptionsSheet()->IsWindowVisible());

    Command(ID_TOOLS_DOCK_OPTIONS);
    EXPECT_TRUE(m_View->AreOptionsDocked());
    EXPECT_TRUE(m_View->GetOptionsSheet()->GetStyle() & WS_CHILD);
    // Docked again, the sheet pushes the image to the right by its own width, as at the start.
    EXPECT_EQ(Placed(m_View->ImageViewer()).left, m_View->GetSheetRect().Width());
}

// The conditions are changed one after another. The modified flag stays set in the last step, so
// it is m_NewCapture alone that disables Revert there.
TEST_F(ZidoredViewTest, RevertNeedsChangesAndNoNewCapture) {
    m_View->OnInitialUpdate();
    EXPECT_FALSE(Update(ID_FILE_REVERT).m_bEnabled);
    m_Doc.m_Loading = 0; // as after a load
    m_Doc.SetModifiedFlag(TRUE);
    EXPECT_TRUE(Update(ID_FILE_REVERT).m_bEnabled);
    m_Doc.m_NewCapture = 1;
    EXPECT_FALSE(Update(ID_FILE_REVERT).m_bEnabled);
}

} // namespace
