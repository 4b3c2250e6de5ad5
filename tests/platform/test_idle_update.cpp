// The frame's idle update: after every message that brings idle work it asks the update handlers of its
// bars, unless nothing they read can have changed since it last asked (only messages whose handlers said
// they changed nothing, such as a poll timer with no news).
#include "app/cmdui.h"
#include "app/frame.h"
#include "app/winapp.h"
#include "ui/keystate.h"
#include "ui/testing.h"
#include "ui/toolbar.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr UINT kQuiet = WM_USER + 1;        // its handler finds nothing to do
constexpr UINT kBusy = WM_USER + 2;         // its handler may change what the buttons show
constexpr UINT kQuietSending = WM_USER + 3; // says it changed nothing, but sends kBusy on the way
constexpr UINT ID_FILE_OPEN_BUTTON = 57601; // a button of toolbar 149

struct S_Seen {
    int updates = 0;
    bool openEnabled = true;
} g_seen;

class cIdleFrame : public CFrameWnd {
public:
    CToolBar m_ToolBar;
    int OnCreate(LPCREATESTRUCT cs) {
        if (CFrameWnd::OnCreate(cs) == -1) return -1;
        if (!m_ToolBar.CreateEx(this, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOP) ||
            !m_ToolBar.LoadToolBar(149))
            return -1;
        return 0;
    }
    void OnOpen() {}
    void OnUpdateOpen(CCmdUI* ui) {
        ++g_seen.updates;
        ui->Enable(g_seen.openEnabled);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == kQuiet) {
            VazUiNothingChanged();
            return 0;
        }
        if (message == kBusy) return 0;
        if (message == kQuietSending) {
            SendMessage(kBusy);
            VazUiNothingChanged();
            return 0;
        }
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(cIdleFrame, CFrameWnd)
ON_WM_CREATE()
ON_COMMAND(ID_FILE_OPEN_BUTTON, OnOpen)
ON_UPDATE_COMMAND_UI(ID_FILE_OPEN_BUTTON, OnUpdateOpen)
END_MESSAGE_MAP()

class cIdleApp : public CWinApp {
public:
    cIdleApp() : CWinApp(L"Idle Test") {}
};

TEST(IdleUpdate, HandlersAreAskedAfterEachChangeAndSkippedWhileNothingChanged) {
    cIdleApp app;
    g_seen = S_Seen{};
    auto* frame = new cIdleFrame;
    ASSERT_TRUE(frame->LoadFrame(149, WS_OVERLAPPEDWINDOW));
    frame->InitialUpdateFrame(nullptr, TRUE);
    vaztest::PumpMessages();
    const int index = frame->m_ToolBar.CommandToIndex(ID_FILE_OPEN_BUTTON);
    ASSERT_GE(index, 0);
    ASSERT_GT(g_seen.updates, 0);
    struct Restore {
        ~Restore() { VazSetLockKeySource({}); }
    } restore;

    const struct {
        const char* what;
        bool enabled; // what the handler will say
        std::function<void()> news;
        int asked; // how often the handler is asked after it
    } steps[] = {
        {"messages that changed nothing", false,
         [&] {
             for (int i = 0; i < 3; ++i) frame->PostMessage(kQuiet);
         },
         0},
        {"a message that may have changed something", false, [&] { frame->PostMessage(kBusy); }, 1},
        {"nothing again", true, [&] { frame->PostMessage(kQuiet); }, 0},
        {"a quiet message that sent another on the way", true, [&] { frame->PostMessage(kQuietSending); }, 1},
        {"news from outside the messages (lock keys)", false,
         [&] { VazSetLockKeySource([](UINT) -> BOOL { return TRUE; }); }, 1},
        {"a command", true, [&] { frame->PostMessage(WM_COMMAND, ID_FILE_OPEN_BUTTON); }, 1},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const bool shownBefore = frame->m_ToolBar.IsButtonEnabled(index);
        g_seen.openEnabled = step.enabled;
        g_seen.updates = 0;
        step.news();
        vaztest::PumpMessages();
        EXPECT_EQ(g_seen.updates, step.asked);
        EXPECT_EQ(frame->m_ToolBar.IsButtonEnabled(index) != FALSE, step.asked ? step.enabled : shownBefore);
    }
    frame->DestroyWindow();
    vaztest::PumpMessages();
}

} // namespace
