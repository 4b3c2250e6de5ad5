// The frame: menu bar from menu 149, command routing, update handlers for menus and bars, the status bar
// and its prompts.
#include "app/cmdui.h"
#include "app/doctemplate.h"
#include "app/document.h"
#include "app/frame.h"
#include "app/recentfiles.h"
#include "app/view.h"
#include "app/winapp.h"
#include "sys/module.h"
#include "ui/keystate.h"
#include "ui/testing.h"

#include <QAction>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolBar>

#include <gtest/gtest.h>

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Drives a frame window built from the menu and toolbar resources numbered 149 and checks what the
// user would see: menus, toolbar, status bar panes, prompts and recent files. Small document,
// view, frame and application classes stand at the stops of the command route; their handlers
// write to g_log or g_state, which the tests set and read back. The fixture resets both, then has
// the frame create the view and the bars. Input goes in as messages, Qt events or triggered
// actions, and the message pump must run before a test reads a result that arrives by a posted
// message or an idle update.
constexpr UINT kViewDocFrame = 40001; // handled by the view, the document and the frame
constexpr UINT kDocFrameApp = 40002;  // by the document, the frame and the application
constexpr UINT kFrameApp = 40003;
constexpr UINT kAppOnly = 40004;
constexpr UINT ID_CURSORS = 32778;  // the document's toggle with an update handler
constexpr UINT ID_PROFILES = 32784; // the view's toggle with an update handler
constexpr UINT ID_OPTIONS = 32782;  // a view command without an update handler
constexpr UINT ID_HOTCOLD = 32789;  // nobody handles it

// Routing handlers append the name of their class here. Comparing the whole vector shows who took
// a command and also that no second handler ran after it.
std::vector<std::string> g_log;

// The handlers sit in objects the tests don't call directly, so their inputs and effects meet in
// this global. The fixture assigns a fresh S_State before it makes the frame, so these defaults
// are the starting state of its tests.
struct S_State {
    bool haveImage = false;
    bool cursors = false;
    bool profiles = false;
    int options = 0;
    BOOL saveAnswer = TRUE;
    int saveQuestions = 0;
} g_state;

class cTestDoc : public CDocument {
public:
    // Replaces the base class's question entirely: it counts the call and gives the answer the
    // test has put in saveAnswer. FALSE means cancel, so the frame has to stay.
    BOOL SaveModified() override {
        ++g_state.saveQuestions;
        return g_state.saveAnswer;
    }
    void OnA() { g_log.push_back("doc"); }
    void OnB() { g_log.push_back("doc"); }
    void OnCursors() { g_state.cursors = !g_state.cursors; }
    // Enabled state and check mark are set independently, so an item can be greyed and checked at
    // once: haveImage false with cursors true gives exactly that.
    void OnUpdateCursors(CCmdUI* ui) {
        ui->Enable(g_state.haveImage);
        ui->SetCheck(g_state.cursors);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(cTestDoc, CDocument)
ON_COMMAND(kViewDocFrame, OnA)
ON_COMMAND(kDocFrameApp, OnB)
ON_COMMAND(ID_CURSORS, OnCursors)
ON_UPDATE_COMMAND_UI(ID_CURSORS, OnUpdateCursors)
END_MESSAGE_MAP()

class cTestView : public CView {
public:
    int initialUpdates = 0;
    void OnInitialUpdate() override { ++initialUpdates; }
    void OnA() { g_log.push_back("view"); }
    void OnProfiles() { g_state.profiles = !g_state.profiles; }
    // Sets the check mark and says nothing about enabling, so the item has to stay enabled, which
    // the menu test checks.
    void OnUpdateProfiles(CCmdUI* ui) { ui->SetCheck(g_state.profiles); }
    // A counter instead of a toggle, so that a command run twice by one click would show as 2.
    void OnOptions() { ++g_state.options; }
    DECLARE_MESSAGE_MAP()
};
// ID_OPTIONS has a command entry but no update entry on purpose: the tests check that a command
// handler alone is enough to enable its menu item and button.
BEGIN_MESSAGE_MAP(cTestView, CView)
ON_COMMAND(kViewDocFrame, OnA)
ON_COMMAND(ID_PROFILES, OnProfiles)
ON_UPDATE_COMMAND_UI(ID_PROFILES, OnUpdateProfiles)
ON_COMMAND(ID_OPTIONS, OnOptions)
END_MESSAGE_MAP()

constexpr UINT kIndicators[] = {ID_SEPARATOR,     130, 1, 129, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
                                ID_INDICATOR_SCRL};

// The bars are members, so they live exactly as long as the frame object, which deletes itself
// once its window is destroyed.
class cTestFrame : public CFrameWnd {
public:
    CStatusBar m_StatusBar;
    CToolBar m_ToolBar;
    void OnA() { g_log.push_back("frame"); }
    void OnB() { g_log.push_back("frame"); }
    void OnC() { g_log.push_back("frame"); }
    // The base class goes first, because the bars are created as children of this window.
    // Returning -1 at any step makes the creation of the window, and with it LoadFrame, fail.
    int OnCreate(LPCREATESTRUCT cs) {
        if (CFrameWnd::OnCreate(cs) == -1) return -1;
        if (!m_ToolBar.CreateEx(this, TBSTYLE_FLAT,
                                WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_GRIPPER | CBRS_TOOLTIPS | CBRS_FLYBY |
                                    CBRS_SIZE_DYNAMIC) ||
            !m_ToolBar.LoadToolBar(149))
            return -1;
        // The 7 must match the length of kIndicators; the status bar test compares the panes with
        // that array one by one.
        if (!m_StatusBar.Create(this) || !m_StatusBar.SetIndicators(kIndicators, 7)) return -1;
        // Gives the pane at index 1 (id 130) a fixed width of 100, which the status bar test reads
        // back; the pane after it keeps the width of its own text.
        m_StatusBar.SetPaneInfo(1, 130, SBPS_NORMAL, 100);
        // The bar and the frame both allow docking before the bar is docked. DockControlBar names
        // no side here, and the toolbar tests expect the bar at the top.
        m_ToolBar.EnableDocking(CBRS_ALIGN_ANY);
        EnableDocking(CBRS_ALIGN_ANY);
        DockControlBar(&m_ToolBar);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(cTestFrame, CFrameWnd)
ON_WM_CREATE()
ON_COMMAND(kViewDocFrame, OnA)
ON_COMMAND(kDocFrameApp, OnB)
ON_COMMAND(kFrameApp, OnC)
END_MESSAGE_MAP()

class cTestApp : public CWinApp {
public:
    cTestApp() : CWinApp(L"Frame Test") {}
    void OnB() { g_log.push_back("app"); }
    void OnC() { g_log.push_back("app"); }
    void OnD() { g_log.push_back("app"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(cTestApp, CWinApp)
ON_COMMAND(kDocFrameApp, OnB)
ON_COMMAND(kFrameApp, OnC)
ON_COMMAND(kAppOnly, OnD)
END_MESSAGE_MAP()

class FrameTest : public ::testing::Test {
protected:
    // The globals are reset before the frame exists, because update handlers may read them as soon
    // as messages are pumped.
    void SetUp() override {
        g_log.clear();
        g_state = S_State{};
        // Constructing the fixture's application object makes it the current one. Commands that
        // nobody earlier on the route handles depend on this to reach it.
        ASSERT_EQ(AfxGetApp(), &app);
        // The document is a member of the fixture, not a heap object, so it must not delete itself
        // when its last view goes.
        doc.m_bAutoDelete = FALSE;
        CCreateContext context;
        // The frame calls this while it is being created. Storing the pointer on the way out gives
        // the tests access to a view that they do not own.
        context.m_pNewViewClass = [this]() -> CView* { return view = new cTestView; };
        context.m_pCurrentDoc = &doc;
        frame = new cTestFrame;
        ASSERT_TRUE(frame->LoadFrame(149, WS_OVERLAPPEDWINDOW, nullptr, &context));
        frame->InitialUpdateFrame(&doc, TRUE);
        vaztest::PumpMessages();
    }
    // A test that lets the frame close must set the pointer to null, since the object is gone by
    // then and the handle could not be asked for. The last pump runs while the application and the
    // document still exist, as members are destroyed after TearDown.
    void TearDown() override {
        if (frame && frame->GetSafeHwnd()) frame->DestroyWindow(); // the frame and the view delete themselves
        vaztest::PumpMessages();
    }

    QMainWindow* Host() const { return static_cast<QMainWindow*>(frame->GetBarHost()); }
    // Gives null for an index past the end or an entry with no menu. Open and Close use the result
    // directly, so they need the index of a real popup.
    QMenu* Popup(int index) const {
        const auto actions = Host()->menuBar()->actions();
        return index < actions.size() ? actions[index]->menu() : nullptr;
    }
    // Opens and closes a popup as the user would; its actions as they were shown.
    QList<QAction*> Open(int index) {
        // The popup is still open on return, so a call is followed by Close with the same index.
        // The pump lets the update handlers finish before the actions are collected.
        QMenu* menu = Popup(index);
        menu->popup(QPoint(10, 10));
        vaztest::PumpMessages();
        QList<QAction*> shown = menu->actions();
        return shown;
    }
    void Close(int index) {
        Popup(index)->hide();
        vaztest::PumpMessages();
    }
    // Separators and submenus are skipped because their data is no command id; an action without
    // data would read as 0. The first match wins, and null means that the id is not there.
    static QAction* Find(const QList<QAction*>& actions, UINT id) {
        for (QAction* a : actions)
            if (!a->isSeparator() && !a->menu() && a->data().toUInt() == id) return a;
        return nullptr;
    }
    // A zero lParam marks the command as coming from a menu and not from a control. SendMessage
    // returns after the handler has run; the pump then lets the updates that follow it happen.
    void Command(UINT id) {
        frame->SendMessage(WM_COMMAND, id, 0);
        vaztest::PumpMessages();
    }

    // Declared first, so it is constructed before the document, the frame and the view, and
    // destroyed after the document.
    cTestApp app;
    cTestDoc doc;
    cTestFrame* frame = nullptr;
    cTestView* view = nullptr;
};

TEST_F(FrameTest, MenuBarHasTheStructureOfMenu149) {
    const S_Menu* res = FindMenuResource(AfxGetInstanceHandle(), 149);
    ASSERT_NE(res, nullptr);
    EXPECT_FALSE(Host()->isWindow()) << "the bars live inside the frame's window";
    EXPECT_EQ(Host()->geometry(), vaztest::WidgetOf(*frame)->rect());
    const auto bar = Host()->menuBar()->actions();
    ASSERT_EQ(bar.size(), 5);
    ASSERT_EQ(res->items.size(), 5u);
    int rows = 0;
    for (int i = 0; i < 5; ++i) {
        const S_MenuItem& popup = res->items[i];
        EXPECT_EQ(bar[i]->text().toStdString(), popup.text);
        const auto shown = Open(i);
        // Must be an ASSERT: the loop below indexes the shown actions by the position of the
        // resource's items, so differing counts would read past the end.
        ASSERT_EQ(static_cast<std::size_t>(shown.size()), popup.children.size()) << popup.text;
        for (std::size_t k = 0; k < popup.children.size(); ++k) {
            const S_MenuItem& item = popup.children[k];
            QAction* a = shown[static_cast<int>(k)];
            EXPECT_EQ(a->isSeparator(), item.kind == S_MenuItem::Kind::Separator) << item.text;
            if (item.kind == S_MenuItem::Kind::Item) {
                EXPECT_EQ(a->text().toStdString(), item.text);
                EXPECT_EQ(a->data().toUInt(), item.id);
            }
        }
        // Counts the popup itself and its direct children. The comparisons above take their
        // expected values from the resource and would still pass if an item vanished from it; the
        // fixed total of 40 catches that.
        rows += 1 + static_cast<int>(popup.children.size());
        Close(i);
    }
    EXPECT_EQ(rows, 40);
    EXPECT_EQ(view->initialUpdates, 1);
}

TEST_F(FrameTest, CommandsGoToTheViewThenTheDocumentThenTheFrameThenTheApplication) {
    const struct {
        UINT id;
        const char* handler;
    } cases[] = {{kViewDocFrame, "view"}, {kDocFrameApp, "doc"}, {kFrameApp, "frame"}, {kAppOnly, "app"}};
    for (const auto& c : cases) {
        g_log.clear();
        Command(c.id);
        // For example, kViewDocFrame has handlers in the view, the document and the frame, and the
        // log must hold just "view": the first one on the route ends the search.
        EXPECT_EQ(g_log, std::vector<std::string>{c.handler}) << c.id;
    }
    g_log.clear();
    Command(40099); // nobody's: nothing happens
    EXPECT_TRUE(g_log.empty());

    // A view whose window went (and the object with it) is asked no more; its document still is.
    view->DestroyWindow();
    // The view object was deleted with its window, so the fixture's pointer would dangle.
    view = nullptr;
    EXPECT_EQ(frame->GetActiveView(), nullptr);
    g_log.clear();
    Command(kViewDocFrame);
    EXPECT_EQ(g_log, std::vector<std::string>{"doc"});
}

TEST_F(FrameTest, MenuItemsFollowTheirUpdateHandlersWhenThePopupOpens) {
    for (bool image : {false, true}) {
        g_state.haveImage = image;
        for (bool on : {false, true}) {
            g_state.cursors = on;
            // The two toggles are always set opposite to each other, so an item that followed the
            // wrong handler would show the wrong check mark.
            g_state.profiles = !on;
            // The popup is opened anew for each combination, because the handlers are asked when
            // it opens and the state has just changed.
            const auto shown = Open(2);
            QAction* cursors = Find(shown, ID_CURSORS);
            QAction* profiles = Find(shown, ID_PROFILES);
            ASSERT_TRUE(cursors && profiles);
            EXPECT_EQ(cursors->isEnabled(), image);
            EXPECT_EQ(cursors->isChecked(), on);
            EXPECT_TRUE(profiles->isEnabled());
            EXPECT_EQ(profiles->isChecked(), !on);
            EXPECT_TRUE(Find(shown, ID_OPTIONS)->isEnabled()) << "a command handler enables the item";
            EXPECT_FALSE(Find(shown, ID_OPTIONS)->isChecked());
            EXPECT_FALSE(Find(shown, ID_HOTCOLD)->isEnabled()) << "nobody handles it";
            EXPECT_TRUE(Find(shown, ID_VIEW_TOOLBAR)->isChecked());
            Close(2);
        }
    }
}

TEST_F(FrameTest, ChoosingAMenuItemRunsItsCommand) {
    const auto shown = Open(2);
    Find(shown, ID_PROFILES)->trigger();
    Close(2);
    vaztest::PumpMessages();
    EXPECT_TRUE(g_state.profiles);
    EXPECT_TRUE(Find(Open(2), ID_PROFILES)->isChecked());
    Close(2);
}

TEST_F(FrameTest, ToolbarButtonsFollowTheirUpdateHandlersAfterEachMessage) {
    CToolBar& tb = frame->m_ToolBar;
    ASSERT_EQ(tb.GetCount(), 18);
    const int cursors = tb.CommandToIndex(ID_CURSORS), profiles = tb.CommandToIndex(ID_PROFILES);
    const int hotCold = tb.CommandToIndex(ID_HOTCOLD), options = tb.CommandToIndex(ID_OPTIONS);
    // CommandToIndex gives a negative value for an id without a button, which must not be used as
    // an index below.
    ASSERT_TRUE(cursors >= 0 && profiles >= 0 && hotCold >= 0 && options >= 0);
    EXPECT_EQ(tb.GetButtonTip(cursors), CString(L"Measurement Cursors"));
    // Starts with true because the fixture begins without an image: each pass then has to change
    // the cursor button, and neither can succeed on a state left from before.
    for (bool image : {true, false}) {
        g_state.haveImage = image;
        g_state.cursors = image;
        frame->PostMessage(WM_NULL); // the idle update follows a message, as it does on the desktop
        EXPECT_TRUE(vaztest::PumpUntil(
            [&] { return tb.IsButtonEnabled(cursors) == image && tb.IsButtonChecked(cursors) == image; }));
        EXPECT_FALSE(tb.IsButtonEnabled(hotCold));
        EXPECT_TRUE(tb.IsButtonEnabled(options));
    }
    // A click runs the command; the check mark then follows the handler.
    tb.ClickButton(profiles);
    EXPECT_TRUE(vaztest::PumpUntil([&] { return g_state.profiles && tb.IsButtonChecked(profiles); }));
    tb.ClickButton(options);
    EXPECT_TRUE(vaztest::PumpUntil([&] { return g_state.options == 1; }));
    EXPECT_FALSE(tb.IsButtonChecked(options));
}

TEST_F(FrameTest, ATimerMessageBringsTheIdleUpdate) {
    CToolBar& tb = frame->m_ToolBar;
    const int cursors = tb.CommandToIndex(ID_CURSORS);
    ASSERT_GE(cursors, 0);
    g_state.haveImage = false;
    // Brings the button to disabled first and waits for it, so that its becoming enabled later can
    // come only from an update made after haveImage was set.
    frame->PostMessage(WM_NULL);
    ASSERT_TRUE(vaztest::PumpUntil([&] { return !tb.IsButtonEnabled(cursors); }));
    // Nothing but the timer's messages from now on: the update still follows.
    ASSERT_TRUE(view->SetTimer(42, 1, nullptr));
    g_state.haveImage = true;
    EXPECT_TRUE(vaztest::PumpUntil([&] { return tb.IsButtonEnabled(cursors); }));
    view->KillTimer(42);
}

TEST_F(FrameTest, ViewToolbarHidesAndShowsTheToolbarAndTheViewTakesTheRoom) {
    const CRect before = frame->GetViewArea();
    EXPECT_EQ(frame->GetDockSide(&frame->m_ToolBar), AFX_IDW_DOCKBAR_TOP);
    Command(ID_VIEW_TOOLBAR);
    EXPECT_FALSE(frame->m_ToolBar.IsWindowVisible());
    EXPECT_FALSE(Find(Open(2), ID_VIEW_TOOLBAR)->isChecked());
    Close(2);
    const CRect hidden = frame->GetViewArea();
    EXPECT_LT(hidden.top, before.top);
    CRect viewRect;
    // The window rectangle comes in screen coordinates and the view area in the frame's client
    // coordinates, so it is converted before the two are compared.
    view->GetWindowRect(&viewRect);
    frame->ScreenToClient(&viewRect);
    EXPECT_EQ(viewRect, hidden);
    Command(ID_VIEW_TOOLBAR);
    EXPECT_TRUE(frame->m_ToolBar.IsWindowVisible());
    EXPECT_EQ(frame->GetViewArea(), before);
    // Docked on another side, the toolbar leaves the top to the view.
    frame->DockControlBar(&frame->m_ToolBar, AFX_IDW_DOCKBAR_LEFT);
    vaztest::PumpMessages();
    EXPECT_EQ(frame->GetDockSide(&frame->m_ToolBar), AFX_IDW_DOCKBAR_LEFT);
    EXPECT_GT(frame->GetViewArea().left, before.left);
    Command(ID_VIEW_STATUS_BAR);
    EXPECT_FALSE(frame->m_StatusBar.IsWindowVisible());
    // The reference rectangle was taken while the status bar was visible, so without the bar the
    // view must reach further down.
    EXPECT_GT(frame->GetViewArea().bottom, before.bottom);
}

TEST_F(FrameTest, StatusBarPanesPromptsAndIdleText) {
    CStatusBar& sb = frame->m_StatusBar;
    ASSERT_EQ(sb.GetCount(), 7);
    for (int i = 0; i < 7; ++i) EXPECT_EQ(sb.GetItemID(i), kIndicators[i]);
    UINT id, style;
    int width;
    sb.GetPaneInfo(0, id, style, width);
    EXPECT_EQ(style, SBPS_NOBORDERS | SBPS_STRETCH);
    sb.GetPaneInfo(1, id, style, width);
    EXPECT_EQ(id, 130u);
    EXPECT_EQ(width, 100);
    sb.GetPaneInfo(2, id, style, width);
    EXPECT_GT(width, 0) << "as wide as its string's own text";
    // Nobody has set a text for this pane yet, so it shows its string resource as it stands,
    // placeholders included; its initial width comes from the same text.
    EXPECT_EQ(sb.GetShownText(2), CString(L"X %d Y %d"));
    EXPECT_EQ(sb.GetShownText(0), CString(L"Ready"));
    // Offscreen no lock key reads as on: their panes are blank.
    EXPECT_TRUE(vaztest::PumpUntil([&] { return sb.GetShownText(4).IsEmpty(); }));
    EXPECT_TRUE(sb.GetShownText(5).IsEmpty());

    // The prompt of the highlighted item, then the idle text when the menu closes.
    const auto shown = Open(0);
    // Emits Qt's signal for a highlighted item directly, so this part doesn't depend on pointer
    // movement. The next test uses mouse events instead.
    emit Find(shown, ID_FILE_OPEN)->hovered();
    EXPECT_EQ(sb.GetShownText(0), CString(L"Open an existing thermal image"));
    Close(0);
    EXPECT_EQ(sb.GetShownText(0), CString(L"Ready"));
    // The message takes a string id in wParam or a text in lParam; with both zero the idle text
    // returns.
    frame->SendMessage(WM_SETMESSAGESTRING, ID_FILE_SAVE);
    EXPECT_EQ(sb.GetShownText(0), CString(L"Save the active thermal image"));
    frame->SendMessage(WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>(L"Busy"));
    EXPECT_EQ(sb.GetShownText(0), CString(L"Busy"));
    frame->SendMessage(WM_SETMESSAGESTRING, 0);
    EXPECT_EQ(sb.GetShownText(0), CString(L"Ready"));
    // The pane is found by its id 1, which stands at index 2 of kIndicators, so the text is read
    // back from pane 2.
    sb.SetPaneText(sb.CommandToIndex(1), L"X 12 Y 34");
    EXPECT_EQ(sb.GetShownText(2), CString(L"X 12 Y 34"));
}

TEST_F(FrameTest, TheHighlightedItemsPromptShowsGreyedOrNot) {
    const auto shown = Open(2);
    QMenu* menu = Popup(2);
    QAction* toolbar = Find(shown, ID_VIEW_TOOLBAR);
    QAction* cursors = Find(shown, ID_CURSORS);
    ASSERT_TRUE(toolbar && cursors);
    ASSERT_FALSE(cursors->isEnabled());
    // The pointer onto each item in turn, as real moves over the open menu.
    const struct {
        QAction* item;
        const wchar_t* prompt;
    } steps[] = {{toolbar, L"Show or hide the toolbar"},
                 {cursors, L"Toggle the measurement cursors on the image"},
                 {toolbar, L"Show or hide the toolbar"}};
    for (const auto& step : steps) {
        const QPoint at = menu->actionGeometry(step.item).center();
        // Two points inside the same item give the menu a real movement: with the centre at (50,
        // 12) the pointer goes to (46, 11) first and then to (50, 12).
        for (const QPoint p : {at - QPoint(4, 1), at}) {
            QMouseEvent move(QEvent::MouseMove, p, menu->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                             Qt::NoModifier);
            QCoreApplication::sendEvent(menu, &move);
        }
        vaztest::PumpMessages();
        EXPECT_EQ(frame->GetMessageText(), CString(step.prompt));
    }
    Close(2);
}

TEST_F(FrameTest, LockKeyPanesShowTheirTextOnlyWhileTheirKeyIsToggledOn) {
    struct Restore {
        // The source installed below refers to local variables of this test, so it must not
        // outlive it. The destructor removes it however the test ends.
        ~Restore() { VazSetLockKeySource({}); }
    } restore;
    bool caps = false, num = false, scroll = false;
    VazSetLockKeySource([&](UINT key) -> BOOL {
        // Any key other than Caps Lock and Num Lock gets the Scroll Lock answer. The last checks
        // rely on this: with all flags true, a GetKeyState that asked the source about 'A' or
        // Shift would report a toggle.
        return key == VK_CAPITAL ? caps : key == VK_NUMLOCK ? num : scroll;
    });
    CStatusBar& sb = frame->m_StatusBar;
    const int capsPane = sb.CommandToIndex(ID_INDICATOR_CAPS), numPane = sb.CommandToIndex(ID_INDICATOR_NUM),
              scrollPane = sb.CommandToIndex(ID_INDICATOR_SCRL);
    const struct {
        bool caps, num, scroll;
    } cases[] = {{true, false, false}, {true, true, true}, {false, true, false}, {false, false, true}, {}};
    for (const auto& c : cases) {
        caps = c.caps, num = c.num, scroll = c.scroll;
        // The flags change without any key event, so the status bar has to be told that the source
        // now answers differently.
        VazLockKeysChanged();
        auto shown = [&](int pane, bool on, const wchar_t* text) {
            return sb.GetShownText(pane) == CString(on ? text : L"");
        };
        EXPECT_TRUE(vaztest::PumpUntil([&] {
            return shown(capsPane, caps, L"CAP") && shown(numPane, num, L"NUM") &&
                   shown(scrollPane, scroll, L"SCRL");
        })) << caps
            << num << scroll;
        // The toggle is the lowest bit and a key held down sets the highest, which would make the
        // value negative; exactly 1 therefore means toggled on and not pressed.
        EXPECT_EQ(GetKeyState(VK_CAPITAL), caps ? 1 : 0) << "the toggle bit, with the key up";
    }
    // Only the lock keys have a toggle bit.
    caps = num = scroll = true;
    EXPECT_EQ(GetKeyState('A') & 1, 0);
    EXPECT_EQ(GetKeyState(VK_SHIFT) & 1, 0);
}

// A document that reports its failures to nobody.
// The threads of this process, each as its id and start time (which tells a new thread from an ended one
// whose id came round again).
std::set<std::string> Threads() {
    std::set<std::string> threads;
    // Linux lists one directory per thread here, named by the thread id.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream stat(task.path() / "stat");
        std::string line;
        // A thread that ends before its file is read leaves the line empty. rfind then gives npos,
        // adding 1 wraps to 0, and the entry is the id with nothing after the @.
        std::getline(stat, line);
        // The start time is the 22nd field, the 20th after the name's closing parenthesis.
        std::istringstream rest(line.substr(line.rfind(')') + 1));
        std::string field;
        // The condition does the reading and the body stays empty. The first field after the
        // parenthesis is field 3 of the line, so after 20 reads the variable holds field 22.
        for (int i = 0; i < 20 && rest >> field; ++i) {
        }
        threads.insert(task.path().filename().string() + "@" + field);
    }
    return threads;
}

// Does without the fixture because the threads must be listed between LoadFrame and the initial
// update, and SetUp runs both in one go.
TEST(FramePainting, PaintingTheFrameWithItsBarsAndAPictureStartsNoThread) {
    cTestApp app;
    cTestDoc doc;
    doc.m_bAutoDelete = FALSE;
    cTestView* view = nullptr;
    CCreateContext context;
    context.m_pNewViewClass = [&view]() -> CView* { return view = new cTestView; };
    context.m_pCurrentDoc = &doc;
    auto* frame = new cTestFrame;
    ASSERT_TRUE(frame->LoadFrame(149, WS_OVERLAPPEDWINDOW, nullptr, &context));
    // From here on: threads of an earlier test may end, none may start.
    const std::set<std::string> before = Threads();
    frame->InitialUpdateFrame(&doc, TRUE);
    vaztest::PumpMessages();
    // The size checks make sure that there is a sizeable area to paint; a tiny window could pass
    // without exercising the painting at all.
    ASSERT_GT(vaztest::WidgetOf(*frame)->width(), 300);
    ASSERT_GT(vaztest::WindowSurface(*view).height, 200); // a picture that Qt blends to the screen
    // Unlike update(), repaint() paints before it returns, so the painting is done when the
    // threads are listed again.
    vaztest::WidgetOf(*frame)->repaint();
    vaztest::PumpMessages();
    std::vector<std::string> started;
    const std::set<std::string> after = Threads();
    // Needs sorted ranges, which std::set provides. It keeps what is in after but not in before,
    // so threads that ended meanwhile don't count.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                        std::back_inserter(started));
    EXPECT_EQ(started, std::vector<std::string>{}) << "threads started (id@start time)";
    frame->DestroyWindow();
    vaztest::PumpMessages();
}

class cQuietDoc : public CDocument {
protected:
    // Answers IDOK without showing anything, so the failed open in the recent file test does not
    // stop at a message box.
    int ReportMessage(const CString&, UINT) override { return IDOK; }
};

TEST_F(FrameTest, RecentFileEntriesReplaceThePlaceholderAndAFileThatFailsLeavesTheList) {
    // Without a list the placeholder stays, disabled.
    auto shown = Open(0);
    QAction* placeholder = Find(shown, ID_FILE_MRU_FILE1);
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), QString("Recent File"));
    EXPECT_FALSE(placeholder->isEnabled());
    // This count includes the placeholder. Two recent files take its place, so the menu grows by
    // one: plain - 1 + 2.
    const int plain = static_cast<int>(shown.size());
    Close(0);

    // A writable array, since mkdtemp replaces the X characters in place with the name it chose.
    char folder[] = "/tmp/vaz-frame-XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    vaztest::cScopedEnvironment env;
    // Must come before the list is loaded, so that the list is kept in the temporary folder and
    // not in the user's own configuration.
    env.Set("XDG_CONFIG_HOME", folder);
    AfxLoadRecentFileList(6);
    const std::string missing = std::string(folder) + "/gone.dez";
    AfxAddToRecentFileList(CString::FromUtf8(missing));
    AfxAddToRecentFileList(L"/a&b.dez");
    shown = Open(0);
    ASSERT_EQ(static_cast<int>(shown.size()), plain + 1);
    QAction* first = Find(shown, ID_FILE_MRU_FILE1);
    QAction* second = Find(shown, ID_FILE_MRU_FILE1 + 1);
    ASSERT_TRUE(first && second);
    // The file added last comes first. The digit is the entry's mnemonic, and an ampersand in the
    // name is doubled because Qt would otherwise take it as a mnemonic marker.
    EXPECT_EQ(first->text(), QString("&1 /a&&b.dez"));
    EXPECT_EQ(second->text(), QString::fromStdString("&2 " + missing));
    EXPECT_TRUE(first->isEnabled() && second->isEnabled());
    Close(0);

    // Choosing the entry opens it through the application's template; the file is not there, so the
    // entry goes.
    app.AddDocTemplate(new CSingleDocTemplate(
        149, []() -> CDocument* { return new cQuietDoc; }, nullptr, []() -> CView* { return new CView; }));
    Find(Open(0), ID_FILE_MRU_FILE1 + 1)->trigger();
    Close(0);
    vaztest::PumpMessages();
    ASSERT_EQ(AfxGetRecentFileList()->GetCount(), 1);
    EXPECT_EQ((*AfxGetRecentFileList())[0], CString(L"/a&b.dez"));
    // One entry now stands in place of the placeholder, so the count is back to the first one:
    // plain - 1 + 1.
    EXPECT_EQ(static_cast<int>(Open(0).size()), plain);
    Close(0);
    // The list is shared by the whole process; freeing it leaves later tests without one, as this
    // test found it.
    AfxFreeRecentFileList();
    std::filesystem::remove_all(folder);
}

TEST_F(FrameTest, TheCloseBoxAsksTheDocumentAndCancelKeepsTheFrame) {
    g_state.saveAnswer = FALSE;
    // Closing the widget takes the same way as the close box, through the document's question.
    // DestroyWindow, as used in TearDown, would remove the window directly.
    vaztest::WidgetOf(*frame)->close();
    vaztest::PumpMessages();
    EXPECT_EQ(g_state.saveQuestions, 1);
    ASSERT_NE(frame->GetSafeHwnd(), nullptr);
    g_state.saveAnswer = TRUE;
    // The handle is copied now because the frame object deletes itself on closing and can't be
    // asked afterwards.
    const HWND h = frame->GetSafeHwnd();
    vaztest::WidgetOf(*frame)->close();
    vaztest::PumpMessages();
    EXPECT_EQ(g_state.saveQuestions, 2);
    EXPECT_FALSE(::IsWindow(h));
    frame = nullptr; // deleted itself
}

TEST_F(FrameTest, AButtonsPromptShowsWhileThePointerIsOverIt) {
    QToolBar* tb = Host()->findChild<QToolBar*>();
    ASSERT_NE(tb, nullptr);
    QAction* open = Find(tb->actions(), ID_FILE_OPEN);
    ASSERT_NE(open, nullptr);
    QWidget* button = tb->widgetForAction(open);
    ASSERT_NE(button, nullptr);
    QEnterEvent enter(QPointF(3, 3), QPointF(3, 3), QPointF(3, 3));
    // The event goes straight to the button's widget, so the result doesn't depend on where the
    // real pointer is. Leaving must bring the idle text back.
    QCoreApplication::sendEvent(button, &enter);
    EXPECT_EQ(frame->GetMessageText(), CString(L"Open an existing thermal image"));
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(button, &leave);
    EXPECT_EQ(frame->GetMessageText(), CString(L"Ready"));
}

// A frame whose bars cannot be made, counting its deletion.
class cFailingFrame : public CFrameWnd {
public:
    // The counter belongs to the test and must outlive the frame, since the destructor writes
    // through the pointer.
    explicit cFailingFrame(int* deleted) : m_deleted(deleted) {}
    ~cFailingFrame() override { ++*m_deleted; }
    int OnCreate(LPCREATESTRUCT cs) {
        // The base class runs first, so the failure comes when the window already exists and has
        // to be taken down again.
        CFrameWnd::OnCreate(cs);
        return -1;
    }
    int* m_deleted;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(cFailingFrame, CFrameWnd)
ON_WM_CREATE()
END_MESSAGE_MAP()

TEST(FrameCreation, AFailedLoadFrameLeavesTheObjectToItsCallerAndTheViewGoesWithTheWindow) {
    int deleted = 0;
    int views = 0;
    CCreateContext context;
    context.m_pNewViewClass = [&views]() -> CView* {
        ++views;
        return new CView;
    };
    auto* frame = new cFailingFrame(&deleted);
    EXPECT_FALSE(frame->LoadFrame(149, WS_OVERLAPPEDWINDOW, nullptr, &context));
    // A frame normally deletes itself with its window. After a failed LoadFrame it must not,
    // because the caller still holds the pointer and deletes it below.
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(frame->GetSafeHwnd(), nullptr);
    EXPECT_TRUE(frame->m_bAutoDelete) << "given back";
    delete frame;
    EXPECT_EQ(deleted, 1);
    // The view was made once, so the failure came after the view had been created and led to no
    // second attempt.
    EXPECT_EQ(views, 1);
    vaztest::PumpMessages();
}

// A view whose window refuses to be made (before or after it exists), counting its deletion.
class cRefusingView : public CView {
public:
    // With early set, PreCreateWindow refuses before any window exists; otherwise the window is
    // made and OnCreate refuses it. The two cases take different clean-up paths.
    cRefusingView(int* deleted, bool early) : m_deleted(deleted), m_early(early) {}
    ~cRefusingView() override { ++*m_deleted; }
    int OnCreate(LPCREATESTRUCT) { return -1; }
    BOOL PreCreateWindow(CREATESTRUCT& cs) override { return m_early ? FALSE : CView::PreCreateWindow(cs); }
    int* m_deleted;
    bool m_early;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(cRefusingView, CView)
ON_WM_CREATE()
END_MESSAGE_MAP()

TEST(FrameCreation, AViewThatFailsIsDeletedOnceAndTheFrameIsNotMade) {
    for (bool early : {true, false}) {
        int deleted = 0;
        CCreateContext context;
        context.m_pNewViewClass = [&deleted, early]() -> CView* {
            return new cRefusingView(&deleted, early);
        };
        auto* frame = new CFrameWnd;
        EXPECT_FALSE(frame->LoadFrame(149, WS_OVERLAPPEDWINDOW, nullptr, &context));
        // Zero would mean a leaked view and two a double deletion; both ways of failing must end
        // with exactly one.
        EXPECT_EQ(deleted, 1) << early;
        delete frame;
        vaztest::PumpMessages();
    }
}

TEST(RecentFileName, ShortNamesStayLongOnesAreShortenedInTheMiddle) {
    EXPECT_EQ(AfxRecentFileDisplayName(L"/a/b.dez"), CString(L"/a/b.dez"));
    // Keeps the first folder, the last folder and the file name and puts dots between them: 42
    // characters become 24.
    EXPECT_EQ(AfxRecentFileDisplayName(L"/home/user/very/long/folder/names/scan.dez"),
              CString(L"/home/.../names/scan.dez"));
    // The file name is never cut. At 38 characters it is already longer than the shortened path
    // above, so the folder is dropped and the name stands alone.
    EXPECT_EQ(AfxRecentFileDisplayName(L"/home/a-really-long-file-name-for-a-scan.dez"),
              CString(L"a-really-long-file-name-for-a-scan.dez"));
}

} // namespace
