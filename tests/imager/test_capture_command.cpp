// Capture From Imager on the document, through the real port and the capture dialog against the imager
// simulator: the port question, a port that cannot be opened, a capture that becomes "New Capture.DEZ",
// the save question before a second one, and a rejected reply that leaves the document as it was.
#include "../shell/message_recorder.h"
#include "../temp_folder.h"
#include "CaptureDlg.h"
#include "ZidoredDoc.h"
#include "app/recentfiles.h"
#include "resource.h"
#include "sim_process.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vaztest;
namespace fs = std::filesystem;

namespace {

const fs::path kSamples = fs::path(VAZ_SOURCE_DIR) / "samples";

// A document in a folder of its own (the current folder too), the simulator's terminal as a listed port,
// and every message recorded and answered from a queue (IDOK when empty).
class CaptureCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_OldCwd = fs::current_path();
        fs::current_path(m_Dir);
    }
    void TearDown() override {
        ClearScript();
        fs::current_path(m_OldCwd);
    }
    // The simulator's terminal is listed as a port; its port name is its path.
    void UseSimulator(const cSimProcess& sim) {
        ASSERT_FALSE(sim.path.empty());
        m_Env.Set("VAZ_VIRTUAL_PORTS", (sim.path + "|Imager simulator").c_str());
        m_Doc.m_PortInfo.PortName = CString::FromUtf8(sim.path);
        m_Doc.m_PortInfo.FriendlyName = L"Imager simulator";
    }
    void OpenSample() {
        ASSERT_TRUE(m_Doc.OnOpenDocument(CString::FromUtf8((kSamples / "hotspot.dez").string())));
    }
    int Raw() const { return const_cast<CZidoredDoc&>(m_Doc).GetSnapshot()->m_pRaw[10 * 160 + 10]; }

    S_TempFolder m_Folder;
    const fs::path m_Dir = m_Folder.path;
    fs::path m_OldCwd;
    cScopedEnvironment m_Env;
    cMessageRecorder m_Recorder;
    CZidoredDoc m_Doc;
};

TEST_F(CaptureCommandTest, WithoutAPortTheFirstCaptureAsksForOneAndExplainsWhenNoneIsChosen) {
    int asked = 0;
    m_Doc.m_CommsDialogRunner = [&](S_PortInfo&) { ++asked; }; // cancelled
    m_Doc.OnCaptureFromImager();
    EXPECT_EQ(asked, 1);
    ASSERT_EQ(m_Recorder.messages.size(), 1u);
    EXPECT_EQ(m_Recorder.messages[0].id, static_cast<UINT>(IDS_SELECT_PORT_TO_CAPTURE));
    EXPECT_EQ(m_Recorder.messages[0].type, static_cast<UINT>(MB_ICONEXCLAMATION | MB_OK));
}

TEST_F(CaptureCommandTest, APortThatCannotBeOpenedIsNamed) {
    bool dialogRan = false;
    m_Doc.m_CaptureDialogRunner = [&](iCommsPort&, cDEZ&) { return dialogRan = true, IDCANCEL; };
    m_Doc.m_PortInfo.PortName = L"ttyUSB9"; // not a listed port
    m_Doc.OnCaptureFromImager();
    EXPECT_FALSE(dialogRan);
    ASSERT_EQ(m_Recorder.messages.size(), 1u);
    EXPECT_EQ(m_Recorder.messages[0].text, L"Failed to open ttyUSB9");
    EXPECT_EQ(m_Recorder.messages[0].type, static_cast<UINT>(MB_ICONHAND | MB_OK));
}

TEST_F(CaptureCommandTest, ACaptureBecomesANewModifiedCaptureAndASecondOneAsksFirst) {
    cSimProcess sim({"--baud", "0"});
    UseSimulator(sim);
    OpenSample();
    const CString samplePath = m_Doc.GetPathName();
    AfxLoadRecentFileList(4);
    AfxAddToRecentFileList(samplePath);
    m_Doc.OnCaptureFromImager();
    ASSERT_NE(AfxGetRecentFileList(), nullptr);
    EXPECT_EQ(AfxGetRecentFileList()->GetCount(), 1); // the capture is not a recent file
    EXPECT_EQ((*AfxGetRecentFileList())[0], samplePath);
    AfxFreeRecentFileList();
    EXPECT_TRUE(m_Recorder.messages.empty()); // an unmodified document is not asked about
    EXPECT_FALSE(m_Doc.m_Port.IsOpen());
    EXPECT_TRUE(m_Doc.GetSnapshot()->m_bLoaded);
    EXPECT_EQ(m_Doc.m_NewCapture, 1);
    EXPECT_EQ(m_Doc.m_Loading, 0);
    EXPECT_TRUE(m_Doc.IsModified());
    EXPECT_EQ(m_Doc.GetPathName().str(), (m_Dir / "New Capture.DEZ").wstring());
    EXPECT_EQ(m_Doc.GetWindowTitle().str().rfind(L"New Capture.DEZ* - ", 0), 0u)
        << m_Doc.GetWindowTitle().str();
    EXPECT_NE(m_Doc.GetPathName(), samplePath);

    // A second capture asks about the first; Cancel stops before the port is touched.
    m_Recorder.answers = {IDCANCEL};
    m_Doc.m_CaptureDialogRunner = [](iCommsPort&, cDEZ&) -> INT_PTR {
        ADD_FAILURE() << "the capture went on";
        return IDCANCEL;
    };
    m_Doc.OnCaptureFromImager();
    ASSERT_EQ(m_Recorder.messages.size(), 1u);
    EXPECT_EQ(m_Recorder.messages[0].text, L"Save changes to New Capture.DEZ?");
    EXPECT_EQ(m_Recorder.messages[0].type, static_cast<UINT>(MB_ICONQUESTION | MB_YESNOCANCEL));
    EXPECT_FALSE(fs::exists(m_Dir / "New Capture.DEZ")); // nothing was written unasked
}

TEST_F(CaptureCommandTest, ARejectedReplyThenCancelLeavesTheDocumentAsItWas) {
    cSimProcess sim({"--baud", "0", "--fault", "checksum"});
    UseSimulator(sim);
    OpenSample();
    const int before = Raw();
    const CString path = m_Doc.GetPathName();
    ScriptFor<cCaptureDlg>({[](cCaptureDlg& dlg) {
        PumpUntil(
            [&] { return TextOf(*dlg.GetDlgItem(cCaptureDlg::kStatusId)) == L"Error in data from imager"; });
        EXPECT_EQ(TextOf(*dlg.GetDlgItem(cCaptureDlg::kStatusId)), L"Error in data from imager");
        EXPECT_TRUE(ClickDlgItem(dlg, IDCANCEL));
    }});
    m_Doc.OnCaptureFromImager();
    EXPECT_TRUE(m_Recorder.messages.empty());
    EXPECT_FALSE(m_Doc.m_Port.IsOpen());
    EXPECT_EQ(Raw(), before);
    EXPECT_EQ(m_Doc.GetPathName(), path);
    EXPECT_EQ(m_Doc.m_NewCapture, 0);
    EXPECT_FALSE(m_Doc.IsModified());
}

} // namespace
