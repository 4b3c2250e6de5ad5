// In the started program, an Options page holding a value it refuses keeps the sheet as it is on every road
// that would take the page away: its message once, the sheet still shown, the user back in the edit with
// the value as typed. The tab strip shows the refusing page's tab while its message is up.
#include "MainFrm.h"
#include "ZidoredApp.h"
#include "ZidoredDoc.h"
#include "ZidoredView.h"
#include "app/frame.h"
#include "pages_fixture.h"
#include "resource.h"
#include "started_app_fixture.h"
#include "ui/propsheet.h"
#include "ui/testing.h"

#include <QApplication>
#include <QTabBar>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

using namespace vaztest;
using namespace pagestest;
namespace fs = std::filesystem;

namespace {

constexpr int kDisplayTab = 0, kSettingsTab = 2;

struct S_Refused {
    const char* what;
    CZidoredView::E_Page page;
    int tab;
    int edit;
    const wchar_t* value;
};
const S_Refused kRefused[] = {
    {"emissivity", CZidoredView::kSettingsPage, kSettingsTab, IDC_SET_EMISSIVITY, L"7"},
    {"reflected temperature", CZidoredView::kSettingsPage, kSettingsTab, IDC_SET_REFLECTED, L"99999"},
    {"span low", CZidoredView::kDisplayPage, kDisplayTab, IDC_DISP_SPAN_LOW, L"9999"},
};

class SheetRefusedTest : public cProgramTest<::testing::Test> {
protected:
    void SetUp() override {
        MakeFolders(true);
        if (IsSkipped() || HasFatalFailure()) return;
        fs::copy_file(fs::path(VAZ_SOURCE_DIR) / "samples" / "hotspot.dez", m_Root / "a.dez");
        NewApp(false);
        ASSERT_TRUE(StartProgram({(m_Root / "a.dez").string()}));
        PumpMessages();
    }
    CZidoredView& View() const {
        return *dynamic_cast<CZidoredView*>(static_cast<CFrameWnd*>(m_App->m_pMainWnd)->GetActiveView());
    }
    CPropertySheet& Sheet() const { return *View().GetOptionsSheet(); }
    QTabBar* Strip() const { return WidgetOf(Sheet())->findChild<QTabBar*>(); }
    void Command(UINT id) {
        m_App->m_pMainWnd->SendMessage(WM_COMMAND, id, 0);
        PumpMessages();
    }
    void ClickTab(int index) {
        QWidget* sheet = WidgetOf(Sheet());
        QTabBar* bar = Strip();
        ASSERT_NE(bar, nullptr);
        const QPoint at = bar->mapTo(sheet, bar->tabRect(index).center());
        MouseClick(Sheet(), {at.x(), at.y()});
        PumpMessages();
    }
    // The refused value typed into its edit; answers its messages (a second one puts the edit's text
    // back, so that a fault ends) and closes any other dialog with Escape.
    CWnd& TypeRefused(const S_Refused& r) {
        // The view's refresh of the pages (its timer) that a value taken before is due for runs now, not
        // over the typing.
        View().SendMessage(WM_TIMER, CZidoredView::kTimerId, 0);
        ClickTab(r.tab);
        CWnd& page = *View().GetPage(r.page);
        CWnd& edit = Item(page, r.edit);
        m_Before = TextOf(edit);
        TypeInto(page, r.edit, r.value);
        m_Boxes = 0;
        const DialogStep answer = [this, &edit](CDialog& box) {
            if (!box.GetDlgItem(IDC_MESSAGE_TEXT)) {
                KeyStroke(box, Qt::Key_Escape);
                return;
            }
            if (++m_Boxes > 1) edit.SetWindowText(m_Before.c_str());
            KeyStroke(box, Qt::Key_Return);
        };
        Script({answer, answer, answer, answer});
        return edit;
    }
    void ExpectKeptIn(CWnd& edit, const S_Refused& r) {
        EXPECT_EQ(m_Boxes, 1);
        ASSERT_NE(m_App->m_pMainWnd, nullptr);
        EXPECT_TRUE(View().AreOptionsShown());
        EXPECT_TRUE(Sheet().IsWindowVisible());
        EXPECT_EQ(Sheet().GetActiveIndex(), r.tab);
        EXPECT_EQ(CWnd::GetFocus(), &edit) << "back in the edit";
        EXPECT_EQ(TextOf(edit), r.value);
        ClearScript();
    }

    std::wstring m_Before;
    int m_Boxes = 0;
};

} // namespace

// The floating sheet's close box (the window manager's close request), the main window's, the main window
// minimised or a dialog opened over it: one message, the sheet stays. Corrected, the close box hides the
// sheet with the value taken.
TEST_F(SheetRefusedTest, ACloseRequestKeepsASheetWhosePageRefusesItsValue) {
    Command(ID_TOOLS_DOCK_OPTIONS);
    ASSERT_FALSE(View().AreOptionsDocked());
    QWidget other; // a window not ours
    other.setGeometry(400, 300, 100, 80);
    struct S_Road {
        const char* how;
        std::function<void()> close;
    };
    const S_Road roads[] = {
        {"the sheet's close box", [&] { WidgetOf(Sheet())->close(); }},
        {"the main window's close box", [&] { WidgetOf(*m_App->m_pMainWnd)->close(); }},
        // The window manager hands the activation on as it hides the windows.
        {"the main window minimised",
         [&] {
             WidgetOf(*m_App->m_pMainWnd)->showMinimized();
             other.show();
             other.activateWindow();
             PumpMessages();
             WidgetOf(*m_App->m_pMainWnd)->showNormal();
         }},
        {"the language dialog", [&] { Command(ID_TOOLS_LANGUAGE); }},
    };
    for (const S_Road& road : roads)
        for (const S_Refused& r : kRefused) {
            SCOPED_TRACE(testing::Message() << road.how << ", " << r.what);
            if (!View().AreOptionsShown()) Command(ID_VIEW_OPTIONS);
            CWnd& edit = TypeRefused(r);
            road.close();
            PumpMessages();
            ExpectKeptIn(edit, r);
            TypeInto(*View().GetPage(r.page), r.edit, m_Before);
        }

    ClickTab(kSettingsTab);
    TypeInto(*View().GetPage(CZidoredView::kSettingsPage), IDC_SET_EMISSIVITY, L"0.5");
    WidgetOf(Sheet())->close();
    PumpMessages();
    EXPECT_FALSE(View().AreOptionsShown());
    EXPECT_FALSE(Sheet().IsWindowVisible());
    EXPECT_EQ(m_App->GetZidoredDocument()->GetSnapshot()->m_nEmissivity, 50);
}

// A click on another tab: the strip goes on showing the refusing page's tab while its message is up, and
// after it, docked or floating; the page accepting, the strip moves.
TEST_F(SheetRefusedTest, TheTabStripMovesOnlyOnceThePageAccepts) {
    for (const bool docked : {true, false}) {
        SCOPED_TRACE(docked ? "docked" : "floating");
        if (View().AreOptionsDocked() != docked) Command(ID_TOOLS_DOCK_OPTIONS);
        ASSERT_EQ(View().AreOptionsDocked(), docked);
        CWnd& edit = TypeRefused(kRefused[0]);
        int shown = -1;
        Script({[&](CDialog& box) {
            ++m_Boxes;
            shown = Strip()->currentIndex();
            KeyStroke(box, Qt::Key_Return);
        }});
        ClickTab(kDisplayTab);
        EXPECT_EQ(shown, kSettingsTab) << "while the message is up";
        EXPECT_EQ(Strip()->currentIndex(), kSettingsTab);
        ExpectKeptIn(edit, kRefused[0]);

        TypeInto(*View().GetPage(CZidoredView::kSettingsPage), IDC_SET_EMISSIVITY, L"0.5");
        ClickTab(kDisplayTab);
        EXPECT_EQ(Sheet().GetActiveIndex(), kDisplayTab);
        EXPECT_EQ(Strip()->currentIndex(), kDisplayTab);
    }
}
