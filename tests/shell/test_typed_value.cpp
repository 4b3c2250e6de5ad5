// In the started program, a value typed into an Options page and not yet taken (no Tab, no click elsewhere)
// when a command replaces or drops the document, or opens a dialog: the command takes the value first, so
// that its save question knows of it, and a value the page refuses stops the command after one message.
#include "../platform/filedlg_driver.h"
#include "CaptureDlg.h"
#include "CommsPort.h"
#include "MessageDlg.h"
#include "PageRules.h"
#include "SequencePage.h"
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
#include <QTimer>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace vaztest;
using namespace pagestest;
namespace fs = std::filesystem;

namespace {

// A port that opens; the capture dialog is the test's runner.
class cOpeningPort : public iCommsPort {
public:
    bool Open(CString) override { return m_Open = true; }
    bool IsOpen() const override { return m_Open; }
    int Read(void*, int) override { return 0; }
    int Write(const void*, int n) override { return n; }
    void Purge() override {}
    void Close() override { m_Open = false; }

private:
    bool m_Open = false;
};

struct S_Road {
    const char* how;
    std::function<void()> run;
};

class TypedValueTest : public cProgramTest<::testing::Test> {
protected:
    void SetUp() override {
        MakeFolders(false);
        if (HasFatalFailure()) return;
        for (const char* name : {"a.dez", "b.dez"})
            fs::copy_file(fs::path(VAZ_SOURCE_DIR) / "samples" / "hotspot.dez", m_Root / "data" / name);
        NewApp(true, 0); // the program's own texts
        if (HasFatalFailure()) return;
        ASSERT_TRUE(StartProgram({"--", (m_Root / "data" / "a.dez").string()}));
        PumpMessages();
        m_Frame = static_cast<CFrameWnd*>(m_App->m_pMainWnd);
        Doc().m_pTestPort = &m_Port;
        Doc().m_CaptureDialogRunner = [this](iCommsPort&, cDEZ&) -> INT_PTR {
            ++m_Captures;
            return IDCANCEL;
        };
        // Every file dialog is counted and cancelled, or handed to the road that expects one.
        m_FileDialogs = std::make_unique<QTimer>();
        QObject::connect(m_FileDialogs.get(), &QTimer::timeout, [this] {
            CFileDialog* d = CFileDialog::GetActiveDialog();
            if (!d) m_LastFileDialog = nullptr; // the next one may be made at the same address
            if (!d || d == m_LastFileDialog || !d->GetDialogWidget() || !d->GetDialogWidget()->isVisible())
                return;
            m_LastFileDialog = d;
            ++m_FileDialogCount;
            if (!m_ChooseInFileDialog.empty())
                ChooseFile(*d, m_ChooseInFileDialog);
            else
                CancelFileDialog(*d);
        });
        m_FileDialogs->start(10);
    }
    void TearDown() override {
        m_FileDialogs.reset();
        ClearScript();
        if (m_App && m_App->GetZidoredDocument()) Doc().m_pTestPort = nullptr;
        cProgramTest::TearDown();
    }

    CZidoredDoc& Doc() const { return *m_App->GetZidoredDocument(); }
    CZidoredView& View() const { return *dynamic_cast<CZidoredView*>(m_Frame->GetActiveView()); }
    CWnd& Page() const { return *View().GetPage(CZidoredView::kDisplayPage); }
    CWnd& LowSpan() const { return Item(Page(), IDC_DISP_SPAN_LOW); }
    std::wstring Path(const char* name) const { return (m_Root / "data" / name).wstring(); }
    void Command(UINT id) {
        m_Frame->SendMessage(WM_COMMAND, id, 0);
        PumpMessages();
    }
    void Docked(bool docked) {
        if (!View().AreOptionsShown()) Command(ID_VIEW_OPTIONS);
        if (View().AreOptionsDocked() != docked) Command(ID_TOOLS_DOCK_OPTIONS);
        ASSERT_EQ(View().AreOptionsDocked(), docked);
        ASSERT_TRUE(View().GetOptionsSheet()->SetActivePage(View().GetPage(CZidoredView::kDisplayPage)));
        PumpMessages();
    }
    // a.dez again, as saved and not modified (the edit's text taken as it stands).
    void Reopen() {
        View().GetOptionsSheet()->SetFocus();
        PumpMessages();
        Doc().SetModifiedFlag(FALSE);
        ASSERT_NE(m_App->OpenDocumentFile(Path("a.dez").c_str()), nullptr);
        PumpMessages();
        ASSERT_FALSE(Doc().IsModified());
        m_SpanLowBefore = Doc().GetSnapshot()->m_nSpanLow;
    }
    // The value typed into the low span limit (or the edit `id`), left there; every box's text is kept, a
    // question is answered `answer`, any other dialog counted and closed with Escape.
    void TypeLowSpan(const wchar_t* value, int answer, int id = IDC_DISP_SPAN_LOW) {
        // The view's refresh of the pages (its timer) runs now, not over the typing.
        View().SendMessage(WM_TIMER, CZidoredView::kTimerId, 0);
        m_pTyped = &Item(Page(), id);
        m_Typed = TextOf(*m_pTyped);
        // The user's click into a floating sheet activates it (offscreen, clicks activate nothing).
        WidgetOf(Page())->window()->activateWindow();
        PumpMessages();
        TypeInto(Page(), id, value);
        EXPECT_EQ(TextOf(*m_pTyped), value);
        EXPECT_EQ(CWnd::GetFocus(), m_pTyped);
        m_Texts.clear();
        m_Dialogs = 0;
        m_Captures = 0;
        m_FileDialogCount = 0;
        const DialogStep step = [this, answer](CDialog& d) {
            auto* box = dynamic_cast<cMessageDlg*>(&d);
            if (!box) {
                ++m_Dialogs;
                KeyStroke(d, Qt::Key_Escape);
                return;
            }
            m_Texts.push_back(box->m_Text.str());
            m_TitleAtBox = TextOf(*m_Frame);
            // A second message: the edit's old text back, so that the refusals end.
            if (m_Texts.size() > 1) m_pTyped->SetWindowText(m_Typed.c_str());
            // A Yes/No question (Revert's) has no Cancel: No keeps the document.
            if (box->m_Type == MB_YESNO && answer == IDCANCEL)
                ClickDlgItem(d, IDNO);
            else
                ClickDlgItem(d, box->m_Type == MB_YESNOCANCEL || box->m_Type == MB_YESNO ? answer : IDOK);
        };
        Script({step, step, step, step, step});
    }
    // The span low as the typed text gives it.
    int RawOf(double typed) const {
        int raw = 0;
        EXPECT_EQ(CheckSpanLimit(*Doc().GetSnapshot(), typed, true, &raw), 0u);
        return raw;
    }
    std::vector<S_Road> RoadsThatAsk() {
        return {
            {"Capture on the toolbar",
             [this] { EXPECT_TRUE(ClickToolbarButton(*m_Frame, ID_TOOLS_CAPTURE)); }},
            {"Capture in the menu", [this] { EXPECT_TRUE(ChooseMenuCommand(*m_Frame, ID_TOOLS_CAPTURE)); }},
            {"Open on the toolbar", [this] { EXPECT_TRUE(ClickToolbarButton(*m_Frame, ID_FILE_OPEN)); }},
            {"Open in the menu", [this] { EXPECT_TRUE(ChooseMenuCommand(*m_Frame, ID_FILE_OPEN)); }},
            {"the recent file", [this] { EXPECT_TRUE(ChooseMenuCommand(*m_Frame, ID_FILE_MRU_FILE1)); }},
            {"Exit", [this] { EXPECT_TRUE(ChooseMenuCommand(*m_Frame, ID_APP_EXIT)); }},
            {"the main window's close box", [this] { WidgetOf(*m_Frame)->close(); }},
        };
    }

    CFrameWnd* m_Frame = nullptr;
    cOpeningPort m_Port;
    int m_Captures = 0;
    std::unique_ptr<QTimer> m_FileDialogs;
    CFileDialog* m_LastFileDialog = nullptr;
    int m_FileDialogCount = 0;
    std::wstring m_ChooseInFileDialog;
    CWnd* m_pTyped = nullptr;
    std::wstring m_Typed;
    std::vector<std::wstring> m_Texts;
    std::wstring m_TitleAtBox;
    int m_Dialogs = 0;
    int m_SpanLowBefore = 0;
};

} // namespace

// Docked and floating, every road that would replace or drop a document that is not modified: the typed
// value is taken, so the question comes (the title with its "*"); Cancel keeps the document with the value.
TEST_F(TypedValueTest, EveryRoadThatReplacesOrDropsTheDocumentAsksAfterTakingATypedValue) {
    ASSERT_GE(AfxGetRecentFileList() ? AfxGetRecentFileList()->GetCount() : 0, 1);
    Doc().m_PortInfo.PortName = L"ttyTEST";
    m_ChooseInFileDialog = Path("b.dez");
    for (const bool docked : {true, false})
        for (const S_Road& road : RoadsThatAsk()) {
            SCOPED_TRACE(testing::Message() << road.how << (docked ? ", docked" : ", floating"));
            Docked(docked);
            Reopen();
            TypeLowSpan(L"10", IDCANCEL);
            road.run();
            PumpMessages();
            ClearScript();
            ASSERT_EQ(m_App->m_pMainWnd, m_Frame);
            EXPECT_EQ(m_Texts, std::vector<std::wstring>{L"Save changes to a.dez?"});
            EXPECT_EQ(m_TitleAtBox.find(L"a.dez* - "), 0u) << "the value taken before the question";
            EXPECT_EQ(m_Dialogs, 0);
            EXPECT_EQ(m_Captures, 0);
            EXPECT_EQ(Doc().GetPathName().ToUtf8(), (m_Root / "data" / "a.dez").string());
            EXPECT_TRUE(Doc().IsModified());
            EXPECT_EQ(Doc().GetSnapshot()->m_nSpanLow, RawOf(10));
        }
}

// Yes writes the typed value into the file, and the capture goes on.
TEST_F(TypedValueTest, YesSavesATypedValueBeforeTheCaptureReplacesTheDocument) {
    Doc().m_PortInfo.PortName = L"ttyTEST";
    Docked(true);
    Reopen();
    TypeLowSpan(L"10", IDYES);
    EXPECT_TRUE(ClickToolbarButton(*m_Frame, ID_TOOLS_CAPTURE));
    PumpMessages();
    EXPECT_EQ(m_Texts, std::vector<std::wstring>{L"Save changes to a.dez?"});
    EXPECT_EQ(m_Captures, 1);
    cDEZ saved;
    ASSERT_TRUE(saved.LoadFile(fs::path(Path("a.dez")).string()));
    EXPECT_EQ(saved.m_nSpanLow, RawOf(10));
    EXPECT_NE(saved.m_nSpanLow, m_SpanLowBefore);
}

namespace {

// The Sequence page's Start in the program, the Options sheet floating (its whole page shown). The page's
// port is one that never opens: a run that starts keeps trying it, and no snapshot comes.
class SequenceStartTest : public TypedValueTest {
protected:
    void ShowSequence() {
        ASSERT_TRUE(View().GetOptionsSheet()->SetActivePage(&Sequence()));
        PumpMessages();
        Sequence().m_PortInfo.PortName = L"ttyVAZNONE";
    }
    cSequencePage& Sequence() const {
        return *static_cast<cSequencePage*>(View().GetPage(CZidoredView::kSequencePage));
    }
    bool Recording() const { return !Sequence().GetRecorder().IsIdle(); }
    // Start/Stop's click as it notifies the page (whether the page is shown or not).
    void NotifyStartStop() {
        CWnd* button = Sequence().GetDlgItem(cSequencePage::kStartStopId);
        Sequence().SendMessage(WM_COMMAND, MAKEWPARAM(cSequencePage::kStartStopId, BN_CLICKED),
                               reinterpret_cast<LPARAM>(button->GetSafeHwnd()));
        PumpMessages();
    }
    void StopRecording() {
        if (Recording()) NotifyStartStop();
        ASSERT_FALSE(Recording());
    }
    // The next box's text kept, a question answered `answer`; any other box or dialog cancelled.
    void Answer(int answer) {
        m_Texts.clear();
        m_FileDialogCount = 0;
        Script({[this, answer](CDialog& d) {
            auto* box = dynamic_cast<cMessageDlg*>(&d);
            m_Texts.push_back(box ? box->m_Text.str() : L"a dialog");
            ClickDlgItem(d, box && box->m_Type == MB_YESNOCANCEL ? answer : IDCANCEL);
        }});
    }
    int SpanLowOnDisk() const {
        cDEZ saved;
        EXPECT_TRUE(saved.LoadFile(fs::path(Path("a.dez")).string()));
        return saved.m_nSpanLow;
    }
};

} // namespace

// An edited snapshot (a span typed and taken by the tab change) is asked about before the run's first
// request: Yes saves it and starts, No starts and leaves the file as it was, Cancel starts nothing and keeps
// the edit. Nothing edited, nothing is asked (a question would be cancelled here).
TEST_F(SequenceStartTest, StartAsksToSaveAnEditedSnapshotBeforeItsFirstRequest) {
    const struct {
        const wchar_t* typed; // nothing edited without one
        int answer;
        bool starts, saved;
    } cases[] = {
        {nullptr, IDCANCEL, true, false},
        {L"11", IDNO, true, false},
        {L"12", IDCANCEL, false, false},
        {L"10", IDYES, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.typed ? c.typed : L"nothing typed") << ", answer " << c.answer);
        Docked(false);
        Reopen();
        const int onDisk = SpanLowOnDisk();
        ASSERT_EQ(m_SpanLowBefore, onDisk);
        if (c.typed)
            TypeLowSpan(c.typed, c.answer);
        else
            Answer(c.answer);
        ShowSequence();
        const int edited = c.typed ? RawOf(std::stod(c.typed)) : onDisk;
        ASSERT_EQ(Doc().GetSnapshot()->m_nSpanLow, edited);
        EXPECT_TRUE(ClickDlgItem(Sequence(), cSequencePage::kStartStopId));
        PumpMessages();
        ClearScript();
        if (c.typed) {
            EXPECT_EQ(m_Texts, std::vector<std::wstring>{L"Save changes to a.dez?"});
            EXPECT_EQ(m_TitleAtBox.find(L"a.dez* - "), 0u);
        } else {
            EXPECT_TRUE(m_Texts.empty());
        }
        EXPECT_EQ(Recording(), c.starts);
        EXPECT_EQ(Doc().GetPathName().ToUtf8(), (m_Root / "data" / "a.dez").string());
        EXPECT_EQ(Doc().GetSnapshot()->m_nSpanLow, edited);
        EXPECT_EQ(Doc().IsModified(), c.typed && !c.saved);
        EXPECT_EQ(SpanLowOnDisk(), c.saved ? edited : onDisk);
        if (!c.starts) {
            EXPECT_EQ(TextOf(*m_Frame).find(L"a.dez* - "), 0u);
        }
        StopRecording();
    }
}

// A start the page refuses (no port) asks nothing: its box alone, the edit kept (a question would be
// answered Yes).
TEST_F(SequenceStartTest, ARefusedStartAsksNothing) {
    Docked(false);
    Reopen();
    TypeLowSpan(L"10", IDYES);
    ShowSequence();
    Sequence().m_PortInfo.PortName.Empty();
    EXPECT_TRUE(ClickDlgItem(Sequence(), cSequencePage::kStartStopId));
    PumpMessages();
    ClearScript();
    EXPECT_TRUE(m_Texts.empty()) << "a question came";
    EXPECT_EQ(m_Dialogs, 1) << "the refusal's box (the system's)";
    EXPECT_FALSE(Recording());
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_EQ(SpanLowOnDisk(), m_SpanLowBefore);
}

// A capture not yet saved: Yes asks for its name, and a save cancelled there starts nothing.
TEST_F(SequenceStartTest, StartAsksForTheNameOfAnUnsavedCapture) {
    for (const bool named : {false, true}) {
        SCOPED_TRACE(named ? "named" : "the file dialog cancelled");
        Docked(false);
        Reopen();
        ShowSequence();
        Doc().AdoptCapture(); // the record as the capture dialog leaves it
        ASSERT_EQ(Doc().m_NewCapture, 1);
        m_ChooseInFileDialog = named ? Path("c.dez") : L"";
        Answer(IDYES);
        EXPECT_TRUE(ClickDlgItem(Sequence(), cSequencePage::kStartStopId));
        PumpMessages();
        ClearScript();
        EXPECT_EQ(m_Texts, std::vector<std::wstring>{L"Save changes to New Capture.DEZ?"});
        EXPECT_EQ(m_FileDialogCount, 1);
        EXPECT_EQ(Recording(), named);
        EXPECT_EQ(fs::exists(Path("c.dez")), named);
        EXPECT_EQ(Doc().m_NewCapture, named ? 0 : 1);
        EXPECT_EQ(Doc().IsModified(), !named);
        StopRecording();
    }
}

// A value still in its edit on another page when Start's click comes: taken before the question (the title
// has its "*" at the box); one the page refuses is told once, and nothing starts.
TEST_F(SequenceStartTest, StartTakesTheValueStillBeingTyped) {
    const struct {
        const wchar_t* typed;
        const wchar_t* message;
        bool starts;
    } cases[] = {
        {L"10", L"Save changes to a.dez?", true},
        {L"9999", L"Temperature out of range", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.typed);
        Docked(false);
        Reopen();
        ShowSequence(); // the page made, its port chosen
        ASSERT_TRUE(View().GetOptionsSheet()->SetActivePage(View().GetPage(CZidoredView::kDisplayPage)));
        PumpMessages();
        TypeLowSpan(c.typed, IDNO);
        NotifyStartStop(); // the focus still in the edit
        ClearScript();
        EXPECT_EQ(m_Texts, std::vector<std::wstring>{c.message});
        EXPECT_EQ(Recording(), c.starts);
        if (c.starts) {
            EXPECT_EQ(m_TitleAtBox.find(L"a.dez* - "), 0u) << "the value taken before the question";
            EXPECT_EQ(Doc().GetSnapshot()->m_nSpanLow, RawOf(10));
        } else {
            EXPECT_EQ(Doc().GetSnapshot()->m_nSpanLow, m_SpanLowBefore);
            EXPECT_FALSE(Doc().IsModified());
            EXPECT_EQ(CWnd::GetFocus(), &LowSpan()) << "back in the edit";
            LowSpan().SetWindowText(m_Typed.c_str());
        }
        StopRecording();
    }
}

// A value the page refuses, and a command that would open a dialog, replace or drop the document: its
// message once, then nothing more (no dialog, no question, no second message); the document as it was, the
// user back in the edit with the value as typed.
TEST_F(TypedValueTest, ARefusedValueStopsTheCommandWithOneMessage) {
    struct S_Case {
        S_Road road;
        bool portChosen = true;
        bool modified = false;
    };
    std::vector<S_Case> cases;
    for (S_Road& road : RoadsThatAsk()) cases.push_back({road});
    const auto toolbar = [this](UINT id) {
        return [this, id] { EXPECT_TRUE(ClickToolbarButton(*m_Frame, id)); };
    };
    const auto menu = [this](UINT id) {
        return [this, id] { EXPECT_TRUE(ChooseMenuCommand(*m_Frame, id)); };
    };
    cases.push_back({{"Capture on the toolbar, no port chosen", toolbar(ID_TOOLS_CAPTURE)}, false});
    cases.push_back({{"Capture in the menu, no port chosen", menu(ID_TOOLS_CAPTURE)}, false});
    cases.push_back({{"About on the toolbar", toolbar(ID_APP_ABOUT)}});
    cases.push_back({{"Imager Comms Config", menu(ID_TOOLS_COMMS_CONFIG)}});
    cases.push_back({{"Save As", menu(ID_FILE_SAVE_AS)}});
    cases.push_back({{"Revert", menu(ID_FILE_REVERT)}, true, true});
    cases.push_back({{"Excel Output", menu(ID_FILE_EXCEL_OUTPUT)}});
    cases.push_back({{"Copy", menu(ID_EDIT_COPY)}});
    cases.push_back({{"Copy To Bitmap", menu(ID_EDIT_COPY_TO_BITMAP)}});
    cases.push_back({{"Language", menu(ID_TOOLS_LANGUAGE)}});
    for (const bool docked : {true, false})
        for (const S_Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.road.how << (docked ? ", docked" : ", floating"));
            Docked(docked);
            Reopen();
            Doc().m_PortInfo.PortName = c.portChosen ? L"ttyTEST" : L"";
            if (c.modified) Doc().SetModifiedFlag(TRUE);
            TypeLowSpan(L"9999", IDCANCEL);
            c.road.run();
            PumpMessages();
            ClearScript();
            ASSERT_EQ(m_App->m_pMainWnd, m_Frame);
            EXPECT_EQ(m_Texts, std::vector<std::wstring>{L"Temperature out of range"});
            EXPECT_EQ(m_Dialogs, 0) << "a dialog opened";
            EXPECT_EQ(m_FileDialogCount, 0) << "a file dialog opened";
            EXPECT_EQ(m_Captures, 0);
            EXPECT_EQ(Doc().GetPathName().ToUtf8(), (m_Root / "data" / "a.dez").string());
            EXPECT_EQ(Doc().GetSnapshot()->m_nSpanLow, m_SpanLowBefore);
            EXPECT_EQ(CWnd::GetFocus(), &LowSpan()) << "back in the edit";
            EXPECT_EQ(TextOf(LowSpan()), L"9999");
            LowSpan().SetWindowText(m_Typed.c_str());
        }
}

// A refused value and a click on another control of the page, docked and floating: the message once, and
// the click goes no further (a combo box's list does not open, nor is its choice changed): the keys are back
// in the edit with the value as typed.
TEST_F(TypedValueTest, AClickThatARefusedValueInterruptsGoesNoFurther) {
    for (const bool docked : {true, false}) {
        SCOPED_TRACE(docked ? "docked" : "floating");
        Docked(docked);
        Reopen();
        // A high limit no greater than the low one.
        const std::wstring low = TextOf(LowSpan());
        TypeLowSpan(low.c_str(), IDOK, IDC_DISP_SPAN_HIGH);
        auto* combo = dynamic_cast<CComboBox*>(&Item(Page(), IDC_DISP_INTERPOLATION));
        ASSERT_NE(combo, nullptr);
        const int choice = combo->GetCurSel();
        // As the window system gives a click (spontaneous): Qt gives the focus before the press.
        QWidget* box = WidgetOf(*combo);
        QTest::mouseClick(box->window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                          box->mapTo(box->window(), box->rect().center()));
        PumpMessages();
        ClearScript();
        EXPECT_EQ(m_Texts, std::vector<std::wstring>{L"Maximum span must be greater than minimum span"});
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the list opened";
        if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        EXPECT_EQ(combo->GetCurSel(), choice);
        EXPECT_EQ(CWnd::GetFocus(), m_pTyped) << "back in the edit";
        EXPECT_EQ(TextOf(*m_pTyped), low);
        m_pTyped->SetWindowText(m_Typed.c_str());
    }
}

// The floating sheet hidden while its edit had the keys, then a command whose dialogs end: they found the
// keys in no shown window, and give them to the main window's view instead of to no window.
TEST_F(TypedValueTest, AfterTheHiddenSheetHadTheKeysADialogsEndGivesThemToTheView) {
    const std::vector<S_Road> roads = {
        {"Excel Output, its message answered", [this] { Command(ID_FILE_EXCEL_OUTPUT); }},
        {"Copy To Bitmap, its file dialog cancelled", [this] { Command(ID_EDIT_COPY_TO_BITMAP); }},
    };
    m_ChooseInFileDialog = Path("out.csv");
    for (const S_Road& road : roads) {
        SCOPED_TRACE(road.how);
        Docked(false);
        ClickCentre(LowSpan());
        ASSERT_EQ(CWnd::GetFocus(), &LowSpan());
        Command(ID_VIEW_OPTIONS);
        ASSERT_FALSE(View().AreOptionsShown());
        // As the window system may leave it: the keyboard went with the sheet, to no window.
        ::SetFocus(nullptr);
        QApplication::setActiveWindow(nullptr);
        // The Copy To Bitmap choice goes on with its default, the Excel Output message ends with Return.
        Script({[](CDialog& d) { KeyStroke(d, Qt::Key_Return); }});
        road.run();
        PumpMessages();
        ClearScript();
        EXPECT_TRUE(PumpUntil([&] { return WidgetOf(*m_Frame)->isActiveWindow(); }))
            << "active " << QApplication::activeWindow();
        EXPECT_EQ(CWnd::GetFocus(), &View());
        m_ChooseInFileDialog.clear();
    }
}

// Capture From Imager closed with its close box while the floating sheet shows: the keys go back where they
// were, in the sheet's edit or in the main window's view.
TEST_F(TypedValueTest, TheCaptureDialogClosedByItsCloseBoxGivesTheKeysBack) {
    Doc().m_PortInfo.PortName = L"ttyTEST";
    Doc().m_CaptureDialogRunner = [](iCommsPort& port, cDEZ& snapshot) -> INT_PTR {
        cCaptureDlg dlg;
        dlg.SetPort(&port);
        dlg.m_Snapshot = &snapshot;
        return dlg.DoModal();
    };
    Docked(false);
    for (const bool inSheet : {true, false}) {
        SCOPED_TRACE(inSheet ? "the sheet's edit" : "the view");
        CWnd& target = inSheet ? LowSpan() : static_cast<CWnd&>(View());
        if (inSheet) {
            WidgetOf(Page())->window()->activateWindow();
            ClickCentre(LowSpan());
        } else {
            WidgetOf(*m_Frame)->activateWindow();
            View().SetFocus();
        }
        PumpMessages();
        ASSERT_EQ(CWnd::GetFocus(), &target);
        ScriptFor<cCaptureDlg>({[](cCaptureDlg& d) { WidgetOf(d)->close(); }});
        EXPECT_TRUE(ChooseMenuCommand(*m_Frame, ID_TOOLS_CAPTURE));
        PumpMessages();
        ClearScript();
        EXPECT_TRUE(PumpUntil([&] { return WidgetOf(target)->window()->isActiveWindow(); }))
            << "active " << QApplication::activeWindow();
        EXPECT_EQ(CWnd::GetFocus(), &target);
    }
}
