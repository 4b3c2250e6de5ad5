// The timed recording on a fake port, a fake clock and a fake document: Start's refusals and corrections,
// start and stop times, period, image limit, port failures, rejected replies, and the files of each
// snapshot (names at a fixed time, no overwriting, failures named on the status line, files that open again).
#include "SequenceRecorder.h"
#include "dez.h"
#include "reply_fixture.h"
#include "resource.h"

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <unistd.h>

using namespace replytest;
namespace fs = std::filesystem;

namespace {

class cFakePort : public iCommsPort {
public:
    bool Open(CString path) override {
        ++opens;
        lastPath = path.str();
        if (!openSucceeds || open) return false;
        open = true;
        return true;
    }
    bool IsOpen() const override { return open; }
    int Read(void* buffer, int max) override {
        if (!open || incoming.empty()) return 0;
        const int n = std::min<int>(max, static_cast<int>(incoming.size()));
        std::copy_n(incoming.begin(), n, static_cast<std::uint8_t*>(buffer));
        incoming.erase(incoming.begin(), incoming.begin() + n);
        return n;
    }
    int Write(const void* bytes, int n) override {
        if (!open) AfxThrowUserException();
        const auto* p = static_cast<const std::uint8_t*>(bytes);
        if (n == 5 && std::equal(p, p + 5, kSnapshotRequest)) ++requests;
        return n;
    }
    void Purge() override {
        if (!open) AfxThrowUserException();
        incoming.clear();
    }
    void Close() override {
        if (!open) AfxThrowUserException();
        open = false;
    }

    bool openSucceeds = true;
    bool open = false;
    int opens = 0;
    int requests = 0;
    std::wstring lastPath;
    std::deque<std::uint8_t> incoming;
};

class cFakeHost : public cCaptureHost {
public:
    cDEZ* GetCaptureRecord() override { return &record; }
    void AdoptCapture() override {
        ++adopted;
        if (onAdopt) onAdopt();
    }
    void WriteCaptureCsv(const std::string& path) override {
        std::ofstream out(path);
        if (!out) throw std::runtime_error("cannot write");
        for (int y = 0; y < kDezHeight; ++y) {
            for (int x = 0; x < kDezWidth; ++x) out << record.GetTemperatureAt(x, y, 1.0) << ", ";
            out << '\n';
        }
    }
    bool TakeTypedValue() override { return true; }
    bool SaveModified() override { return true; }
    cDEZ record;
    int adopted = 0;
    std::function<void()> onAdopt;
};

class SequenceRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
        m_Recorder.SetHost(&m_Host);
    }
    void TearDown() override { fs::remove_all(m_Dir); }

    // The imager answers the last request with these bytes; the poll runs until the line is quiet.
    void Answer(const Bytes& reply) {
        m_Port.incoming.insert(m_Port.incoming.end(), reply.begin(), reply.end());
        while (!m_Port.incoming.empty()) m_Recorder.OnPoll();
        m_Recorder.OnPoll();
    }
    // Starts a run that saves both files of each snapshot into m_Dir.
    void StartSavingBoth() {
        fs::create_directories(m_Dir);
        m_Settings.saveImages = true;
        m_Settings.saveExcel = true;
        m_Settings.folder = m_Dir.string();
        ASSERT_EQ(m_Recorder.Start(L"ttyUSB0", m_Settings), eStartRefusal::None);
    }
    void Tick(std::time_t at) {
        m_Now = at;
        m_Recorder.OnCaptureTick();
    }

    static constexpr std::time_t kT0 = 1236262029; // 2009-03-05 14:07:09 UTC
    std::time_t m_Now = kT0;
    cFakePort m_Port;
    cFakeHost m_Host;
    cSequenceRecorder m_Recorder{m_Port, [this] { return m_Now; }};
    S_SequenceSettings m_Settings;
    fs::path m_Dir = fs::temp_directory_path() / ("vaz_sequence_" + std::to_string(::getpid()));
};

TEST_F(SequenceRecorderTest, StartRefusesInOrderAndKeepsItsCorrections) {
    m_Settings.delay = {0, 3};
    m_Settings.limitOn = true;
    m_Settings.limit = 0;
    m_Settings.saveImages = true;
    m_Settings.stopTimeOn = true;
    m_Settings.stopTime = kT0;
    EXPECT_EQ(m_Recorder.Start(L"", m_Settings), eStartRefusal::NoPort);
    EXPECT_EQ(m_Settings.delay.seconds, 3); // nothing corrected before the port check

    EXPECT_EQ(m_Recorder.Start(L"ttyUSB0", m_Settings), eStartRefusal::NoFolder);
    EXPECT_EQ(m_Settings.delay.seconds, 6);
    EXPECT_EQ(m_Settings.limit, 1);
    m_Settings.saveImages = false;
    EXPECT_EQ(m_Recorder.Start(L"ttyUSB0", m_Settings), eStartRefusal::StopTimeReached);
    EXPECT_TRUE(m_Recorder.IsIdle());
    EXPECT_EQ(m_Port.opens, 0);

    m_Settings.stopTime = kT0 + 1;
    EXPECT_EQ(m_Recorder.Start(L"ttyUSB0", m_Settings), eStartRefusal::None);
    EXPECT_FALSE(m_Recorder.IsIdle());
    EXPECT_EQ(m_Recorder.GetDelayMs(), 6000u);
    EXPECT_EQ(m_Port.lastPath, L"\\\\.\\ttyUSB0");
    EXPECT_EQ(m_Port.requests, 1);
    EXPECT_EQ(m_Recorder.GetPortStatus(), cSequenceRecorder::kPortOpen);
    EXPECT_EQ(m_Recorder.GetStatusId(), 18u); // "Requesting snapshot."
    Tick(kT0 + 6);                            // stop time reached at a tick
    EXPECT_TRUE(m_Recorder.IsIdle());
    EXPECT_FALSE(m_Port.open);
    EXPECT_EQ(m_Recorder.GetPortStatus(), cSequenceRecorder::kPortNone);
}

// Check answers as Start would and corrects as it does, but starts nothing: the page asks its question
// between the two.
TEST_F(SequenceRecorderTest, CheckStartsNothing) {
    m_Settings.delay = {0, 3};
    m_Settings.saveExcel = true;
    EXPECT_EQ(m_Recorder.Check(L"", m_Settings), eStartRefusal::NoPort);
    EXPECT_EQ(m_Recorder.Check(L"ttyUSB0", m_Settings), eStartRefusal::NoFolder);
    m_Settings.saveExcel = false;
    EXPECT_EQ(m_Recorder.Check(L"ttyUSB0", m_Settings), eStartRefusal::None);
    EXPECT_EQ(m_Settings.delay.seconds, 6);
    EXPECT_TRUE(m_Recorder.IsIdle());
    EXPECT_EQ(m_Port.opens, 0);
    EXPECT_EQ(m_Recorder.GetPortStatus(), cSequenceRecorder::kPortNone);
}

TEST_F(SequenceRecorderTest, StartTimePeriodAndTicks) {
    m_Settings.delay = {0, 20};
    m_Settings.startTimeOn = true;
    m_Settings.startTime = kT0 + 30;
    m_Settings.periodOn = true;
    m_Settings.periodMinutes = 1;
    ASSERT_EQ(m_Recorder.Start(L"ttyUSB0", m_Settings), eStartRefusal::None);
    EXPECT_EQ(m_Port.requests, 0); // the start time lies ahead
    Tick(kT0 + 20);
    EXPECT_EQ(m_Port.requests, 0);
    Tick(kT0 + 40); // the first tick at or after the start time: the run's start
    Tick(kT0 + 60);
    Tick(kT0 + 80);
    EXPECT_EQ(m_Port.requests, 3);
    Tick(kT0 + 100); // 60 s since the first request
    EXPECT_TRUE(m_Recorder.IsIdle());
    EXPECT_EQ(m_Port.requests, 3);

    // Period 0 never ends a run.
    m_Settings.startTimeOn = false;
    m_Settings.periodMinutes = 0;
    ASSERT_EQ(m_Recorder.Start(L"ttyUSB0", m_Settings), eStartRefusal::None);
    for (int k = 1; k <= 10; ++k) Tick(kT0 + 100 + 20 * k);
    EXPECT_FALSE(m_Recorder.IsIdle());
    EXPECT_EQ(m_Port.requests, 3 + 11);
}

TEST_F(SequenceRecorderTest, ImageLimitStopsAfterTheLastValidReply) {
    m_Settings.limitOn = true;
    m_Settings.limit = 3;
    ASSERT_EQ(m_Recorder.Start(L"ttyUSB0", m_Settings), eStartRefusal::None);
    const Bytes reply = Frame(MakeSnapshot());
    for (int k = 1; k <= 3; ++k) {
        Answer(reply);
        EXPECT_EQ(m_Recorder.GetImageCount(), static_cast<std::uint32_t>(k));
        EXPECT_EQ(m_Recorder.GetPercentText(), "0%");
        if (k < 3) Tick(kT0 + 10 * k);
    }
    EXPECT_EQ(m_Host.adopted, 3);
    EXPECT_TRUE(m_Recorder.IsIdle());
    EXPECT_FALSE(m_Port.open);
    Tick(kT0 + 100); // nothing after Stop
    EXPECT_EQ(m_Port.requests, 3);

    // A limit of 0 is taken as 1: the run ends after one image instead of stalling.
    m_Settings.limit = 0;
    ASSERT_EQ(m_Recorder.Start(L"ttyUSB0", m_Settings), eStartRefusal::None);
    EXPECT_EQ(m_Settings.limit, 1);
    Answer(reply);
    EXPECT_TRUE(m_Recorder.IsIdle());
    EXPECT_EQ(m_Recorder.GetImageCount(), 1u);
}

TEST_F(SequenceRecorderTest, PortFailuresAndRejectedRepliesKeepTheRunGoing) {
    m_Port.openSucceeds = false;
    ASSERT_EQ(m_Recorder.Start(L"ttyUSB0", m_Settings), eStartRefusal::None);
    EXPECT_EQ(m_Recorder.GetPortStatus(), cSequenceRecorder::kPortError);
    EXPECT_EQ(m_Port.requests, 0);
    EXPECT_FALSE(m_Recorder.IsIdle());
    m_Port.openSucceeds = true;
    Tick(kT0 + 10);
    EXPECT_EQ(m_Port.requests, 1);

    cDEZ& record = m_Host.record;
    Bytes bad = Frame(MakeSnapshot());
    bad[100] ^= 1; // checksum no longer matches
    Answer(bad);
    EXPECT_EQ(m_Recorder.GetStatusId(), 1080u);
    EXPECT_EQ(m_Recorder.GetReceiver().GetCount(), 0);
    EXPECT_FALSE(record.m_bLoaded);

    S_Snapshot big;
    big.spareLength = 2000; // more than 40000 bytes: this page drops it as it comes
    Tick(kT0 + 20);
    Answer(Frame(MakeSnapshot(big)));
    EXPECT_EQ(m_Recorder.GetStatusId(), 1077u);
    EXPECT_LT(m_Recorder.GetReceiver().GetCount(), 40000);
    EXPECT_EQ(m_Host.adopted, 0);

    S_Snapshot old;
    old.format = 0;
    old.version = 1;
    Tick(kT0 + 30);
    Answer(Frame(MakeSnapshot(old)));
    EXPECT_EQ(m_Recorder.GetStatusId(), 1078u);
    EXPECT_EQ(m_Host.adopted, 0);
    EXPECT_EQ(m_Port.requests, 3);
}

TEST_F(SequenceRecorderTest, FilesAreNamedByTheTimeNeverOverwrittenAndOpenAgain) {
    ASSERT_NO_FATAL_FAILURE(StartSavingBoth());
    Answer(Frame(MakeSnapshot()));
    EXPECT_EQ(m_Recorder.GetLastName(), "050309_140709");
    Tick(kT0); // the same second again
    S_Snapshot noCamera;
    noCamera.cameraLength = 0;
    Answer(Frame(MakeSnapshot(noCamera)));
    EXPECT_EQ(m_Recorder.GetLastName(), "050309_140709_2");
    for (const char* name : {"050309_140709", "050309_140709_2"}) {
        SCOPED_TRACE(name);
        cDEZ reopened;
        ASSERT_TRUE(reopened.LoadFile((m_Dir / (std::string(name) + ".dez")).string()));
        EXPECT_TRUE(reopened.m_bLoaded);
        std::ifstream csv(m_Dir / (std::string(name) + ".csv"));
        int lines = 0;
        for (std::string line; std::getline(csv, line);) ++lines;
        EXPECT_EQ(lines, 120);
    }

    // A folder that cannot be written (a file stands at its path, which stops root too): nothing is raised,
    // the run goes on.
    const fs::path notAFolder = m_Dir / "not_a_folder";
    std::ofstream(notAFolder) << "x";
    m_Recorder.Stop();
    m_Settings.folder = notAFolder.string();
    ASSERT_EQ(m_Recorder.Start(L"ttyUSB0", m_Settings), eStartRefusal::None);
    Answer(Frame(MakeSnapshot()));
    EXPECT_EQ(m_Recorder.GetImageCount(), 1u);
    EXPECT_EQ(m_Host.adopted, 3);
    EXPECT_FALSE(m_Recorder.IsIdle());
    EXPECT_FALSE(fs::is_directory(notAFolder));
}

// The folder goes while a run records: the captures that cannot be written are named on the status line
// (where it would be empty or say "Requesting snapshot.") for the rest of the run, also after the folder
// is back, and the run goes on; the next Start begins clean.
TEST_F(SequenceRecorderTest, CapturesThatCannotBeSavedAreReportedForTheRestOfTheRun) {
    ASSERT_NO_FATAL_FAILURE(StartSavingBoth());
    Answer(Frame(MakeSnapshot()));
    EXPECT_EQ(m_Recorder.GetStatusId(), 0u);
    EXPECT_EQ(m_Recorder.GetUnsavedFile(), "");

    fs::remove_all(m_Dir);
    Tick(kT0 + 6);
    Answer(Frame(MakeSnapshot()));
    EXPECT_EQ(m_Recorder.GetStatusId(), cSequenceRecorder::kSaveFailedStatus);
    EXPECT_EQ(m_Recorder.GetUnsavedFile(), (m_Dir / "050309_140715.csv").string());
    EXPECT_EQ(m_Recorder.GetImageCount(), 2u);
    EXPECT_FALSE(m_Recorder.IsIdle());

    fs::create_directories(m_Dir);
    Tick(kT0 + 12);
    EXPECT_EQ(m_Recorder.GetStatusId(), cSequenceRecorder::kSaveFailedStatus);
    Answer(Frame(MakeSnapshot()));
    EXPECT_TRUE(fs::exists(m_Dir / "050309_140721.dez"));
    EXPECT_EQ(m_Recorder.GetStatusId(), cSequenceRecorder::kSaveFailedStatus);
    m_Recorder.Stop();
    EXPECT_EQ(m_Recorder.GetStatusId(), cSequenceRecorder::kSaveFailedStatus);

    ASSERT_EQ(m_Recorder.Start(L"ttyUSB0", m_Settings), eStartRefusal::None);
    EXPECT_EQ(m_Recorder.GetUnsavedFile(), "");
    EXPECT_EQ(m_Recorder.GetStatusId(), static_cast<unsigned>(IDS_SEQ_REQUESTING));
}

TEST_F(SequenceRecorderTest, HandlersDoNotRunInsideEachOther) {
    ASSERT_EQ(m_Recorder.Start(L"ttyUSB0", m_Settings), eStartRefusal::None);
    const Bytes reply = Frame(MakeSnapshot());
    // Something inside adoption lets the timers fire again (a nested message loop).
    m_Host.onAdopt = [&] {
        m_Port.incoming.assign(reply.begin(), reply.end());
        m_Recorder.OnCaptureTick();
        m_Recorder.OnPoll();
    };
    Answer(reply);
    EXPECT_EQ(m_Host.adopted, 1);
    EXPECT_EQ(m_Port.requests, 1);
    EXPECT_EQ(m_Recorder.GetImageCount(), 1u);
}

} // namespace
