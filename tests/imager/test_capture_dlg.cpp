// The capture dialog run modally against the imager simulator through the real serial port: the request,
// progress and percentage, loading on the quiet poll, what each fault mode shows, and every way out.
#include "CaptureDlg.h"
#include "dez.h"
#include "reply_fixture.h"
#include "sim_process.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <Qt>

#include <climits>
#include <filesystem>
#include <fstream>

using namespace vaztest;
using namespace replytest;
namespace fs = std::filesystem;

namespace {

// The id must name an existing control: the result of GetDlgItem is dereferenced without a check.
std::wstring ItemText(CDialog& dlg, int id) {
    return TextOf(*dlg.GetDlgItem(id));
}

CProgressCtrl& Progress(CDialog& dlg) {
    return *dynamic_cast<CProgressCtrl*>(dlg.GetDlgItem(cCaptureDlg::kProgressId));
}

int RawAt(const cDEZ& record) {
    // INT_MIN stands for a record without raw data, so a comparison with a real pixel fails
    // instead of reading through null.
    return record.m_pRaw ? record.m_pRaw[10 * kDezWidth + 10] : INT_MIN;
}

// A record that already holds a snapshot (raw values 3000 above the simulator's).
void LoadPrevious(cDEZ& record) {
    cReplyReceiver rx(kCaptureDialogRules);
    S_Snapshot s;
    s.rawBase = 5000;
    const Bytes reply = Frame(MakeSnapshot(s));
    // A poll that brings data only collects, so it needs no record. The empty poll after it judges
    // the reply and loads it.
    rx.Poll(reply.data(), static_cast<int>(reply.size()), nullptr);
    ASSERT_EQ(rx.Poll(nullptr, 0, &record), eReplyEvent::Loaded);
}

// The capture dialog counting its polls of the port, so that a test can wait for polls rather than time.
class cCountingCaptureDlg : public cCaptureDlg {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The dialog handles the message first and is counted afterwards. Once m_Polls has risen,
        // the count, status line and percentage of that poll can be read.
        const LRESULT result = cCaptureDlg::WindowProc(message, wParam, lParam);
        if (message == WM_TIMER && wParam == ID_TIMER_CAPTURE_READ) ++m_Polls;
        return result;
    }
    int m_Polls = 0;
};

int Polls(cCaptureDlg& dlg) {
    // The cast is unchecked, so the dialog must have been created as a cCountingCaptureDlg, as Run
    // and the closed port test do. Passing a plain cCaptureDlg would be undefined behaviour.
    return static_cast<cCountingCaptureDlg&>(dlg).m_Polls;
}

// Waits until the dialog has polled n more times.
void PumpPolls(cCaptureDlg& dlg, int n) {
    // The target is relative to the polls made so far: with 7 counted and n = 2, the wait ends at
    // 9.
    const int until = Polls(dlg) + n;
    EXPECT_TRUE(PumpUntil([&] { return Polls(dlg) >= until; }));
}

class CaptureDlgTest : public ::testing::Test {
protected:
    void TearDown() override {
        ClearScript();
        // Only WriteFile creates the folder; remove_all on a path that does not exist is not an
        // error.
        fs::remove_all(m_Dir);
    }

    // Runs the dialog on a port opened on the simulator; the steps run while it is up.
    INT_PTR Run(const std::vector<std::string>& simArgs, std::vector<std::function<void(cCaptureDlg&)>> steps,
                bool withRecord = true) {
        // Destruction runs in reverse order: the dialog goes first, then the port it points to,
        // then the simulator on the other end. The checks here are EXPECT because ASSERT cannot be
        // used in a function that returns a value.
        cSimProcess sim(simArgs);
        EXPECT_FALSE(sim.path.empty());
        cCommsPort port;
        EXPECT_TRUE(port.Open(CString::FromUtf8(sim.path)));
        // The steps must be queued before DoModal, which does not return until the dialog ends.
        ScriptFor(std::move(steps));
        cCountingCaptureDlg dlg;
        EXPECT_TRUE(dlg.SetPort(&port));
        dlg.m_Snapshot = withRecord ? &m_Record : nullptr;
        const INT_PTR result = dlg.DoModal();
        // Taken here because the receiver goes with the local dialog when Run returns.
        m_FinalCount = dlg.GetReceiver().GetCount();
        return result;
    }

    std::string WriteFile(const std::string& name, const Bytes& bytes) {
        fs::create_directories(m_Dir);
        const fs::path p = m_Dir / name;
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before a simulator is started on it.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return p.string();
    }

    cDEZ m_Record;
    // No real count is negative, so -1 means that Run has not finished yet.
    int m_FinalCount = -1;
    // The process id keeps test processes running at the same time out of each other's folder.
    fs::path m_Dir = fs::temp_directory_path() / ("vaz_capture_dlg_" + std::to_string(::getpid()));
};

// Header, camera block and pixel block make E = 39680; the 4 framing bytes bring the reply to
// 39684.
constexpr int kReplyBytes = 1024 + 256 + 38400 + 4;

TEST_F(CaptureDlgTest, LoadsTheReplyWithProgressAndIgnoresReturn) {
    LoadPrevious(m_Record);
    const int previous = RawAt(m_Record);
    int seenPos = -1;
    std::wstring seenPercent;
    const INT_PTR result = Run({}, // paced at 115200 baud, about 3.4 s
                               {[&](cCaptureDlg& dlg) {
                                    EXPECT_EQ(TextOf(dlg), L"Capture From Imager");
                                    EXPECT_EQ(ItemText(dlg, cCaptureDlg::kStatusId), L"Reading...");
                                    // This is the text before any data. A percentage worked out by
                                    // the receiver has a decimal, so a count of 0 would read
                                    // "0.0%".
                                    EXPECT_EQ(ItemText(dlg, cCaptureDlg::kPercentId), L"0%");
                                    EXPECT_EQ(ItemText(dlg, IDCANCEL), L"Cancel");
                                    int low = -1, high = -1;
                                    Progress(dlg).GetRange(low, high);
                                    EXPECT_EQ(low, 0);
                                    // The range is a round 40000, not the reply's 39684 bytes, so
                                    // a complete normal reply stops at 99.2%.
                                    EXPECT_EQ(high, 40000);
                                    KeyStroke(dlg, Qt::Key_Return);
                                    // Return goes to the Cancel button as well, where it could
                                    // count as a press; the next step shows that the dialog
                                    // survived both.
                                    KeyStroke(*dlg.GetDlgItem(IDCANCEL), Qt::Key_Return);
                                },
                                [&](cCaptureDlg& dlg) {
                                    EXPECT_EQ(CDialog::GetModalDialog(), &dlg); // Return ended nothing
                                    PumpUntil([&] { return dlg.GetReceiver().GetCount() >= 20000; });
                                    // Position, text and count are read without pumping messages
                                    // in between, so they belong to the same poll.
                                    seenPos = Progress(dlg).GetPos();
                                    seenPercent = ItemText(dlg, cCaptureDlg::kPercentId);
                                    EXPECT_EQ(seenPos, dlg.GetReceiver().GetCount());
                                }});
    // No step closes the dialog, so IDOK means that it ended by itself once the reply was loaded.
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(m_FinalCount, kReplyBytes);
    EXPECT_TRUE(m_Record.m_bLoaded);
    // m_bLoaded was already true from the previous snapshot; only the changed pixel shows that the
    // reply replaced it.
    EXPECT_EQ(RawAt(m_Record), previous - 3000);
    EXPECT_GE(seenPos, 20000);
    // "%2.1f%%" of the count that was shown.
    char want[32];
    // A position of 20000 gives 100 / 2, shown as "50.0%".
    std::snprintf(want, sizeof want, "%2.1f%%", 100.0 / (40000.0 / seenPos));
    EXPECT_EQ(seenPercent, CString::FromUtf8(want).str());
}

// Each fault mode: what the dialog shows once the line is quiet, and that leaving keeps the record.
TEST_F(CaptureDlgTest, FaultModesShowTheirMessageAndLeaveTheRecordAsItWas) {
    S_Snapshot old;
    old.format = 0;
    old.version = 1;
    S_Snapshot empty;
    empty.pixelLength = 0;
    empty.cameraLength = 0;
    // The files hold bare snapshots without the framing. The expected counts include its 4 bytes,
    // as in 1024 + 4 = 1028 for the empty one.
    const std::string oldFile = WriteFile("old.dez", MakeSnapshot(old));
    const std::string emptyFile = WriteFile("empty.dez", MakeSnapshot(empty));

    enum class Leave { CancelButton, Escape, CloseBox };
    struct Case {
        std::vector<std::string> args;
        int count;           // bytes the dialog ends up with
        std::wstring status; // the status line then
        std::wstring percent;
        Leave leave;
    };
    // Percentages are count / 400: 19842 bytes give 49.6% and 1028 give 2.6%. The "garbage" case
    // ends at 39700 bytes, while E = 39936 needs 39940, so it is never judged. Replies that fail
    // the framing or checksum show "Error in data from imager"; well-framed ones whose snapshot is
    // refused show "Error building DEZ snapshot".
    const Case cases[] = {
        {{"--fault", "checksum"}, kReplyBytes, L"Error in data from imager", L"99.2%", Leave::CancelButton},
        {{"--fault", "extra"}, kReplyBytes + 1, L"Error in data from imager", L"99.2%", Leave::Escape},
        {{"--fault", "truncate=20000"}, 20000, L"Reading...", L"50.0%", Leave::CloseBox},
        // The shifted header gives E = 39936: the dialog waits for bytes that never come.
        {{"--fault", "garbage"}, kReplyBytes + 16, L"Reading...", L"99.2%", Leave::CancelButton},
        {{"--fault", "silent"}, 0, L"Reading...", L"0%", Leave::Escape},
        {{"--fault", "hangup"}, kReplyBytes / 2, L"Reading...", L"49.6%", Leave::CloseBox},
        {{"--file", oldFile},
         1024 + 256 + 38400 + 4,
         L"Error building DEZ snapshot",
         L"99.2%",
         Leave::Escape},
        {{"--file", emptyFile}, 1028, L"Error building DEZ snapshot", L"2.6%", Leave::CancelButton},
    };
    // Loaded once for all cases, so damage done by one case would also show in those after it.
    LoadPrevious(m_Record);
    const int previous = RawAt(m_Record);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--baud", "0"});
        const INT_PTR result = Run(args, {[&](cCaptureDlg& dlg) {
                                       // Settled: all bytes in and two quiet polls since.
                                       PumpUntil([&] { return dlg.GetReceiver().GetCount() == c.count; });
                                       // A poll that brings data never judges, so the final status
                                       // can appear only on a later, quiet one.
                                       PumpPolls(dlg, 2);
                                       // Checked again after the extra polls: no late bytes came
                                       // in, and a rejected reply is still held.
                                       EXPECT_EQ(dlg.GetReceiver().GetCount(), c.count);
                                       EXPECT_EQ(ItemText(dlg, cCaptureDlg::kStatusId), c.status);
                                       EXPECT_EQ(ItemText(dlg, cCaptureDlg::kPercentId), c.percent);
                                       switch (c.leave) {
                                       case Leave::CancelButton:
                                           EXPECT_TRUE(ClickDlgItem(dlg, IDCANCEL));
                                           break;
                                       case Leave::Escape:
                                           KeyStroke(dlg, Qt::Key_Escape);
                                           break;
                                       case Leave::CloseBox:
                                           dlg.SendMessage(WM_CLOSE, 0, 0);
                                           break;
                                       }
                                   }});
        // The button, Escape and the close box must all end with the same result.
        EXPECT_EQ(result, IDCANCEL);
        EXPECT_TRUE(m_Record.m_bLoaded);
        EXPECT_EQ(RawAt(m_Record), previous);
    }
}

TEST_F(CaptureDlgTest, WithoutARecordAValidReplyShowsNoDataSet) {
    const INT_PTR result =
        Run({"--baud", "0"}, {[&](cCaptureDlg& dlg) {
                PumpUntil([&] { return ItemText(dlg, cCaptureDlg::kStatusId) == L"No DEZ data set"; });
                // Repeats the awaited condition so that a wait that ran out fails here and prints
                // the actual text.
                EXPECT_EQ(ItemText(dlg, cCaptureDlg::kStatusId), L"No DEZ data set");
                EXPECT_TRUE(ClickDlgItem(dlg, IDCANCEL));
            }},
            false);
    EXPECT_EQ(result, IDCANCEL);
}

TEST_F(CaptureDlgTest, AClosedPortOrNoPortOnlyWaitsUntilCancel) {
    cCaptureDlg none;
    EXPECT_FALSE(none.SetPort(nullptr));

    cCommsPort closed;
    // The dialog type is spelled out because it cannot be deduced from a braced list of lambdas;
    // in Run the vector's type supplies it.
    ScriptFor<cCaptureDlg>({[&](cCaptureDlg& dlg) {
        // Two more polls show that the read timer keeps running although the port is closed.
        PumpPolls(dlg, 2);
        EXPECT_EQ(ItemText(dlg, cCaptureDlg::kStatusId), L"Reading...");
        EXPECT_EQ(ItemText(dlg, cCaptureDlg::kPercentId), L"0%");
        KeyStroke(dlg, Qt::Key_Escape);
    }});
    cCountingCaptureDlg dlg;
    ASSERT_TRUE(dlg.SetPort(&closed));
    dlg.m_Snapshot = &m_Record;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_FALSE(m_Record.m_bLoaded);
}

} // namespace
