// The start-up road of the program (new document, a sample from the command line, an unreadable file) and
// File Open with its decided cases: the .bmp name and the case-insensitive match, Cancel at the save
// question changing nothing, a failed read keeping the document and the title. Real program resources,
// the real language library, settings in a temporary folder.
#include "../platform/library_files.h"
#include "AboutDlg.h"
#include "CommsDlg.h"
#include "LanguageDlg.h"
#include "MainFrm.h"
#include "MessageDlg.h"
#include "ZidoredApp.h"
#include "ZidoredDoc.h"
#include "ZidoredView.h"
#include "app/doctemplate.h"
#include "app/document.h"
#include "app/frame.h"
#include "app/recentfiles.h"
#include "io.h"
#include "resource.h"
#include "started_app_fixture.h"
#include "sys/utf8.h"
#include "ui/propsheet.h"
#include "ui/testing.h"
#include "ui/wndicon.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <Qt>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sys/stat.h>

using namespace vaztest;
namespace fs = std::filesystem;

namespace {

// Runs the application object from start-up to exit inside a temporary folder tree and checks what
// a user would see: titles, message boxes, menu and toolbar states, keyboard focus and the
// settings file. The fixture prepares folders, locale and application; a test then copies samples
// into the data folder, starts the program with its arguments and sends commands to the main
// window. Answers to dialogs are queued with Script before the action that raises them, since a
// modal box blocks the caller until a handler closes it. The main window and the document, reached
// through m_App, are the state that the checks read back.
const fs::path kSamples = fs::path(VAZ_SOURCE_DIR) / "samples";

// File Open's dialog answers with a chosen name instead of waiting for a user.
class cTestApp : public CZidoredApp {
public:
    // The path handed to the next File Open. It stays until a test overwrites it, and an empty
    // text stands for a dialog that was cancelled.
    CString m_Chosen;
    // Counts the questions for a name, so a test can tell that one command asked once and did not
    // ask again after adjusting the name.
    int m_Prompts = 0;

protected:
    // The result says whether a name was chosen: with m_Chosen empty the path is empty too and the
    // caller gets FALSE.
    BOOL PromptOpenFileName(CString& path) override {
        ++m_Prompts;
        path = m_Chosen;
        return !m_Chosen.IsEmpty();
    }
};

// Combines the shared program fixture with cTestApp, so m_App gives the tests the application's
// own members as well as m_Chosen and m_Prompts.
class StartupTest : public cProgramTest<::testing::Test, cTestApp> {
protected:
    void SetUp() override {
        MakeFolders(true);
        // A skip or a fatal failure inside MakeFolders only returns from MakeFolders, so it has to
        // be asked for here before the later steps use the folders.
        if (IsSkipped() || HasFatalFailure()) return;
        // The titles and questions compared below are English. LC_ALL outranks the other locale
        // variables, so the result does not depend on the machine that runs the tests.
        m_Env.Set("LC_ALL", "en_US.UTF-8");
        ASSERT_TRUE(fs::exists(kSamples / "hotspot.dez"));
        // The application is created here but started later by the test, which leaves a derived
        // fixture room to set the registry key and write a settings file in between.
        NewApp(false);
    }
    // FALSE is a legitimate answer here: the tests of failing start-ups expect it, the others
    // assert TRUE before they touch the window.
    BOOL Start(std::vector<std::string> args) { return StartProgram(std::move(args)); }
    // Without a main window this gives a placeholder text, so a comparison fails with a readable
    // message instead of following a null pointer.
    std::wstring Title() const { return m_App->m_pMainWnd ? TextOf(*m_App->m_pMainWnd) : L"(no window)"; }
    // Asks the application on each call, so no test has to hold a document pointer across an open.
    CZidoredDoc* Doc() const { return m_App->GetZidoredDocument(); }
    // Gives a test its own file under the name it needs and leaves the sample folder unchanged.
    // copy_file throws when the target exists, so a name can be used again only after its file was
    // removed.
    fs::path Copy(const char* sample, const char* as) {
        fs::copy_file(kSamples / sample, m_Root / "data" / as);
        return m_Root / "data" / as;
    }
};

TEST_F(StartupTest, NoArgumentGivesAnUntitledWindow) {
    ASSERT_TRUE(Start({}));
    ASSERT_NE(m_App->m_pMainWnd, nullptr);
    EXPECT_TRUE(m_App->m_pMainWnd->IsWindowVisible());
    EXPECT_EQ(Title(), L"Untitled - Vazira-HX Series Imager");
    EXPECT_TRUE(AfxHasWindowIcon(m_App->m_pMainWnd)) << "the program's icon";
    ASSERT_NE(Doc(), nullptr);
    EXPECT_FALSE(Doc()->m_ImageLoaded);
    // Status 0 belongs to a start that succeeded; the two tests of failed start-ups expect 1 from
    // the same call.
    EXPECT_EQ(m_App->ExitInstance(), 0);
}

TEST_F(StartupTest, SampleIsOpenedTitledAndRemembered) {
    const fs::path sample = Copy("hotspot.dez", "hotspot.dez");
    // The path follows a "--" here and stands alone in other tests; both forms have to open the
    // file.
    ASSERT_TRUE(Start({"--", sample.string()}));
    EXPECT_EQ(Title(), L"hotspot.dez - Vazira-HX Series Imager");
    ASSERT_NE(Doc(), nullptr);
    EXPECT_TRUE(Doc()->m_ImageLoaded);
    ASSERT_NE(AfxGetRecentFileList(), nullptr);
    // Entry 0 is the latest file and holds the full path, while the title above shows the file
    // name alone.
    EXPECT_EQ((*AfxGetRecentFileList())[0], CString::FromUtf8(sample.string()));
    EXPECT_EQ(m_App->ExitInstance(), 0);
    // Read after ExitInstance, because the list lives in memory until then. Entry 0 of the list is
    // stored under File1, so the numbering shifts by one.
    EXPECT_EQ(m_App->GetProfileString(L"Recent File List", L"File1"), CString::FromUtf8(sample.string()))
        << "written at exit";
}

TEST_F(StartupTest, UnreadableFileEndsStartUpAfterItsMessageWithoutAWindow) {
    const fs::path bad = m_Root / "data" / "broken.dez";
    // The stream is a temporary that closes at the end of the statement, so all 300 bytes are on
    // disk before Start reads them.
    std::ofstream(bad, std::ios::binary) << std::string(300, '\x5a');
    int boxes = 0;
    bool windowDuringBox = false;
    Script({[&](CDialog& box) {
        ++boxes;
        // Sampled while the box is open, since the state after Start could not show a window that
        // came up briefly. A window object that exists but is hidden is accepted.
        windowDuringBox = m_App->m_pMainWnd && m_App->m_pMainWnd->IsWindowVisible();
        KeyStroke(box, Qt::Key_Return);
    }});
    EXPECT_FALSE(Start({bad.string()}));
    EXPECT_EQ(boxes, 1) << "the document's message";
    EXPECT_FALSE(windowDuringBox);
    EXPECT_EQ(m_App->m_pMainWnd, nullptr);
    EXPECT_EQ(m_App->ExitInstance(), 1);
    // The folder itself must be absent, so creating it without writing a file would fail the test
    // as well.
    EXPECT_FALSE(fs::exists(m_Root / "config")) << "a failed start-up writes no settings";
}

TEST_F(StartupTest, MissingLanguageLibraryEndsStartUpWithStatusOne) {
    fs::remove(m_Root / "bin" / "DEZ US.so");
    bool told = false;
    Script({[&](CDialog& box) {
        told = true;
        KeyStroke(box, Qt::Key_Return);
    }});
    // No file is named, so the removed library is what makes this start fail, not a document.
    EXPECT_FALSE(Start({}));
    EXPECT_TRUE(told) << "the loading error";
    EXPECT_EQ(m_App->m_pMainWnd, nullptr);
    EXPECT_EQ(m_App->ExitInstance(), 1);
    EXPECT_FALSE(fs::exists(m_Root / "config")) << "a failed start-up writes no settings";
}

// The settings file at exit: a run that changes nothing leaves it untouched (bytes and time), one that
// changes the recent files changes only their lines.
class SettingsAtExitTest : public StartupTest {
protected:
    // A settings file of the user's, an hour old.
    void SetUp() override {
        // A skip in the base class ends only its own SetUp, so it is checked again before m_App is
        // used.
        StartupTest::SetUp();
        if (IsSkipped()) return;
        // The key supplies folders of the profile's path, so it has to be set before
        // GetProfilePath is asked for that path.
        m_App->SetRegistryKey(L"Vazira\\Vazira-HX Series Imager");
        m_Ini = m_App->GetProfilePath();
        fs::create_directories(m_Ini.parent_path());
        std::ofstream(m_Ini, std::ios::binary) << Settings("File1=/data/old.dez");
        // Moving the time back an hour makes a rewrite visible even where file times are coarse.
        // The time is then read back, not computed, because the file system may round what it was
        // given.
        fs::last_write_time(m_Ini, fs::last_write_time(m_Ini) - std::chrono::hours(1));
        m_Time = fs::last_write_time(m_Ini);
    }
    // Builds the whole file with only the recent entries variable, so a test can state the
    // expected result as the same text with other entries. Comment, blank line and the odd tail
    // after left are there because a writer that rebuilt the file from parsed values could lose
    // them. Several entries are passed joined by line feeds, the last without one.
    static std::string Settings(const std::string& recent) {
        return "; my settings\n"
               "[Vazira-HX Imager]\n"
               "Language=8\n"
               "Window=left # a later version's\n"
               "\n"
               "[Recent File List]\n" +
               recent + "\n";
    }
    // Binary mode keeps the bytes as they are, so a changed line ending would show in the
    // comparison.
    std::string Text() const {
        std::ifstream in(m_Ini, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    fs::path m_Ini;
    fs::file_time_type m_Time;
};

TEST_F(SettingsAtExitTest, RunThatChangesNothingLeavesTheFileUntouched) {
    ASSERT_TRUE(Start({}));
    EXPECT_EQ(m_App->ExitInstance(), 0);
    EXPECT_EQ(Text(), Settings("File1=/data/old.dez"));
    // A rewrite with identical bytes passes the text check above and is caught only by the time.
    EXPECT_EQ(fs::last_write_time(m_Ini), m_Time);
}

TEST_F(SettingsAtExitTest, RunThatOpensAFileChangesOnlyTheRecentFiles) {
    const fs::path sample = Copy("hotspot.dez", "hotspot.dez");
    ASSERT_TRUE(Start({sample.string()}));
    EXPECT_EQ(m_App->ExitInstance(), 0);
    // The opened sample becomes File1 and the entry that was File1 moves to File2. The lines of
    // the other section, the comment included, have to match byte for byte.
    EXPECT_EQ(Text(), Settings("File1=" + sample.string() + "\nFile2=/data/old.dez"));
}

TEST_F(StartupTest, FileOpenSwapsTheBitmapNameAndFindsTheSnapshotIgnoringCase) {
    ASSERT_TRUE(Start({}));
    Copy("hotspot.dez", "SCAN.DEZ");
    // The chosen scan.bmp does not exist. Its extension is exchanged to give scan.dez, which is
    // not there in that spelling either, and the search without regard to case then finds
    // SCAN.DEZ.
    m_App->m_Chosen = CString::FromUtf8((m_Root / "data" / "scan.bmp").string());
    m_App->OnFileOpen();
    EXPECT_EQ(m_App->m_Prompts, 1);
    EXPECT_TRUE(Doc()->m_ImageLoaded);
    // Title and path carry the spelling found on disk, not the one that was chosen.
    EXPECT_EQ(Title(), L"SCAN.DEZ - Vazira-HX Series Imager");
    EXPECT_EQ(Doc()->GetPathName(), CString::FromUtf8((m_Root / "data" / "SCAN.DEZ").string()));
}

TEST_F(StartupTest, TheViewHasTheKeyboardAfterStartUpAndAfterEachOpen) {
    const fs::path first = Copy("hotspot.dez", "first.dez");
    Copy("gradient.dez", "second.dez");
    ASSERT_TRUE(Start({"--", first.string()}));
    // Focus changes can still be waiting in the message queue after start-up, so the queue is
    // emptied before the focus is examined.
    PumpMessages();
    auto* frame = static_cast<CFrameWnd*>(m_App->m_pMainWnd);
    auto* view = static_cast<CZidoredView*>(frame->GetActiveView());
    ASSERT_NE(view, nullptr);
    CWnd& low = *view->GetPage(CZidoredView::kDisplayPage)->GetDlgItem(IDC_DISP_SPAN_LOW);
    // A key typed now goes to the view, not into the first edit of the Options sheet.
    auto expectViewHasTheKeys = [&](const char* when) {
        // The program's idea of the focus and the toolkit's are checked separately, because keys
        // follow the toolkit's and the two could disagree.
        EXPECT_EQ(CWnd::GetFocus(), view) << when;
        EXPECT_EQ(QApplication::focusWidget(), WidgetOf(*view)) << when;
        const std::wstring lowText = TextOf(low);
        // The key goes to whatever window has the focus. If that were the edit, its text would
        // gain a 5 and differ from lowText.
        if (CWnd* focus = CWnd::GetFocus()) TypeText(*focus, L"5");
        EXPECT_EQ(TextOf(low), lowText) << when;
    };
    expectViewHasTheKeys("after start-up");

    // The order matters: File Open puts second.dez at the top of the list and moves first.dez to
    // the second place, which is the entry that the next case picks with ID_FILE_MRU_FILE1 + 1.
    const struct {
        const char* what;
        std::function<void()> open;
    } opens[] = {
        {"File Open",
         [&] {
             m_App->m_Chosen = CString::FromUtf8((m_Root / "data" / "second.dez").string());
             frame->SendMessage(WM_COMMAND, ID_FILE_OPEN);
         }},
        {"a recent file", [&] { frame->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1 + 1); }},
    };
    for (const auto& o : opens) {
        MouseClick(low, {5, 5}); // the user was in the edit
        PumpMessages();
        // Makes sure the focus really was in the edit; otherwise the check after the open would
        // pass without anything having moved it.
        ASSERT_EQ(CWnd::GetFocus(), &low);
        o.open();
        PumpMessages();
        expectViewHasTheKeys(o.what);
    }
    EXPECT_EQ(Title(), L"first.dez - Vazira-HX Series Imager");
}

TEST_F(StartupTest, CancelAtTheSaveQuestionAndFailedReadsChangeNothing) {
    const fs::path first = Copy("hotspot.dez", "first.dez");
    Copy("gradient.dez", "second.dez");
    const fs::path bad = m_Root / "data" / "bad.dez";
    std::ofstream(bad, std::ios::binary) << std::string(300, '\x5a');
    ASSERT_TRUE(Start({first.string()}));
    // A recognisable value placed straight into the document: if the cancelled open had reloaded
    // or reset the cursors, 77 would be gone.
    Doc()->GetCursor(0)->X = 77;
    // The modified flag is what brings up the save question in the opens below.
    Doc()->SetModifiedFlag(TRUE);
    const std::wstring title = Title();

    // Cancel at "Save changes to ...?".
    m_App->m_Chosen = CString::FromUtf8((m_Root / "data" / "second.dez").string());
    std::wstring question;
    Script({[&](CDialog& box) {
        question = box.GetDlgItemText(IDC_MESSAGE_TEXT);
        KeyStroke(box, Qt::Key_Escape);
    }});
    m_App->OnFileOpen();
    EXPECT_NE(question.find(L"first.dez"), std::wstring::npos) << question;
    EXPECT_EQ(Title(), title);
    EXPECT_EQ(Doc()->GetPathName(), CString::FromUtf8(first.string()));
    EXPECT_EQ(Doc()->GetCursor(0)->X, 77) << "cursors kept";
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_TRUE(Doc()->m_ImageLoaded);

    // No to the question, then a file that cannot be read: the old snapshot and title stay.
    m_App->m_Chosen = CString::FromUtf8(bad.string());
    int boxes = 0;
    // The handlers are used in order, one for each box: the save question gets No, the read error
    // gets Return. A count of 2 shows that both boxes came up.
    Script({[&](CDialog& box) {
                ++boxes;
                ClickDlgItem(box, IDNO);
            },
            [&](CDialog& box) {
                ++boxes;
                KeyStroke(box, Qt::Key_Return);
            }});
    m_App->OnFileOpen();
    EXPECT_EQ(boxes, 2);
    EXPECT_EQ(Title(), title);
    // Answering No allows the changes to be dropped, yet the image in memory must not be given up
    // before the new file has been read.
    EXPECT_TRUE(Doc()->m_ImageLoaded) << "the snapshot that was there";
}

// A recent file that became a folder or a FIFO: its open fails with the reason, quickly (a FIFO is never
// waited on), the document and title stay, and the entry leaves the list.
TEST_F(StartupTest, ARecentFileReplacedByAFolderOrAFifoFailsAndLeavesTheList) {
    const fs::path first = Copy("hotspot.dez", "first.dez");
    const fs::path second = Copy("gradient.dez", "second.dez");
    // Opening second.dez and then first.dez leaves the list as first, second. The entry at
    // ID_FILE_MRU_FILE1 + 1 is therefore the file that gets replaced.
    ASSERT_TRUE(Start({second.string()}));
    auto* frame = static_cast<CFrameWnd*>(m_App->m_pMainWnd);
    m_App->m_Chosen = CString::FromUtf8(first.string());
    m_App->OnFileOpen();
    const std::wstring title = Title();
    ASSERT_EQ(title, L"first.dez - Vazira-HX Series Imager");
    for (const char* kind : {"folder", "fifo"}) {
        SCOPED_TRACE(kind);
        fs::remove_all(second);
        if (std::string(kind) == "folder")
            fs::create_directory(second);
        else
            ASSERT_EQ(::mkfifo(second.c_str(), 0600), 0);
        // Confirms that the previous round put the list back; with one entry the command below
        // would not address the replaced file.
        ASSERT_EQ(AfxGetRecentFileList()->GetCount(), 2);
        std::wstring shown;
        Script({[&](CDialog& box) {
            // The cast is unchecked, so the box that appears here has to be a cMessageDlg. Its
            // text is copied before Return closes it.
            shown = static_cast<cMessageDlg&>(box).m_Text.str();
            KeyStroke(box, Qt::Key_Return);
        }});
        frame->SendMessage(WM_COMMAND, ID_FILE_MRU_FILE1 + 1);
        PumpMessages();
        // The reason differs by kind: a folder gives the system's EISDIR, a FIFO the program's own
        // code kNotARegularFile.
        EXPECT_EQ(shown,
                  L"Failed to open document \"" + second.wstring() + L"\": " +
                      WideFromUtf8(FileErrorText(std::string(kind) == "folder" ? EISDIR : kNotARegularFile)) +
                      L".");
        EXPECT_EQ(Title(), title);
        EXPECT_EQ(Doc()->GetPathName(), CString::FromUtf8(first.string()));
        EXPECT_TRUE(Doc()->m_ImageLoaded);
        // One entry fewer than the 2 asserted before the command: the failed one has left,
        // first.dez remains.
        EXPECT_EQ(AfxGetRecentFileList()->GetCount(), 1);
        // Back in the list for the next kind.
        fs::remove_all(second);
        // A regular file is needed again before it can be opened. Opening second and then first
        // restores both the list order and the current document, so the title check holds in the
        // next round too.
        Copy("gradient.dez", "second.dez");
        m_App->m_Chosen = CString::FromUtf8(second.string());
        m_App->OnFileOpen();
        m_App->m_Chosen = CString::FromUtf8(first.string());
        m_App->OnFileOpen();
    }
}

TEST_F(StartupTest, MainMenuIsTheLibrarysMenu149) {
    ASSERT_TRUE(Start({}));
    auto* frame = dynamic_cast<CFrameWnd*>(m_App->m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    CMenu* menu = frame->GetMenu();
    ASSERT_NE(menu, nullptr);
    // The expected structure is taken from the loaded language library, so the test compares the
    // live menu with its source and needs no list of its own.
    const S_Menu* resource = FindMenuResource(m_App->m_LanguageLibrary, 149);
    ASSERT_NE(resource, nullptr);
    // A std::function because the lambda calls itself for submenus. An ASSERT in it leaves only
    // the current level, and the levels above go on.
    std::function<void(CMenu*, const std::vector<S_MenuItem>&, std::string)> same =
        [&](CMenu* m, const std::vector<S_MenuItem>& items, std::string where) {
            // Equal counts come first, as the loop uses one index for both sides.
            ASSERT_EQ(m->GetMenuItemCount(), static_cast<int>(items.size())) << where;
            for (int i = 0; i < static_cast<int>(items.size()); ++i) {
                const S_MenuItem& item = items[static_cast<std::size_t>(i)];
                // Collects the positions on the way down, so a failure at the fourth item of the
                // first popup reads /0/3.
                const std::string at = where + "/" + std::to_string(i);
                switch (item.kind) {
                case S_MenuItem::Kind::Popup:
                    ASSERT_NE(m->GetSubMenu(i), nullptr) << at;
                    same(m->GetSubMenu(i), item.children, at);
                    break;
                case S_MenuItem::Kind::Separator:
                    EXPECT_EQ(m->GetMenuItemID(i), 0u) << at;
                    break;
                default:
                    // An item in this range is excused from the comparison of ids, but it still
                    // takes up one position in the count above.
                    if (item.id >= 57616 && item.id <= 57631) break; // the recent files take this place
                    EXPECT_EQ(m->GetMenuItemID(i), item.id) << at;
                }
            }
        };
    same(menu, resource->items, "");
}

TEST_F(StartupTest, AboutLanguageAndCommsConfigAreReachedThroughTheMainWindow) {
    ASSERT_TRUE(Start({}));
    // Pairs a command with a test for the dialog class it must raise, so a command wired to the
    // wrong dialog fails even though some box appeared.
    struct S_Case {
        UINT command;
        std::function<bool(CDialog&)> is;
    } cases[] = {
        {57664, [](CDialog& d) { return dynamic_cast<CAboutDlg*>(&d) != nullptr; }},
        {ID_TOOLS_LANGUAGE, [](CDialog& d) { return dynamic_cast<cLanguageDlg*>(&d) != nullptr; }},
        {ID_TOOLS_COMMS_CONFIG, [](CDialog& d) { return dynamic_cast<cCommsDlg*>(&d) != nullptr; }},
    };
    for (const S_Case& c : cases) {
        bool shown = false;
        Script({[&](CDialog& box) {
            shown = c.is(box);
            KeyStroke(box, Qt::Key_Escape);
        }});
        // SendMessage returns after the modal box was closed by its handler, so shown can be read
        // on the next line.
        m_App->m_pMainWnd->SendMessage(WM_COMMAND, c.command, 0);
        EXPECT_TRUE(shown) << c.command;
    }
}

TEST_F(StartupTest, ExitAsksToSaveAndCancelKeepsTheProgramRunning) {
    ASSERT_TRUE(Start({Copy("hotspot.dez", "a.dez").string()}));
    Doc()->SetModifiedFlag(TRUE);
    std::wstring question;
    Script({[&](CDialog& box) {
        question = box.GetDlgItemText(IDC_MESSAGE_TEXT);
        KeyStroke(box, Qt::Key_Escape);
    }});
    m_App->m_pMainWnd->SendMessage(WM_COMMAND, ID_APP_EXIT, 0);
    EXPECT_EQ(question, L"Save changes to a.dez?");
    // Asserted first because the next line follows the pointer, which would be null if Cancel had
    // let the window close.
    ASSERT_NE(m_App->m_pMainWnd, nullptr);
    EXPECT_TRUE(m_App->m_pMainWnd->IsWindowVisible());
    EXPECT_TRUE(Doc()->IsModified());
}

// The state a menu item shows once its popup opened: enabled and checked.
std::pair<bool, bool> MenuState(CMainFrame& frame, UINT id) {
    CMenu* bar = frame.GetMenu();
    for (int i = 0; bar && i < bar->GetMenuItemCount(); ++i) {
        CMenu* popup = bar->GetSubMenu(i);
        // GetMenuState answers -1 for an id that the popup does not contain. Such popups and plain
        // items on the bar are passed over.
        if (!popup || popup->GetMenuState(id, MF_BYCOMMAND) == static_cast<UINT>(-1)) continue;
        // The items get their state from the update handlers, which run when a popup opens.
        // Reading without this call would return what an earlier opening left behind.
        frame.UpdateMenuPopup(popup);
        const UINT state = popup->GetMenuState(id, MF_BYCOMMAND);
        return {!(state & (MF_GRAYED | MF_DISABLED)), (state & MF_CHECKED) != 0};
    }
    // The returned pair is also a valid state, disabled and unchecked, so a failure is recorded to
    // keep a wrong id from matching it. A frame without a menu ends here too.
    ADD_FAILURE() << "no menu item " << id;
    return {false, false};
}

TEST_F(StartupTest, ViewCommandsFollowTheirUpdateHandlersInMenuAndToolbar) {
    ASSERT_TRUE(Start({}));
    auto* frame = dynamic_cast<CMainFrame*>(m_App->m_pMainWnd);
    ASSERT_NE(frame, nullptr);
    using S = std::pair<bool, bool>; // enabled, checked
    // The states right after a start without a file. The steps below build on them: Profiles and
    // Cursor List begin unchecked, Options begins checked.
    const std::pair<UINT, S> untitled[] = {
        {ID_VIEW_CURSOR_LIST, {true, false}},     {ID_VIEW_PROFILES, {true, false}},
        {ID_VIEW_OPTIONS, {true, true}},          {ID_TOOLS_DOCK_OPTIONS, {true, true}},
        {ID_FILE_REVERT, {false, false}},         {57634, {false, false}},
        {ID_EDIT_COPY_TO_BITMAP, {false, false}},
    };
    for (const auto& [id, state] : untitled) EXPECT_EQ(MenuState(*frame, id), state) << id;

    // The toolbar's Profiles and Cursor List buttons: the command runs and both button and item follow.
    for (UINT id : {ID_VIEW_PROFILES, ID_VIEW_CURSOR_LIST}) {
        const int button = frame->m_ToolBar.CommandToIndex(id);
        // A command without a button gives a negative index, which must not reach ClickButton.
        ASSERT_GE(button, 0) << id;
        frame->m_ToolBar.ClickButton(button);
        PumpMessages();
        // Called by hand so that the toolbar is up to date now, without depending on the program
        // becoming idle.
        frame->OnIdleUpdateCmdUI();
        EXPECT_TRUE(frame->m_ToolBar.IsButtonChecked(button)) << id;
        EXPECT_EQ(MenuState(*frame, id), S(true, true)) << id;
    }
    const int options = frame->m_ToolBar.CommandToIndex(ID_VIEW_OPTIONS);
    // Options was checked at the start, so this click hides the sheet. The docking item keeps its
    // check mark but can no longer be chosen.
    frame->m_ToolBar.ClickButton(options);
    PumpMessages();
    frame->OnIdleUpdateCmdUI();
    EXPECT_FALSE(frame->m_ToolBar.IsButtonChecked(options));
    EXPECT_EQ(MenuState(*frame, ID_VIEW_OPTIONS), S(true, false));
    EXPECT_EQ(MenuState(*frame, ID_TOOLS_DOCK_OPTIONS), S(false, true)) << "no docking of a hidden sheet";

    // With a snapshot: the copies are enabled; Revert once it was changed.
    ASSERT_NE(m_App->OpenDocumentFile(CString::FromUtf8(Copy("hotspot.dez", "r.dez").string())), nullptr);
    EXPECT_EQ(MenuState(*frame, 57634), S(true, false));
    EXPECT_EQ(MenuState(*frame, ID_EDIT_COPY_TO_BITMAP), S(true, false));
    // A loaded file alone does not enable Revert; it takes the modified flag set on the next line.
    EXPECT_EQ(MenuState(*frame, ID_FILE_REVERT), S(false, false));
    Doc()->SetModifiedFlag(TRUE);
    EXPECT_EQ(MenuState(*frame, ID_FILE_REVERT), S(true, false));
}

} // namespace
