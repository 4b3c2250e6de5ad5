// The Sequence page in an Options sheet: its controls at start, spinners through real clicks, Start's
// refusals in the system box with the corrections kept, and one real run against the imager simulator
// (delay 6 s, limit 2, both save boxes on) that leaves two snapshots that open again and two CSV files.
#include "SequencePage.h"
#include "ZidoredDoc.h"
#include "sim_process.h"
#include "ui/ctl_updown.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <Qt>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

using namespace vaztest;
namespace fs = std::filesystem;

namespace {

// Puts the page into a real, visible sheet with a document behind it and a temporary folder for
// its files. The tests work it as a user would, by clicks and typed text, and read the outcome
// back from the text of its items, the recorder's state and the folder. The page's port and folder
// are set directly or through its replaceable choosers, so no chooser dialog has to be answered.
class SequencePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vaz_sequence_page_XXXXXX";
        // mkdtemp writes the unique name over the X's, so the pattern has to be a writable array
        // and not a pointer to a literal.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Dir = pattern;
        m_Page.SetDocument(m_Doc.GetCaptureHost());
        m_Sheet.AddPage(&m_Page);
        ASSERT_TRUE(m_Sheet.Create(nullptr, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE));
        PumpMessages();
    }
    void TearDown() override {
        // A step whose box never came is still queued and refers to locals of a call that has
        // returned, so it is dropped before the sheet's destruction can show anything.
        ClearScript();
        // Destroying the sheet ends a run still going, so this comes before its folder is removed.
        m_Sheet.DestroyWindow();
        fs::remove_all(m_Dir);
    }
    std::wstring Item(int id) { return TextOf(*m_Page.GetDlgItem(id)); }
    void SetItem(int id, const wchar_t* text) { m_Page.GetDlgItem(id)->SetWindowText(text); }
    // One click on the upper or lower arrow of an up-down control.
    void Spin(int id, bool up) {
        CWnd& spin = *m_Page.GetDlgItem(id);
        CRect r;
        spin.GetClientRect(&r);
        // The control is split at half its height: with a height of 20, the click lands at y = 5
        // for up and y = 15 for down.
        MouseClick(spin, CPoint(r.Width() / 2, up ? r.Height() / 4 : r.Height() * 3 / 4));
        PumpMessages();
    }
    // Clicks Start and answers the box it shows; its text, or "" when none came.
    std::wstring StartRefused() {
        std::wstring text;
        // The step is queued before the click, because the box is answered while it is up. Its
        // text is read before Escape closes it; if no box comes, the text stays empty.
        Script({[&](CDialog& box) {
            text = TextOf(*box.GetDlgItem(0xFFFF));
            KeyStroke(box, Qt::Key_Escape);
        }});
        EXPECT_TRUE(ClickDlgItem(m_Page, cSequencePage::kStartStopId));
        PumpMessages();
        return text;
    }

    // Starts the imager simulator with these options as the page's port, listed as the one port there is.
    void UseSimulator(const std::vector<std::string>& options) {
        m_Sim = std::make_unique<cSimProcess>(options);
        // A fatal assertion leaves only this helper, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_FALSE(m_Sim->path.empty());
        m_Env.Set("VAZ_VIRTUAL_PORTS", (m_Sim->path + "|Imager simulator").c_str());
        m_Page.m_PortInfo.PortName = CString::FromUtf8(m_Sim->path);
    }

    std::unique_ptr<cSimProcess> m_Sim; // outlives the page, which may hold its port
    cScopedEnvironment m_Env;
    fs::path m_Dir;
    CZidoredDoc m_Doc;
    cSequencePage m_Page;
    // Declared last and so destroyed first: the sheet holds a pointer to the page, and the page
    // was given the document's capture host.
    CPropertySheet m_Sheet{L"Options"};
};

TEST_F(SequencePageTest, StartsIdleWithItsDefaults) {
    EXPECT_EQ(m_Page.GetTabTitle().str(), L"Sequence");
    EXPECT_EQ(Item(cSequencePage::kStartStopId), L"Start");
    EXPECT_EQ(Item(cSequencePage::kPortStatusId), L"< No Port Open >");
    EXPECT_EQ(Item(cSequencePage::kPercentId), L"0%");
    EXPECT_EQ(Item(cSequencePage::kCountId), L"0");
    EXPECT_EQ(Item(cSequencePage::kDelayMinutesId), L"0");
    EXPECT_EQ(Item(cSequencePage::kDelaySecondsId), L"10");
    EXPECT_EQ(Item(cSequencePage::kPeriodMinutesId), L"1");
    EXPECT_EQ(Item(cSequencePage::kLimitId), L"10");
}

TEST_F(SequencePageTest, SpinnersStepWrapAndLiftTheDelay) {
    // 1 min 3 s is 63 s, so the 3 may stand; at 0 min it would be a delay of 3 s, under the lowest
    // allowed 6.
    SetItem(cSequencePage::kDelayMinutesId, L"1");
    SetItem(cSequencePage::kDelaySecondsId, L"3");
    Spin(cSequencePage::kDelayMinutesSpinId, false); // 1 -> 0 lifts the seconds to 6
    EXPECT_EQ(Item(cSequencePage::kDelayMinutesId), L"0");
    EXPECT_EQ(Item(cSequencePage::kDelaySecondsId), L"6");
    // The limit runs from 1 to 9999999 and wraps at both ends, never passing through 0; the hours
    // below wrap from 99 to 0.
    SetItem(cSequencePage::kLimitId, L"1");
    Spin(cSequencePage::kLimitSpinId, false);
    EXPECT_EQ(Item(cSequencePage::kLimitId), L"9999999");
    Spin(cSequencePage::kLimitSpinId, true);
    EXPECT_EQ(Item(cSequencePage::kLimitId), L"1");
    SetItem(cSequencePage::kPeriodHoursId, L"99");
    Spin(cSequencePage::kPeriodHoursSpinId, true);
    EXPECT_EQ(Item(cSequencePage::kPeriodHoursId), L"0");
}

TEST_F(SequencePageTest, StartRefusesInOrderAndKeepsTheCorrections) {
    SetItem(cSequencePage::kDelaySecondsId, L"3");
    EXPECT_EQ(StartRefused(), L"Select a port first");
    // The missing port is refused before any value is corrected, so the 3 is still there; the
    // second refusal comes after the corrections.
    EXPECT_EQ(Item(cSequencePage::kDelaySecondsId), L"3");

    m_Page.m_PortInfo.PortName = L"ttyUSB9";
    // A folder is asked for because a save box is on; a run that saves nothing starts without one.
    m_Page.CheckDlgButton(cSequencePage::kSaveExcelId, BST_CHECKED);
    SetItem(cSequencePage::kLimitId, L"0");
    EXPECT_EQ(StartRefused(), L"Select a snapshot folder first");
    EXPECT_EQ(Item(cSequencePage::kDelaySecondsId), L"6");
    EXPECT_EQ(Item(cSequencePage::kLimitId), L"1");
    EXPECT_EQ(Item(cSequencePage::kStartStopId), L"Start");
}

TEST_F(SequencePageTest, ARunAgainstTheSimulatorRecordsTwoSnapshotsAndStops) {
    cSimProcess sim({"--baud", "0"});
    ASSERT_FALSE(sim.path.empty());
    cScopedEnvironment env;
    env.Set("VAZ_VIRTUAL_PORTS", (sim.path + "|Imager simulator").c_str());
    // Stands in for the port dialog that the Change button would open; the chooser below does the
    // same for Browse, and its TRUE means a folder was picked.
    m_Page.m_CommsDialogRunner = [&](S_PortInfo& info) {
        info.PortName = CString::FromUtf8(sim.path);
        info.FriendlyName = L"Imager simulator";
    };
    m_Page.m_FolderChooser = [&](CString& folder) {
        folder = CString::FromUtf8(m_Dir.string());
        return TRUE;
    };
    ASSERT_TRUE(ClickDlgItem(m_Page, cSequencePage::kChangeId));
    ASSERT_TRUE(ClickDlgItem(m_Page, cSequencePage::kBrowseId));
    PumpMessages();
    EXPECT_EQ(Item(cSequencePage::kPortNameId), L"Imager simulator");
    EXPECT_EQ(Item(cSequencePage::kFolderId), CString::FromUtf8(m_Dir.string()).str());
    SetItem(cSequencePage::kDelaySecondsId, L"6");
    m_Page.CheckDlgButton(cSequencePage::kLimitCheckId, BST_CHECKED);
    SetItem(cSequencePage::kLimitId, L"2");
    m_Page.CheckDlgButton(cSequencePage::kSaveImagesId, BST_CHECKED);
    m_Page.CheckDlgButton(cSequencePage::kSaveExcelId, BST_CHECKED);

    ASSERT_TRUE(ClickDlgItem(m_Page, cSequencePage::kStartStopId));
    PumpMessages();
    EXPECT_EQ(Item(cSequencePage::kStartStopId), L"Stop");
    EXPECT_EQ(Item(cSequencePage::kPortStatusId), L"< Port Open >");
    EXPECT_FALSE(m_Page.GetDlgItem(cSequencePage::kBrowseId)->IsWindowEnabled());
    // The run advances only while messages are pumped. With the second snapshot due 6 s after the
    // first, 60 s leaves ample room.
    EXPECT_TRUE(PumpUntil([&] { return m_Page.GetRecorder().IsIdle(); }, 60000));
    PumpMessages();
    EXPECT_EQ(Item(cSequencePage::kCountId), L"2");
    EXPECT_EQ(Item(cSequencePage::kStartStopId), L"Start");
    EXPECT_EQ(Item(cSequencePage::kPortStatusId), L"< No Port Open >");
    EXPECT_TRUE(m_Page.GetDlgItem(cSequencePage::kBrowseId)->IsWindowEnabled());
    // Still 1 after two snapshots: it marks that the document holds a new capture and does not
    // count them.
    EXPECT_EQ(m_Doc.m_NewCapture, 1);

    int snapshots = 0, csvFiles = 0;
    for (const auto& e : fs::directory_iterator(m_Dir)) {
        SCOPED_TRACE(e.path().string());
        if (e.path().extension() == ".dez") {
            ++snapshots;
            // A fresh object reads the file, so the check rests on what reached the disk and not
            // on the document in memory.
            cDEZ reopened;
            EXPECT_TRUE(reopened.LoadFile(e.path().string()));
            EXPECT_TRUE(reopened.m_bLoaded);
        } else if (e.path().extension() == ".csv") {
            ++csvFiles;
            std::ifstream in(e.path());
            int lines = 0;
            // getline also yields a last line without a newline, so the count does not depend on
            // how the file ends.
            for (std::string line; std::getline(in, line);) ++lines;
            EXPECT_EQ(lines, 120);
        }
    }
    EXPECT_EQ(snapshots, 2);
    EXPECT_EQ(csvFiles, 2);
}

// The chosen folder is gone when the snapshot comes: the status line names the file that was not written
// (the document's comma-separated writer reports its failure to the run).
TEST_F(SequencePageTest, AFileThatCannotBeWrittenIsNamedOnTheStatusLine) {
    ASSERT_NO_FATAL_FAILURE(UseSimulator({"--baud", "0"}));
    m_Page.m_FolderChooser = [&](CString& folder) {
        // This subfolder is never created. Start accepts it, as a folder has been chosen, and the
        // failure appears only when the file is written.
        folder = CString::FromUtf8((m_Dir / "gone").string());
        return TRUE;
    };
    ASSERT_TRUE(ClickDlgItem(m_Page, cSequencePage::kBrowseId));
    m_Page.CheckDlgButton(cSequencePage::kLimitCheckId, BST_CHECKED);
    SetItem(cSequencePage::kLimitId, L"1");
    m_Page.CheckDlgButton(cSequencePage::kSaveExcelId, BST_CHECKED);
    ASSERT_TRUE(ClickDlgItem(m_Page, cSequencePage::kStartStopId));
    EXPECT_TRUE(PumpUntil([&] { return m_Page.GetRecorder().IsIdle(); }, 30000));
    PumpMessages();
    // The snapshot counts although its file failed, so the limit of 1 is reached and the run ends
    // by itself.
    EXPECT_EQ(Item(cSequencePage::kCountId), L"1");
    const std::wstring status = Item(cSequencePage::kStatusId);
    // Only the start and end are compared, since the file's name in between is made during the
    // run.
    EXPECT_TRUE(status.starts_with(L"Cannot save the file \"") && status.ends_with(L".csv\".")) << status;
}

TEST_F(SequencePageTest, DestroyingThePageDuringARunReleasesItsPort) {
    ASSERT_NO_FATAL_FAILURE(UseSimulator({"--fault", "silent"}));
    ASSERT_TRUE(ClickDlgItem(m_Page, cSequencePage::kStartStopId));
    PumpMessages();
    ASSERT_EQ(Item(cSequencePage::kPortStatusId), L"< Port Open >");
    cCommsPort other;
    // The port can be opened by one holder at a time, so this refusal shows that the page has it,
    // and the same call succeeding after the destruction shows that it was given up.
    EXPECT_FALSE(other.Open(CString::FromUtf8(m_Sim->path))); // held by the page
    m_Sheet.DestroyWindow();
    PumpMessages();
    EXPECT_TRUE(m_Page.GetRecorder().IsIdle());
    EXPECT_TRUE(other.Open(CString::FromUtf8(m_Sim->path)));
}

} // namespace
