// The readings panel's area rows in a real view, the main image zoomed in: after every road that puts a new
// snapshot into the document (revert, open, a capture adopted, each snapshot of a sequence recording) they
// hold the maximum, minimum and average of the box drawn, never the figures of the whole image's centre.
// The expected figures come from the smoothed pixels of the view window's middle third, counted here.
#include "../imager/reply_fixture.h"
#include "../temp_folder.h"
#include "CommsPort.h"
#include "SequenceRecorder.h"
#include "ZidoredDoc.h"
#include "ZidoredView.h"
#include "hosted_view.h"
#include "message_recorder.h"
#include "resource.h"
#include "sys/utf8.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>

namespace {

namespace fs = std::filesystem;

const fs::path kSamples = fs::path(VAZ_SOURCE_DIR) / "samples";

replytest::Bytes FileBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return replytest::Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An imager line that answers with whatever the test queued.
class cQueuedPort : public iCommsPort {
public:
    bool Open(CString) override { return !open && (open = true); }
    bool IsOpen() const override { return open; }
    int Read(void* buffer, int max) override {
        const int n = std::min<int>(max, static_cast<int>(incoming.size()));
        std::copy_n(incoming.begin(), n, static_cast<std::uint8_t*>(buffer));
        incoming.erase(incoming.begin(), incoming.begin() + n);
        return n;
    }
    int Write(const void*, int n) override { return n; }
    void Purge() override {}
    void Close() override { open = false; }
    void Queue(const replytest::Bytes& reply) { incoming.insert(incoming.end(), reply.begin(), reply.end()); }

    bool open = false;
    std::deque<std::uint8_t> incoming;
};

// Max, Min and Average as the panel writes them.
struct S_AreaTexts {
    std::wstring max, min, average;
    bool operator==(const S_AreaTexts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const S_AreaTexts& t) {
    return out << "{" << Utf8FromWide(t.max) << " / " << Utf8FromWide(t.min) << " / "
               << Utf8FromWide(t.average) << "}";
}

// A document with its view: the snapshot open, the cursor list shown, Area Select on, zoomed in three times.
class AreaReadingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : {"hotspot.dez", "gradient.dez"}) fs::copy_file(kSamples / name, m_Dir / name);
        ASSERT_TRUE(m_View.Create(m_Doc));
        m_View->OnInitialUpdate();
        ASSERT_TRUE(m_Doc.OnOpenDocument(Path("hotspot.dez")));
        m_View->OnCmdMsg(ID_VIEW_CURSOR_LIST, CN_COMMAND, nullptr, nullptr);
        m_Doc.OnAreaSelect();
        m_Doc.SetZoom(3);
        ASSERT_TRUE(m_View->ReadingsViewer().IsWindowVisible());
    }
    void TearDown() override { m_View.Destroy(); }

    CString Path(const char* name) const { return CString::FromUtf8((m_Dir / name).string()); }

    // Statistics of a block of the smoothed array, as the panel writes them.
    S_AreaTexts Figures(int col0, int cols, int row0, int rows) {
        const cDEZ& s = *m_Doc.GetSnapshot();
        const int* smoothed = s.GetSmoothed();
        int mx = smoothed[row0 * 160 + col0], mn = mx;
        long long sum = 0;
        for (int r = row0; r < row0 + rows; ++r) {
            for (int c = col0; c < col0 + cols; ++c) {
                const int v = smoothed[r * 160 + c];
                mx = std::max(mx, v);
                mn = std::min(mn, v);
                sum += v;
            }
        }
        const int mean = static_cast<int>(static_cast<double>(sum) / (static_cast<double>(cols) * rows));
        const auto text = [&](int raw) {
            char buffer[32];
            std::snprintf(buffer, sizeof buffer, "%.1f ", s.ToTemperature(raw));
            return CString::FromUtf8(buffer + s.m_strUnitLabel).str();
        };
        return S_AreaTexts{text(mx), text(mn), text(mean)};
    }
    // The box drawn: the middle third of the main image's view window (a side's first third rounded up).
    S_AreaTexts BoxFigures() {
        const RECT w = m_Doc.GetArrayDisplay()->GetViewWindow();
        const int width = w.right - w.left + 1, height = w.bottom - w.top + 1;
        return Figures(w.left + (width + 2) / 3, width / 3, w.top + (height + 2) / 3, height / 3);
    }
    S_AreaTexts CentreFigures() { return Figures(54, 53, 40, 40); }

    // Runs a road, which must ask for the panel to be drawn again.
    void Run(const std::function<void()>& road, const char* name) {
        cObjectViewer& viewer = m_View->ReadingsViewer();
        PumpMessagesAndPaint();
        viewer.ValidateRect(nullptr);
        road();
        CRect pending;
        EXPECT_TRUE(viewer.GetUpdateRect(&pending)) << name << ": the panel is not drawn again";
    }
    // The area rows of the panel as the viewer paints it once every event is handled.
    S_AreaTexts Shown() {
        PumpMessagesAndPaint();
        const auto& rows = m_Doc.GetHotSpotDisplay()->GetRows();
        for (std::size_t i = 0; i + 3 < rows.size(); ++i) {
            if (rows[i].text[0] != L"Area Select") continue;
            EXPECT_EQ(rows[i + 1].text[0], L"Max");
            EXPECT_EQ(rows[i + 2].text[0], L"Min");
            EXPECT_EQ(rows[i + 3].text[0], L"Average");
            return S_AreaTexts{rows[i + 1].text[1], rows[i + 2].text[1], rows[i + 3].text[1]};
        }
        ADD_FAILURE() << "no area rows drawn";
        return {};
    }
    void PumpMessagesAndPaint() {
        vaztest::PumpMessages();
        m_View->ReadingsViewer().UpdateWindow();
    }
    // The box's figures on the panel, and they are not the centre's (or the check would see no fault).
    void ExpectBoxFigures(const S_AreaTexts& shown, const char* road) {
        const S_AreaTexts box = BoxFigures();
        EXPECT_EQ(shown, box) << road;
        EXPECT_NE(box, CentreFigures()) << road << ": the box and the centre agree, nothing is shown";
    }

    S_TempFolder m_Folder;
    const fs::path m_Dir = m_Folder.path;
    vaztest::cMessageRecorder m_Recorder;
    CZidoredDoc m_Doc;
    cHostedView<CZidoredView> m_View;
};

TEST_F(AreaReadingsTest, ZoomedInTheRowsHoldTheBoxDrawn) {
    // At x3 the box drawn lies around the middle, away from the hot spot.
    EXPECT_EQ(CRect(m_Doc.GetArrayDisplay()->GetViewWindow()), CRect(53, 40, 105, 79));
    EXPECT_EQ(CRect(m_Doc.m_ViewWindow), CRect(m_Doc.GetArrayDisplay()->GetViewWindow()));
    ExpectBoxFigures(Shown(), "zoomed in");
    EXPECT_EQ(BoxFigures(), (S_AreaTexts{L"25.6 \u00B0C", L"20.0 \u00B0C", L"20.1 \u00B0C"}));
    EXPECT_EQ(CentreFigures(), (S_AreaTexts{L"81.0 \u00B0C", L"19.8 \u00B0C", L"31.8 \u00B0C"}));
}

TEST_F(AreaReadingsTest, EveryRoadThatBringsASnapshotShowsTheBoxDrawn) {
    cQueuedPort port;
    m_Doc.m_pTestPort = &port;
    m_Doc.m_PortInfo.PortName = L"ttyIMAGER";
    const replytest::Bytes hotspot = replytest::Frame(FileBytes(m_Dir / "hotspot.dez"));
    const replytest::Bytes gradient = replytest::Frame(FileBytes(m_Dir / "gradient.dez"));
    // The capture dialog's receiving, on the document's record.
    const auto captureDialog = [&](const replytest::Bytes& reply) {
        return [&port, &reply](iCommsPort&, cDEZ& record) -> INT_PTR {
            cReplyReceiver receiver(kCaptureDialogRules);
            port.Queue(reply);
            std::uint8_t buffer[kReplyReadSize];
            eReplyEvent event;
            do {
                const int n = port.Read(buffer, kReplyReadSize);
                event = receiver.Poll(buffer, n, &record);
            } while (event == eReplyEvent::Data);
            return event == eReplyEvent::Loaded ? IDOK : IDCANCEL;
        };
    };
    std::time_t now = 1236262029;
    cSequenceRecorder recorder(port, [&now] { return now; });
    recorder.SetHost(m_Doc.GetCaptureHost());
    S_SequenceSettings settings;
    const auto recorded = [&](const replytest::Bytes& reply) {
        const std::uint32_t before = recorder.GetImageCount();
        now += 60;
        recorder.OnCaptureTick();
        port.Queue(reply);
        while (!port.incoming.empty()) recorder.OnPoll();
        recorder.OnPoll();
        EXPECT_EQ(recorder.GetImageCount(), before + 1);
    };

    struct S_Road {
        const char* name;
        std::function<void()> run;
    };
    const S_Road roads[] = {
        {"revert after a palette change",
         [&] {
             m_Doc.SetPalette(m_Doc.GetSnapshot()->m_PaletteIds[2]);
             m_Recorder.answers = {IDYES};
             m_Doc.OnRevert();
             EXPECT_EQ(m_Recorder.Count(IDS_LOSE_CHANGES), 1);
             EXPECT_FALSE(m_Doc.IsModified());
         }},
        {"open of another file", [&] { ASSERT_TRUE(m_Doc.OnOpenDocument(Path("gradient.dez"))); }},
        {"open of the first file again", [&] { ASSERT_TRUE(m_Doc.OnOpenDocument(Path("hotspot.dez"))); }},
        {"capture adopted",
         [&] {
             m_Doc.m_CaptureDialogRunner = captureDialog(gradient);
             m_Doc.OnCaptureFromImager();
             EXPECT_EQ(m_Doc.m_NewCapture, 1);
         }},
        {"second capture adopted",
         [&] {
             m_Recorder.answers = {IDNO}; // the first capture is not saved
             m_Doc.m_CaptureDialogRunner = captureDialog(hotspot);
             m_Doc.OnCaptureFromImager();
             EXPECT_EQ(m_Doc.m_NewCapture, 1);
         }},
        {"sequence started, first snapshot",
         [&] {
             ASSERT_EQ(recorder.Start(L"ttyIMAGER", settings), eStartRefusal::None);
             recorded(gradient);
         }},
        {"sequence, next snapshot", [&] { recorded(hotspot); }},
        {"sequence, one more snapshot", [&] { recorded(gradient); }},
        {"panned to a corner, then the next snapshot",
         [&] {
             const RECT corner{0, 0, 52, 39};
             m_Doc.SetViewWindow(&corner);
             recorded(hotspot);
         }},
        {"revert after a span change, the window panned back",
         [&] {
             recorder.Stop();
             ASSERT_TRUE(m_Doc.OnOpenDocument(Path("hotspot.dez")));
             const RECT middle{53, 40, 105, 79};
             m_Doc.SetViewWindow(&middle);
             m_Doc.SetSpan(100, 900);
             m_Recorder.answers = {IDYES};
             m_Doc.OnRevert();
         }},
    };
    for (const S_Road& road : roads) {
        m_Recorder.messages.clear();
        Run(road.run, road.name);
        ExpectBoxFigures(Shown(), road.name);
        EXPECT_EQ(m_Doc.GetZoom(), 3) << road.name;
    }
    EXPECT_EQ(m_Recorder.Count(IDS_ERROR_OPENING_FILE), 0);
    m_Doc.m_pTestPort = nullptr;
}

} // namespace
