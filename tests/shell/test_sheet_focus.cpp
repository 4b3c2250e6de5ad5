// In the started program, a value typed into an Options page counts when the user leaves the page for
// another tab, by a click on the tab or by the sheet's keys, docked or floating: the title's mark, the
// document and the saved file; a rejected value raises its message at the switch and keeps the page.
#include "../platform/library_files.h"
#include "MainFrm.h"
#include "ZidoredApp.h"
#include "ZidoredDoc.h"
#include "ZidoredView.h"
#include "app/frame.h"
#include "app/recentfiles.h"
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
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

using namespace vaztest;
using namespace pagestest;
namespace fs = std::filesystem;

namespace {

constexpr int kDisplayTab = 0, kSettingsTab = 2, kPropertiesTab = 3;

class SheetFocusTest : public cProgramTest<::testing::Test> {
protected:
    void SetUp() override {
        MakeFolders(true);
        if (IsSkipped() || HasFatalFailure()) return;
        m_File = m_Root / "a.dez";
        fs::copy_file(fs::path(VAZ_SOURCE_DIR) / "samples" / "hotspot.dez", m_File);
        NewApp(false);
        ASSERT_TRUE(StartProgram({m_File.string()}));
        PumpMessages();
    }
    CZidoredView& View() const {
        return *dynamic_cast<CZidoredView*>(static_cast<CFrameWnd*>(m_App->m_pMainWnd)->GetActiveView());
    }
    CPropertySheet& Sheet() const { return *View().GetOptionsSheet(); }
    CWnd& Settings() const { return *View().GetPage(CZidoredView::kSettingsPage); }
    cDEZ& Snapshot() const { return *m_App->GetZidoredDocument()->GetSnapshot(); }
    std::wstring Title() const { return TextOf(*m_App->m_pMainWnd); }
    bool Marked() const { return Title() == L"a.dez* - Vazira-HX Series Imager"; }
    // A click on the tab, as the user gives it.
    void ClickTab(int index) {
        QWidget* sheet = WidgetOf(Sheet());
        auto* bar = sheet->findChild<QTabBar*>();
        ASSERT_NE(bar, nullptr);
        const QPoint at = bar->mapTo(sheet, bar->tabRect(index).center());
        MouseClick(Sheet(), {at.x(), at.y()});
        PumpMessages();
    }
    // Ctrl with a key, where the keyboard sends it: the window with the focus.
    void CtrlKey(int qtKey, bool shift = false) {
        CWnd* focus = CWnd::GetFocus();
        ASSERT_NE(focus, nullptr);
        KeyPress(*focus, qtKey, L"", shift, true);
        KeyRelease(*focus, qtKey, shift, true);
        PumpMessages();
    }

    // The toolbar's Save button, clicked as the user would: the focus does not move.
    void ClickSave() {
        auto* frame = dynamic_cast<CMainFrame*>(m_App->m_pMainWnd);
        ASSERT_NE(frame, nullptr);
        const int button = frame->m_ToolBar.CommandToIndex(ID_FILE_SAVE);
        ASSERT_GE(button, 0);
        frame->m_ToolBar.ClickButton(button);
        PumpMessages();
    }

    fs::path m_File;
};

} // namespace

TEST_F(SheetFocusTest, TypedValuesCountWhenTheUserSwitchesTabsByClickOrKey) {
    ASSERT_TRUE(View().AreOptionsDocked());
    ClickTab(kSettingsTab);
    ASSERT_EQ(Sheet().GetActiveIndex(), kSettingsTab);

    // A comment, then a click on the Display tab.
    TypeInto(Settings(), IDC_SET_COMMENT, L"c1");
    EXPECT_FALSE(Marked()) << "typed, not yet applied";
    ClickTab(kDisplayTab);
    EXPECT_EQ(Sheet().GetActiveIndex(), kDisplayTab);
    EXPECT_TRUE(Marked()) << Title();
    EXPECT_EQ(std::u16string(Snapshot().m_szComment), u"c1");

    // An emissivity, then Ctrl+Tab from its edit: on to the Properties page.
    ClickTab(kSettingsTab);
    const int stored = Snapshot().m_nEmissivity;
    TypeInto(Settings(), IDC_SET_EMISSIVITY, L"0.6");
    EXPECT_EQ(Snapshot().m_nEmissivity, stored) << "typed, not yet applied";
    CtrlKey(Qt::Key_Tab);
    EXPECT_EQ(Sheet().GetActiveIndex(), kPropertiesTab);
    EXPECT_EQ(Snapshot().m_nEmissivity, 60);

    // Save writes both.
    m_App->m_pMainWnd->SendMessage(WM_COMMAND, ID_FILE_SAVE, 0);
    cDEZ saved;
    ASSERT_TRUE(saved.LoadFile(m_File.string()));
    EXPECT_EQ(std::u16string(saved.m_szComment), u"c1");
    EXPECT_EQ(saved.m_nEmissivity, 60);
}

TEST_F(SheetFocusTest, ARejectedValueRaisesItsMessageAtTheSwitchAndKeepsThePage) {
    ClickTab(kSettingsTab);
    TypeInto(Settings(), IDC_SET_EMISSIVITY, L"5");
    std::wstring shown;
    Script({[&](CDialog& box) {
        shown = TextOf(*box.GetDlgItem(IDC_MESSAGE_TEXT));
        KeyStroke(box, Qt::Key_Return);
    }});
    ClickTab(kDisplayTab);
    EXPECT_EQ(shown, L"Emissivity must be > 0.0 and <= 1.0");
    EXPECT_EQ(CDialog::GetModalDialog(), nullptr) << "one message";
    EXPECT_EQ(Sheet().GetActiveIndex(), kSettingsTab);
    EXPECT_EQ(CWnd::GetFocus(), Settings().GetDlgItem(IDC_SET_EMISSIVITY)) << "back in the edit";
    EXPECT_EQ(TextOf(*Settings().GetDlgItem(IDC_SET_EMISSIVITY)), L"5");
    EXPECT_FALSE(Marked());

    // Corrected, Ctrl+PgUp takes it and shows the page before.
    TypeInto(Settings(), IDC_SET_EMISSIVITY, L"0.5");
    CtrlKey(Qt::Key_PageUp);
    EXPECT_EQ(Sheet().GetActiveIndex(), kSettingsTab - 1);
    EXPECT_EQ(Snapshot().m_nEmissivity, 50);
    EXPECT_TRUE(Marked());

    // The floating sheet's keys too, round from the first page to the last.
    View().OnDockOptions();
    PumpMessages();
    ASSERT_FALSE(View().AreOptionsDocked());
    ClickTab(kSettingsTab);
    TypeInto(Settings(), IDC_SET_EMISSIVITY, L"0.4");
    for (int i = 0; i < 3; ++i) CtrlKey(Qt::Key_PageUp);
    EXPECT_EQ(Sheet().GetActiveIndex(), Sheet().GetPageCount() - 1);
    EXPECT_EQ(Snapshot().m_nEmissivity, 40);
}

// Docking or undocking the sheet, or hiding it, with a rejected value typed into a page: its message once,
// and the sheet stays where it is with the user back in the edit (as at a tab switch), docked or floating.
TEST_F(SheetFocusTest, ARejectedValueRaisesItsMessageOnceWhenTheSheetWouldMoveOrHide) {
    for (const UINT command :
         {ID_TOOLS_DOCK_OPTIONS, ID_VIEW_OPTIONS, ID_TOOLS_DOCK_OPTIONS, ID_VIEW_OPTIONS}) {
        SCOPED_TRACE(testing::Message() << command << (View().AreOptionsDocked() ? " docked" : " floating"));
        const bool docked = View().AreOptionsDocked();
        ClickTab(kSettingsTab);
        TypeInto(Settings(), IDC_SET_EMISSIVITY, L"5");
        CWnd* page = &Settings();
        int boxes = 0;
        const DialogStep answer = [&](CDialog& box) {
            ++boxes;
            KeyStroke(box, Qt::Key_Return);
        };
        Script({answer, answer, answer, answer});
        m_App->m_pMainWnd->SendMessage(WM_COMMAND, command, 0);
        PumpMessages();
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(View().AreOptionsDocked(), docked);
        EXPECT_TRUE(View().AreOptionsShown());
        EXPECT_EQ(&Settings(), page) << "the pages were made again";
        EXPECT_EQ(CWnd::GetFocus(), Settings().GetDlgItem(IDC_SET_EMISSIVITY)) << "back in the edit";
        EXPECT_EQ(TextOf(*Settings().GetDlgItem(IDC_SET_EMISSIVITY)), L"5");
        // Corrected, the command goes through.
        TypeInto(Settings(), IDC_SET_EMISSIVITY, L"0.5");
        m_App->m_pMainWnd->SendMessage(WM_COMMAND, command, 0);
        PumpMessages();
        EXPECT_EQ(Snapshot().m_nEmissivity, 50);
        if (command == ID_VIEW_OPTIONS) {
            EXPECT_FALSE(View().AreOptionsShown());
            m_App->m_pMainWnd->SendMessage(WM_COMMAND, ID_VIEW_OPTIONS, 0);
            PumpMessages();
        } else {
            EXPECT_NE(View().AreOptionsDocked(), docked);
        }
        ClearScript();
    }
}

// The floating sheet with a rejected value typed into a page, left for another tab or another window: its
// message once (a second one would follow each answer, the message's window handing the activation to a
// window the focus is not in), and the user is back in the edit, in the active sheet. A window not ours (a
// file dialog, another program's) takes the focus as well.
TEST_F(SheetFocusTest, TheFloatingSheetRaisesARejectedValuesMessageOnceAndKeepsTheFocus) {
    View().OnDockOptions();
    PumpMessages();
    ASSERT_FALSE(View().AreOptionsDocked());
    QWidget other;
    other.setGeometry(400, 300, 100, 80);
    struct S_Case {
        const char* how;
        std::function<void()> leave;
    };
    const S_Case cases[] = {
        {"another tab", [&] { ClickTab(kDisplayTab); }},
        {"the main window activated", [&] { WidgetOf(*m_App->m_pMainWnd)->activateWindow(); }},
        {"a window not ours activated",
         [&] {
             other.show();
             other.activateWindow();
         }},
    };
    for (const S_Case& c : cases) {
        SCOPED_TRACE(c.how);
        ClickTab(kSettingsTab);
        TypeInto(Settings(), IDC_SET_EMISSIVITY, L"5");
        int boxes = 0;
        // A second message corrects the value, so that a fault ends.
        const DialogStep answer = [&](CDialog& box) {
            if (++boxes > 1) Settings().GetDlgItem(IDC_SET_EMISSIVITY)->SetWindowText(L"0.5");
            KeyStroke(box, Qt::Key_Return);
        };
        Script({answer, answer, answer});
        c.leave();
        PumpMessages();
        EXPECT_EQ(boxes, 1);
        EXPECT_EQ(Sheet().GetActiveIndex(), kSettingsTab);
        EXPECT_EQ(CWnd::GetFocus(), Settings().GetDlgItem(IDC_SET_EMISSIVITY));
        EXPECT_EQ(QApplication::activeWindow(), WidgetOf(Sheet()));
        EXPECT_EQ(TextOf(*Settings().GetDlgItem(IDC_SET_EMISSIVITY)), L"5");
        ClearScript();
        TypeInto(Settings(), IDC_SET_EMISSIVITY, L"0.5");
    }
}

// Save by its button or its menu item moves no focus: the value still being typed is saved with the rest, and
// the document is not left marked as changed.
TEST_F(SheetFocusTest, SaveTakesTheValueStillBeingTyped) {
    ClickTab(kSettingsTab);
    TypeInto(Settings(), IDC_SET_COMMENT, L"c1");
    ClickSave();
    EXPECT_EQ(CWnd::GetFocus(), Settings().GetDlgItem(IDC_SET_COMMENT)) << "the focus stays";
    EXPECT_FALSE(Marked()) << Title();
    cDEZ saved;
    ASSERT_TRUE(saved.LoadFile(m_File.string()));
    EXPECT_EQ(std::u16string(saved.m_szComment), u"c1");

    TypeInto(Settings(), IDC_SET_EMISSIVITY, L"0.6");
    m_App->m_pMainWnd->SendMessage(WM_COMMAND, ID_FILE_SAVE, 0);
    PumpMessages();
    EXPECT_FALSE(Marked()) << Title();
    ASSERT_TRUE(saved.LoadFile(m_File.string()));
    EXPECT_EQ(saved.m_nEmissivity, 60);
    EXPECT_EQ(std::u16string(saved.m_szComment), u"c1");
}

// The save question of a document with no other change still asks about a value being typed, and Yes
// saves it.
TEST_F(SheetFocusTest, TheSaveQuestionCountsTheValueStillBeingTyped) {
    ClickTab(kSettingsTab);
    TypeInto(Settings(), IDC_SET_COMMENT, L"c1");
    std::wstring question;
    Script({[&](CDialog& box) {
        question = TextOf(*box.GetDlgItem(IDC_MESSAGE_TEXT));
        KeyStroke(box, Qt::Key_Escape);
    }});
    m_App->m_pMainWnd->SendMessage(WM_COMMAND, ID_APP_EXIT, 0);
    PumpMessages();
    EXPECT_EQ(question, L"Save changes to a.dez?");
    ASSERT_NE(m_App->m_pMainWnd, nullptr);
    EXPECT_TRUE(Marked()) << Title();

    m_App->m_pMainWnd->SendMessage(WM_COMMAND, ID_FILE_SAVE, 0);
    PumpMessages();
    TypeInto(Settings(), IDC_SET_COMMENT, L"c2");
    question.clear();
    Script({[&](CDialog& box) {
        question = TextOf(*box.GetDlgItem(IDC_MESSAGE_TEXT));
        ClickDlgItem(box, IDYES);
    }});
    m_App->m_pMainWnd->SendMessage(WM_COMMAND, ID_FILE_NEW, 0);
    PumpMessages();
    EXPECT_EQ(question, L"Save changes to a.dez?");
    cDEZ saved;
    ASSERT_TRUE(saved.LoadFile(m_File.string()));
    EXPECT_EQ(std::u16string(saved.m_szComment), u"c2");
}

// A value the page refuses stops Save, Save As and the close: its message once, nothing written, the
// user back in the edit.
TEST_F(SheetFocusTest, ARefusedValueBeingTypedStopsSaveAndClose) {
    const auto bytes = [this] {
        std::ifstream in(m_File, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string before = bytes();
    for (const UINT command : {UINT(ID_FILE_SAVE), UINT(ID_FILE_SAVE_AS), UINT(ID_APP_EXIT), UINT(0)}) {
        SCOPED_TRACE(command);
        ClickTab(kSettingsTab);
        TypeInto(Settings(), IDC_SET_EMISSIVITY, L"5");
        std::vector<std::wstring> shown;
        const DialogStep answer = [&](CDialog& box) {
            shown.push_back(box.GetDlgItem(IDC_MESSAGE_TEXT) ? TextOf(*box.GetDlgItem(IDC_MESSAGE_TEXT))
                                                             : L"?");
            KeyStroke(box, Qt::Key_Return);
        };
        Script({answer, answer, answer});
        if (command)
            m_App->m_pMainWnd->SendMessage(WM_COMMAND, command, 0);
        else
            ClickSave();
        PumpMessages();
        EXPECT_EQ(shown, std::vector<std::wstring>{L"Emissivity must be > 0.0 and <= 1.0"});
        ASSERT_NE(m_App->m_pMainWnd, nullptr);
        EXPECT_EQ(CWnd::GetFocus(), Settings().GetDlgItem(IDC_SET_EMISSIVITY)) << "back in the edit";
        EXPECT_EQ(TextOf(*Settings().GetDlgItem(IDC_SET_EMISSIVITY)), L"5");
        EXPECT_FALSE(Marked());
        EXPECT_EQ(bytes(), before) << "nothing written";
        ClearScript();
    }
    // A value the closing program would refuse again.
    Settings().GetDlgItem(IDC_SET_EMISSIVITY)->SetWindowText(L"0.5");
}
