// The whole program on a sample while one of its dialogs or boxes runs: the main window takes no click, key
// or command (through its menu bar, its toolbar, or one already queued), so nothing the dialog's caller still
// uses is destroyed under it and no second capture starts; what the Sequence page records under a question
// does not make its answer act on another file. Run under ASan, the cases below read freed memory
// where the main window stays live.
#include "../platform/filedlg_driver.h"
#include "../shell/started_app_fixture.h"
#include "MessageDlg.h"
#include "SequencePage.h"
#include "ZidoredApp.h"
#include "ZidoredDoc.h"
#include "ZidoredView.h"
#include "app/frame.h"
#include "resource.h"
#include "sim_process.h"
#include "ui/propsheet.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <Qt>

#include <filesystem>
#include <fstream>
#include <functional>

using namespace vaztest;
namespace fs = std::filesystem;

namespace {

const fs::path kSamples = fs::path(VAZ_SOURCE_DIR) / "samples";

// The program's port, counting what the program asks of it.
class cCountingPort : public iCommsPort {
public:
    bool Open(CString path) override { return ++opens, port.Open(path); }
    bool IsOpen() const override { return port.IsOpen(); }
    int Read(void* buffer, int max) override { return port.Read(buffer, max); }
    int Write(const void* bytes, int n) override { return ++writes, port.Write(bytes, n); }
    void Purge() override { port.Purge(); }
    void Close() override { port.Close(); }

    cCommsPort port;
    int opens = 0, writes = 0;
};

// The program started on a copy of a sample with its own resources, the simulator's terminal as its port.
class ModalProgramTest : public cProgramTest<::testing::Test> {
protected:
    void SetUp() override {
        MakeFolders(false);
        if (HasFatalFailure()) return;
        m_Env.Set("VAZ_VIRTUAL_PORTS", (m_Sim.path + "|Imager simulator").c_str());
        fs::copy_file(kSamples / "hotspot.dez", m_Root / "hotspot.dez");
        NewApp(true, 0);
        if (HasFatalFailure()) return;
        std::vector<std::string> args;
        if (m_bStartOnSample) args = {"--", (m_Root / "hotspot.dez").string()};
        ASSERT_TRUE(StartProgram(std::move(args)));
        PumpMessages();
        m_Frame = static_cast<CFrameWnd*>(m_App->m_pMainWnd);
        m_View = static_cast<CZidoredView*>(m_Frame->GetActiveView());
        ASSERT_NE(m_View, nullptr);
        CZidoredDoc* doc = Doc();
        doc->m_PortInfo.PortName = CString::FromUtf8(m_Sim.path);
        doc->m_PortInfo.FriendlyName = L"Imager simulator";
        doc->m_pTestPort = &m_Port;
    }
    void TearDown() override {
        ClearScript();
        if (CZidoredDoc* doc = m_App ? Doc() : nullptr) doc->m_pTestPort = nullptr;
        cProgramTest::TearDown();
    }
    CZidoredDoc* Doc() const { return m_App->GetZidoredDocument(); }
    CWnd& PageItem(CZidoredView::E_Page page, int id) { return *m_View->GetPage(page)->GetDlgItem(id); }
    // Types into a page's edit, made to take the focus first; the text it held is kept for UndoTyped.
    void TypeInto(CZidoredView::E_Page page, int id, const wchar_t* text) {
        ASSERT_TRUE(m_View->GetOptionsSheet()->SetActivePage(m_View->GetPage(page)));
        PumpMessages();
        CWnd& edit = PageItem(page, id);
        m_Typed = {page, id};
        m_TypedText = TextOf(edit);
        MouseClick(edit, {5, 5});
        edit.SetWindowText(L"");
        TypeText(edit, text);
    }
    // Types into the Display page's high span limit; Tab then leaves it (LeaveHighSpan).
    void TypeHighSpan(const wchar_t* text) { TypeInto(CZidoredView::kDisplayPage, IDC_DISP_SPAN_HIGH, text); }
    void LeaveHighSpan() { KeyStroke(PageItem(CZidoredView::kDisplayPage, IDC_DISP_SPAN_HIGH), Qt::Key_Tab); }
    // The steps, then the action that opens their dialog (a menu command opens it from the queue, so at the
    // next pump).
    void RunScripted(std::vector<DialogStep> steps, const std::function<void()>& opens = {}) {
        Script(std::move(steps));
        if (opens) opens();
        PumpMessages();
    }
    // Under the box: the edit's old text back, so that its next focus loss asks nothing more.
    void UndoTyped() {
        if (!m_TypedText.empty()) PageItem(m_Typed.first, m_Typed.second).SetWindowText(m_TypedText.c_str());
    }
    // What the user would try on the main window under a dialog: the menu bar, the toolbar, a command
    // already queued, a key in the low span limit, a drag on the span selector. None of it may act.
    void TryTheMainWindow() {
        EXPECT_FALSE(ChooseMenuCommand(*m_Frame, ID_TOOLS_DOCK_OPTIONS)) << "the menu bar opened";
        ClickToolbarButton(*m_Frame, ID_TOOLS_CAPTURE);
        m_Frame->PostMessage(WM_COMMAND, ID_TOOLS_DOCK_OPTIONS);
        CWnd& low = PageItem(CZidoredView::kDisplayPage, IDC_DISP_SPAN_LOW);
        const std::wstring lowText = TextOf(low);
        m_ModifiedBefore = Doc()->IsModified();
        KeyPress(low, Qt::Key_5, L"5");
        KeyRelease(low, Qt::Key_5);
        CRect span;
        m_View->SpanViewer().GetClientRect(&span);
        MousePress(m_View->SpanViewer(), {span.Width() / 2, 4});
        MouseMove(m_View->SpanViewer(), {span.Width() / 2, span.Height() / 2});
        MouseRelease(m_View->SpanViewer(), {span.Width() / 2, span.Height() / 2});
        PumpMessages();
        EXPECT_EQ(TextOf(low), lowText);
        EXPECT_EQ(Doc()->IsModified(), m_ModifiedBefore);
        EXPECT_TRUE(m_View->AreOptionsDocked());
        EXPECT_EQ(m_Port.opens, m_OpensBefore) << "a capture started";
    }

    // The Sequence page records from a second simulator (as fast as the terminal takes it) into the
    // document: the first snapshot is asked for at once, the next ones every 6 s.
    void StartRecording() {
        m_Imager = std::make_unique<cSimProcess>(std::vector<std::string>{"--baud", "0"});
        ASSERT_FALSE(m_Imager->path.empty());
        m_Env.Set("VAZ_VIRTUAL_PORTS",
                  (m_Sim.path + "|Imager simulator;" + m_Imager->path + "|Second imager").c_str());
        auto* page = SequencePage();
        ASSERT_TRUE(m_View->GetOptionsSheet()->SetActivePage(page));
        PumpMessages();
        page->m_PortInfo.PortName = CString::FromUtf8(m_Imager->path);
        page->SetDlgItemText(cSequencePage::kDelaySecondsId, L"6");
        ClickStartStop();
        ASSERT_FALSE(page->GetRecorder().IsIdle());
    }
    void StopRecording() {
        if (!SequencePage()->GetRecorder().IsIdle()) ClickStartStop();
    }
    // The page's Start/Stop button as its click notifies it (the page may sit under a dialog).
    void ClickStartStop() {
        auto* page = SequencePage();
        page->SendMessage(
            WM_COMMAND, MAKEWPARAM(cSequencePage::kStartStopId, BN_CLICKED),
            reinterpret_cast<LPARAM>(page->GetDlgItem(cSequencePage::kStartStopId)->GetSafeHwnd()));
        PumpMessages();
    }
    cSequencePage* SequencePage() {
        return static_cast<cSequencePage*>(m_View->GetPage(CZidoredView::kSequencePage));
    }
    // Until the page has adopted a snapshot into the document.
    bool WaitForCapture() {
        return PumpUntil([&] { return Doc()->m_NewCapture == 1; }, 60000);
    }

    // The program starts on a copy of hotspot.dez; without it, untitled.
    bool m_bStartOnSample = true;
    cSimProcess m_Sim{{"--fault", "silent"}};
    std::unique_ptr<cSimProcess> m_Imager;
    cCountingPort m_Port;
    int m_OpensBefore = 0;
    std::pair<CZidoredView::E_Page, int> m_Typed{CZidoredView::kDisplayPage, 0};
    std::wstring m_TypedText;
    BOOL m_ModifiedBefore = FALSE;
    CFrameWnd* m_Frame = nullptr;
    CZidoredView* m_View = nullptr;
};

TEST_F(ModalProgramTest, UnderEachDialogAndBoxTheMainWindowTakesNoClickKeyOrCommand) {
    const struct {
        const char* what;
        std::function<void()> prepare, opens;
    } cases[] = {
        {"About", [&] { ASSERT_TRUE(ChooseMenuCommand(*m_Frame, ID_APP_ABOUT)); }, {}},
        {"Copy", [&] { ASSERT_TRUE(ChooseMenuCommand(*m_Frame, ID_EDIT_COPY)); }, {}},
        {"capture", [&] { ASSERT_TRUE(ChooseMenuCommand(*m_Frame, ID_TOOLS_CAPTURE)); }, {}},
        {"message box", [&] { TypeHighSpan(L"1e309"); }, [&] { LeaveHighSpan(); }},
    };
    const DialogStep escape = [](CDialog& d) { KeyStroke(d, Qt::Key_Escape); };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int dialogs = 0;
        c.prepare();
        // Further steps end whatever a live main window would open under the dialog.
        RunScripted({[&](CDialog& d) {
                         ++dialogs;
                         m_OpensBefore = m_Port.opens;
                         TryTheMainWindow();
                         EXPECT_EQ(CDialog::GetModalDialog(), &d) << "another dialog opened";
                         UndoTyped();
                         KeyStroke(d, Qt::Key_Escape);
                     },
                     escape, escape, escape},
                    c.opens);
        EXPECT_EQ(dialogs, 1);
        EXPECT_EQ(CDialog::GetModalDialog(), nullptr);
    }
    // Afterwards the main window takes its commands again.
    EXPECT_TRUE(ChooseMenuCommand(*m_Frame, ID_TOOLS_DOCK_OPTIONS));
    PumpMessages();
    EXPECT_FALSE(m_View->AreOptionsDocked());
}

TEST_F(ModalProgramTest, DockOptionsChosenUnderTheSpanMessageLeavesThePageThatShowedIt) {
    CPropertyPage* page = m_View->GetPage(CZidoredView::kDisplayPage);
    std::wstring text;
    bool menuOpened = true;
    TypeHighSpan(L"1e309");
    RunScripted({[&](CDialog& box) {
                    text = static_cast<cMessageDlg&>(box).m_Text.str();
                    menuOpened = ChooseMenuCommand(*m_Frame, ID_TOOLS_DOCK_OPTIONS);
                    PumpMessages();
                    UndoTyped();
                    KeyStroke(box, Qt::Key_Return); // OK: the page goes on with its edit
                }},
                [&] { LeaveHighSpan(); });
    EXPECT_EQ(text, L"Temperature out of range");
    EXPECT_FALSE(menuOpened);
    EXPECT_EQ(m_View->GetPage(CZidoredView::kDisplayPage), page);
    EXPECT_TRUE(m_View->AreOptionsDocked());
}

TEST_F(ModalProgramTest, ASecondCaptureIsRefusedWhileOneRuns) {
    // Two quick clicks on the toolbar's button queue the command twice; the menu is tried under the dialog.
    std::vector<CDialog*> dialogs;
    bool menuOpened = true;
    auto cancel = [&](CDialog& d) {
        dialogs.push_back(&d);
        ClickDlgItem(d, IDCANCEL);
    };
    RunScripted({[&](CDialog& d) {
                     menuOpened = ChooseMenuCommand(*m_Frame, ID_TOOLS_CAPTURE);
                     PumpMessages();
                     cancel(d);
                 },
                 cancel, cancel},
                [&] {
                    ASSERT_TRUE(ClickToolbarButton(*m_Frame, ID_TOOLS_CAPTURE));
                    ASSERT_TRUE(ClickToolbarButton(*m_Frame, ID_TOOLS_CAPTURE));
                });
    EXPECT_EQ(dialogs.size(), 1u);
    EXPECT_FALSE(menuOpened);
    EXPECT_EQ(m_Port.opens, 1);
    EXPECT_EQ(m_Port.writes, 1) << "requests sent";
    EXPECT_FALSE(m_Port.IsOpen());
}

TEST_F(ModalProgramTest, ExitDuringACaptureIsRefused) {
    bool menuOpened = true;
    ASSERT_TRUE(ChooseMenuCommand(*m_Frame, ID_TOOLS_CAPTURE));
    RunScripted({[&](CDialog& dlg) {
        menuOpened = ChooseMenuCommand(*m_Frame, ID_APP_EXIT);
        m_Frame->PostMessage(WM_COMMAND, ID_APP_EXIT);
        PumpMessages();
        EXPECT_EQ(CDialog::GetModalDialog(), &dlg);
        EXPECT_TRUE(ClickDlgItem(dlg, IDCANCEL));
    }});
    EXPECT_FALSE(menuOpened);
    ASSERT_EQ(m_App->m_pMainWnd, m_Frame);
    EXPECT_TRUE(::IsWindow(m_Frame->GetSafeHwnd()));
    EXPECT_EQ(m_Port.writes, 1);
}

TEST_F(ModalProgramTest, DockOptionsUnderTheSequencePagesPortDialogLeavesThePage) {
    auto* page = static_cast<cSequencePage*>(m_View->GetPage(CZidoredView::kSequencePage));
    ASSERT_TRUE(m_View->GetOptionsSheet()->SetActivePage(page));
    PumpMessages();
    bool menuOpened = true;
    RunScripted({[&](CDialog& dlg) {
                    menuOpened = ChooseMenuCommand(*m_Frame, ID_TOOLS_DOCK_OPTIONS);
                    PumpMessages();
                    EXPECT_TRUE(ClickDlgItem(dlg, IDCANCEL));
                }},
                [&] { EXPECT_TRUE(ClickDlgItem(*page, cSequencePage::kChangeId)); });
    EXPECT_FALSE(menuOpened);
    EXPECT_EQ(m_View->GetPage(CZidoredView::kSequencePage), page);
    EXPECT_TRUE(m_View->AreOptionsDocked());
}

// A refused value still in its edit when the capture dialog opens (one not opened by a command): the focus
// leaving for the dialog brings its message once, and the edit does not take the focus back from under the
// dialog (whose window would take it again, and the message come again, for ever). Once the dialog is
// gone, the edit has the focus. The toolbar's Capture takes the value first: its message once, and the
// capture does not start.
TEST_F(ModalProgramTest, ARefusedValueLeftForTheCaptureDialogIsToldOnce) {
    const struct {
        CZidoredView::E_Page page;
        int id;
        const wchar_t *typed, *message;
    } cases[] = {
        {CZidoredView::kDisplayPage, IDC_DISP_SPAN_HIGH, L"1e309", L"Temperature out of range"},
        {CZidoredView::kSettingsPage, IDC_SET_EMISSIVITY, L"5", L"Emissivity must be > 0.0 and <= 1.0"},
    };
    const struct {
        const char* how;
        std::function<void()> opens;
        int captures;
    } roads[] = {
        {"the dialog opened", [&] { Doc()->CaptureFromImager(); }, 1},
        {"the toolbar's Capture", [&] { ASSERT_TRUE(ClickToolbarButton(*m_Frame, ID_TOOLS_CAPTURE)); }, 0},
    };
    for (const auto& road : roads)
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << road.how << ", " << c.message);
            std::vector<std::wstring> messages;
            int captures = 0;
            const DialogStep step = [&](CDialog& d) {
                if (auto* box = dynamic_cast<cMessageDlg*>(&d)) {
                    messages.push_back(box->m_Text.str());
                    if (messages.size() > 1) UndoTyped(); // else the boxes never end
                    KeyStroke(d, Qt::Key_Return);
                } else {
                    ++captures;
                    EXPECT_TRUE(ClickDlgItem(d, IDCANCEL));
                }
            };
            TypeInto(c.page, c.id, c.typed);
            RunScripted({step, step, step}, road.opens);
            ClearScript();
            EXPECT_EQ(messages, std::vector<std::wstring>{c.message});
            EXPECT_EQ(captures, road.captures);
            EXPECT_EQ(::GetFocus(), PageItem(c.page, c.id).GetSafeHwnd());
            UndoTyped();
            KeyStroke(PageItem(c.page, c.id), Qt::Key_Tab);
            PumpMessages();
            Doc()->SetModifiedFlag(FALSE); // the next capture asks no save question
        }
}

// The Sequence page records into the document while the Revert question is up: the capture it adopted
// meanwhile is no file to go back to, so Yes leaves it (no open of "New Capture.DEZ", no failure box).
TEST_F(ModalProgramTest, ACaptureRecordedUnderTheRevertQuestionIsKept) {
    StartRecording();
    Doc()->SetModifiedFlag(TRUE);
    ASSERT_EQ(Doc()->m_NewCapture, 0);

    std::wstring question, failure;
    RunScripted({[&](CDialog& box) {
                     question = static_cast<cMessageDlg&>(box).m_Text.str();
                     EXPECT_TRUE(WaitForCapture());
                     EXPECT_TRUE(ClickDlgItem(box, IDYES));
                 },
                 [&](CDialog& box) {
                     failure = static_cast<cMessageDlg&>(box).m_Text.str();
                     KeyStroke(box, Qt::Key_Return);
                 }},
                [&] { m_Frame->PostMessage(WM_COMMAND, ID_FILE_REVERT); });
    StopRecording();
    EXPECT_EQ(question, L"Lose all changes since your last save ?");
    EXPECT_EQ(failure, L"");
    EXPECT_EQ(Doc()->m_NewCapture, 1);
    EXPECT_TRUE(Doc()->IsModified());
}

class UntitledProgramTest : public ModalProgramTest {
protected:
    UntitledProgramTest() { m_bStartOnSample = false; }
};

// Untitled, the Sequence page adopts a snapshot while the Open dialog is up, and the file chosen there is
// refused: the capture stays the document, shown and modified, whatever the boxes on the way answered.
TEST_F(UntitledProgramTest, ACaptureRecordedUnderTheOpenDialogStaysShownWhenTheOpenFails) {
    std::ofstream(m_Root / "spoilt.dez") << "no snapshot";
    fs::copy_file(m_Root / "spoilt.dez", m_Root / "spoilt.bmp");
    StartRecording();
    ASSERT_EQ(Doc()->m_NewCapture, 0);
    std::vector<std::wstring> texts;
    const DialogStep answer = [&](CDialog& box) {
        texts.push_back(static_cast<cMessageDlg&>(box).m_Text.str());
        ClickDlgItem(box, texts.size() == 1 ? IDNO : IDOK);
    };
    Script({answer, answer});
    OnNextFileDialog([&](CFileDialog& d) {
        EXPECT_TRUE(WaitForCapture());
        ChooseFile(d, (m_Root / "spoilt.bmp").wstring());
    });
    ASSERT_TRUE(ChooseMenuCommand(*m_Frame, ID_FILE_OPEN));
    PumpMessages();
    StopRecording();
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Save changes to New Capture.DEZ?", L"Error opening file"}));
    EXPECT_EQ(Doc()->m_NewCapture, 1);
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(Doc()->GetArrayDisplay()->GetImage(), Doc()->GetSnapshot()) << "the capture is no longer shown";
    EXPECT_EQ(Doc()->GetSpanSelector()->GetImage(), Doc()->GetSnapshot());
}

} // namespace
