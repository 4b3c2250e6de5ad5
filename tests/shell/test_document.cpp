// The document: new-document state, markers and cursors, toggles, dirty flags, the modified flag and the
// window title, open, save, save question, revert and the comma-separated export, with real files and the
// real file dialog; failures (refused files, read-only folder, full disk, a folder in the way, a snapshot
// the reader would refuse) leave the old file and the document as they were.
#include "../child_process.h"
#include "../platform/filedlg_driver.h"
#include "ZidoredApp.h"
#include "ZidoredDoc.h"
#include "app/cmdui.h"
#include "app/frame.h"
#include "app/recentfiles.h"
#include "app/winapp.h"
#include "io.h"
#include "message_recorder.h"
#include "resource.h"
#include "sys/format.h"
#include "ui/testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path kSamples = fs::path(VAZ_SOURCE_DIR) / "samples";
const std::wstring kApp = L"Vazira-HX Series Imager";

std::string ReadBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A document in a folder of its own (also the current folder), with every message recorded and answered.
class DocumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/vaz_doc_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Dir = pattern;
        m_OldCwd = fs::current_path();
        fs::current_path(m_Dir);
        fs::copy_file(kSamples / "hotspot.dez", m_Dir / "hotspot.dez");
        fs::copy_file(kSamples / "gradient.dez", m_Dir / "gradient.dez");
    }
    void TearDown() override {
        fs::current_path(m_OldCwd);
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(m_Dir, ec))
            fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_Dir, ec);
    }

    int Count(UINT id) const { return m_Recorder.Count(id); }

    fs::path Path(const std::string& name) const { return m_Dir / name; }
    void Open(CZidoredDoc& doc, const std::string& name) {
        ASSERT_TRUE(doc.OnOpenDocument(Path(name).wstring().c_str()));
    }
    static std::wstring Title(const std::wstring& name) { return name + L" - " + kApp; }
    static std::wstring StarTitle(const std::wstring& name) { return name + L"* - " + kApp; }

    vaztest::cMessageRecorder m_Recorder;
    std::vector<vaztest::S_Message>& messages = m_Recorder.messages;
    std::deque<int>& answers = m_Recorder.answers;
    fs::path m_Dir, m_OldCwd;
};

using vaztest::InChild;

// -------------------------------------------------------------------------------------------------- state

TEST_F(DocumentTest, NewDocumentDefaults) {
    CZidoredDoc doc;
    for (int i = 0; i < kMeasurementCursors; ++i) {
        const S_Cursor* c = doc.GetCursor(i);
        EXPECT_EQ(c->Name, L"Cursor " + std::to_wstring(i + 1));
        EXPECT_EQ(c->Enabled, 0);
        EXPECT_EQ(c->Shown, 0);
    }
    EXPECT_EQ(doc.GetCursor(kColdCursor)->Name, L"Cold");
    EXPECT_EQ(doc.GetCursor(kHotCursor)->Name, L"Hot");
    for (int i = 0; i < kCursorCount; ++i) {
        const S_Cursor* c = doc.GetCursor(i);
        EXPECT_EQ(c->X, 0);
        EXPECT_EQ(c->Y, 0);
        EXPECT_EQ(c->Temperature, 0.0);
        EXPECT_EQ(c->Emissivity, 100);
    }
    EXPECT_EQ(doc.GetCursor(kHotCursor)->Enabled, 1);
    EXPECT_EQ(doc.GetCursor(kHotCursor)->Shown, 0);
    const S_ProfileLine* lines = doc.GetProfileLines();
    EXPECT_EQ(lines[0].Shown, 0);
    EXPECT_EQ(lines[1].Shown, 0);
    EXPECT_EQ(lines[0].Y0, 60);
    EXPECT_EQ(lines[1].X1, 80);
    EXPECT_EQ(lines[1].Y1, 119);
    const cIronbowLookup ironbow;
    for (int level = 0; level < 256; level += 15)
        EXPECT_EQ(doc.GetPalette()->GetRed(std::uint8_t(level)), ironbow.GetRed(std::uint8_t(level)));
    EXPECT_EQ(doc.GetInterpolation(), 3);
    EXPECT_EQ(doc.GetZoom(), 1);
    EXPECT_FALSE(doc.IsModified()); // the constructor's palette change marks nothing
    EXPECT_EQ(doc.GetPaletteName(200).str(), L"Ironbow");
    EXPECT_EQ(doc.GetPaletteName(doc.GetSnapshot()->m_PaletteIds[0]).str(), L"Rainbow");

    double t = 42.0;
    EXPECT_EQ(doc.GetPointerTemperature(&t), 0);
    EXPECT_EQ(t, 42.0);
#ifdef NDEBUG
    // Out-of-range indexes are ignored.
    EXPECT_EQ(doc.GetCursor(12), nullptr);
    EXPECT_EQ(doc.GetCursor(-1), nullptr);
    const std::string unit = doc.GetSnapshot()->m_strUnitLabel;
    doc.SetUnits(3, 9);
    EXPECT_EQ(doc.GetSnapshot()->m_strUnitLabel, unit);
#endif
}

TEST_F(DocumentTest, MarkersBecomeCursorsAndUnitsFallBackToFahrenheit) {
    CZidoredDoc doc;
    Open(doc, "hotspot.dez");
    cDEZ& s = *doc.GetSnapshot();
    s.m_nMarkerCount = 3;
    const int xs[3] = {10, 0, 159}, ys[3] = {20, 0, 119};
    for (int i = 0; i < 3; ++i) s.m_MarkerX[i] = std::uint16_t(xs[i]), s.m_MarkerY[i] = std::uint16_t(ys[i]);
    s.m_nUnitId = 77; // neither K nor C
    doc.ApplyImage();
    const int want[3][2] = {{149, 99}, {159, 119}, {0, 0}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(doc.GetCursor(i)->Enabled, 1);
        EXPECT_EQ(doc.GetCursor(i)->Shown, 1);
        EXPECT_EQ(doc.GetCursor(i)->X, want[i][0]);
        EXPECT_EQ(doc.GetCursor(i)->Y, want[i][1]);
    }
    for (int i = 3; i < kMeasurementCursors; ++i) EXPECT_EQ(doc.GetCursor(i)->Enabled, 0);
    EXPECT_EQ(s.m_strUnitLabel, "\u00B0F");
    EXPECT_EQ(doc.GetCursor(kHotCursor)->X, s.m_ptMax.x);
    EXPECT_EQ(doc.GetCursor(kColdCursor)->Y, s.m_ptMin.y);
}

TEST_F(DocumentTest, TogglesDirtyFlagsAndIsothermDifference) {
    CZidoredDoc doc;
    Open(doc, "hotspot.dez");
    struct S_Case {
        bool blue;
        int from, to;
    };
    for (const S_Case& c : {S_Case{true, 0, 1}, {true, 1, 0}, {true, 3, 2}, {false, 3, 1}, {false, 1, 3}}) {
        doc.m_IsothermFlags = c.from;
        c.blue ? doc.OnBlueIsotherm() : doc.OnRedIsotherm();
        EXPECT_EQ(doc.m_IsothermFlags, c.to) << c.blue << " " << c.from;
    }
    EXPECT_FALSE(doc.IsModified()); // the switches are not saved

    doc.TestAndClearImageDirty();
    doc.SetSpan(100, 900);
    doc.SetSpan(110, 910);
    doc.SetSpan(120, 920);
    EXPECT_TRUE(doc.TestAndClearImageDirty());
    EXPECT_FALSE(doc.TestAndClearImageDirty());

    doc.SetIsotherms(3, 100, 105, 200, 203);
    double d = -1;
    EXPECT_EQ(doc.GetIsothermDifference(&d), 1);
    EXPECT_DOUBLE_EQ(d, doc.GetSnapshot()->ToTemperature(201) - doc.GetSnapshot()->ToTemperature(102));
    doc.m_IsothermFlags = 1;
    EXPECT_EQ(doc.GetIsothermDifference(&d), 0);
    EXPECT_EQ(d, 0.0);

    doc.OnHotColdCursors();
    EXPECT_EQ(doc.GetCursor(kColdCursor)->Shown, 1);
    EXPECT_EQ(doc.GetCursor(kHotCursor)->Shown, 1);
    doc.OnAreaSelect();
    EXPECT_EQ(doc.m_AreaSelect, 1);
    doc.OnMeasurementCursors();
    EXPECT_EQ(doc.m_CursorsShown, 0);
    EXPECT_EQ(doc.GetLastHint(), HINT_CURSORS);
}

TEST_F(DocumentTest, DeleteContentsDetachesTheImageDisplaysAndResetsCursors) {
    CZidoredDoc doc;
    Open(doc, "hotspot.dez");
    doc.GetCursor(2)->Enabled = 1;
    doc.DeleteContents();
    for (cIRDisplayObject* d : {static_cast<cIRDisplayObject*>(doc.GetSpanSelector()),
                                static_cast<cIRDisplayObject*>(doc.GetArrayDisplay()),
                                static_cast<cIRDisplayObject*>(doc.GetPanDisplay()),
                                static_cast<cIRDisplayObject*>(doc.GetHorzProfile()),
                                static_cast<cIRDisplayObject*>(doc.GetVertProfile())})
        EXPECT_EQ(d->GetImage(), nullptr);
    // The colour bar and the readings panel keep theirs.
    EXPECT_EQ(doc.GetColourBar()->GetImage(), doc.GetSnapshot());
    EXPECT_EQ(doc.GetCursor(2)->Enabled, 0);
    EXPECT_EQ(doc.GetLastHint(), HINT_REFRESH_ALL);
}

TEST_F(DocumentTest, UpdateHandlersFollowTheSnapshotAndFlags) {
    CZidoredDoc doc;
    CCmdUI ui;
    ui.m_nID = ID_FILE_SAVE;
    EXPECT_TRUE(doc.OnCmdMsg(ID_FILE_SAVE, CN_UPDATE_COMMAND_UI, &ui, nullptr));
    EXPECT_FALSE(ui.m_bEnabled);
    Open(doc, "hotspot.dez");
    doc.m_IsothermFlags = 2;
    CCmdUI red;
    EXPECT_TRUE(doc.OnCmdMsg(ID_VIEW_RED_ISOTHERM, CN_UPDATE_COMMAND_UI, &red, nullptr));
    EXPECT_TRUE(red.m_bEnabled);
    EXPECT_EQ(red.m_nCheck, 1);
    CCmdUI blue;
    EXPECT_TRUE(doc.OnCmdMsg(ID_VIEW_BLUE_ISOTHERM, CN_UPDATE_COMMAND_UI, &blue, nullptr));
    EXPECT_EQ(blue.m_nCheck, 0);
    // The commands run through the map too.
    EXPECT_TRUE(doc.OnCmdMsg(ID_VIEW_BLUE_ISOTHERM, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(doc.m_IsothermFlags, 3);
}

// --------------------------------------------------------------------------------- modified flag and title

TEST_F(DocumentTest, TitleAndModifiedStateMachine) {
    CZidoredDoc doc;
    doc.SetSpan(1, 2); // before any snapshot: marks nothing
    EXPECT_FALSE(doc.IsModified());
    Open(doc, "hotspot.dez");
    EXPECT_EQ(doc.GetWindowTitle().str(), Title(L"hotspot.dez"));
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetPathName().str(), Path("hotspot.dez").wstring());
    EXPECT_EQ(doc.GetDocumentName().str(), L"hotspot.dez");

    doc.SetSpan(100, 900);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.GetWindowTitle().str(), StarTitle(L"hotspot.dez"));
    doc.SetPalette(doc.GetSnapshot()->m_PaletteIds[2]);
    EXPECT_EQ(doc.GetWindowTitle().str(), StarTitle(L"hotspot.dez"));

    EXPECT_TRUE(doc.DoFileSave());
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetWindowTitle().str(), Title(L"hotspot.dez"));
    EXPECT_EQ(doc.GetLastHint(), HINT_PROPERTIES);

    // A name with '%' stays literal in the title and in the save question.
    fs::copy_file(Path("hotspot.dez"), Path("100%s.dez"));
    Open(doc, "100%s.dez");
    EXPECT_EQ(doc.GetWindowTitle().str(), Title(L"100%s.dez"));
    doc.SetSpan(10, 20);
    answers = {IDCANCEL};
    EXPECT_FALSE(doc.SaveModified());
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, L"Save changes to 100%s.dez?");
    EXPECT_EQ(messages.back().type, UINT(MB_ICONQUESTION | MB_YESNOCANCEL));
}

TEST_F(DocumentTest, SaveQuestionAndRevertAnswers) {
    struct S_Case {
        int answer;
        BOOL result;
        bool written;
    };
    for (const S_Case& c : {S_Case{IDYES, TRUE, true},
                            {IDNO, TRUE, false},
                            {IDCANCEL, FALSE, false},
                            {-1, FALSE, false},
                            {IDOK, FALSE, false}}) {
        fs::copy_file(kSamples / "hotspot.dez", Path("q.dez"), fs::copy_options::overwrite_existing);
        const std::string before = ReadBytes(Path("q.dez"));
        CZidoredDoc doc;
        Open(doc, "q.dez");
        doc.SetSpan(321, 654);
        answers = {c.answer};
        EXPECT_EQ(doc.SaveModified(), c.result) << c.answer;
        EXPECT_EQ(ReadBytes(Path("q.dez")) != before, c.written) << c.answer;
        EXPECT_EQ(doc.IsModified(), !c.written) << c.answer;
        EXPECT_EQ(doc.GetWindowTitle().str(), c.written ? Title(L"q.dez") : StarTitle(L"q.dez"));
    }

    // Revert: only Yes reloads.
    for (const int answer : {IDNO, IDCANCEL, -1, IDYES}) {
        CZidoredDoc doc;
        Open(doc, "hotspot.dez");
        const int spanLow = doc.GetSnapshot()->m_nSpanLow;
        doc.SetSpan(spanLow + 7, spanLow + 500);
        doc.GetCursor(4)->Enabled = 1;
        messages.clear();
        answers = {answer};
        doc.OnRevert();
        ASSERT_EQ(Count(IDS_LOSE_CHANGES), 1);
        const bool reverted = answer == IDYES;
        EXPECT_EQ(doc.GetSnapshot()->m_nSpanLow == spanLow + 7, !reverted) << answer;
        EXPECT_EQ(doc.IsModified(), !reverted) << answer;
        EXPECT_EQ(doc.GetCursor(4)->Enabled, reverted ? 0 : 1) << answer;
        EXPECT_EQ(doc.GetWindowTitle().str(), reverted ? Title(L"hotspot.dez") : StarTitle(L"hotspot.dez"));
    }
}

TEST_F(DocumentTest, NewCaptureIsNeverSavedSilentlyUnderItsDefaultName) {
    const std::string earlier = ReadBytes(Path("gradient.dez"));
    fs::copy_file(Path("gradient.dez"), Path("New Capture.DEZ"));
    CZidoredDoc doc;
    Open(doc, "hotspot.dez");
    // As a capture leaves it.
    doc.m_NewCapture = 1;
    doc.SetPathName(L"New Capture.DEZ", FALSE);
    doc.SetModifiedFlag(TRUE);
    EXPECT_EQ(doc.GetPathName().str(), Path("New Capture.DEZ").wstring());

    // Yes asks for a name, starting from "New Capture.DEZ"; cancelling it stops the caller.
    std::wstring offered, title;
    bool details = false;
    vaztest::OnNextFileDialog([&](CFileDialog& d) {
        offered = d.GetFileDialog()->selectedFiles().value(0).toStdWString();
        title = d.GetFileDialog()->windowTitle().toStdWString();
        details = d.GetFileDialog()->viewMode() == QFileDialog::Detail;
        vaztest::CancelFileDialog(d);
    });
    answers = {IDYES};
    EXPECT_FALSE(doc.SaveModified());
    EXPECT_EQ(offered, Path("New Capture.DEZ").wstring());
    EXPECT_EQ(title, L"Save As");
    EXPECT_TRUE(details);
    EXPECT_EQ(ReadBytes(Path("New Capture.DEZ")), earlier);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.m_NewCapture, 1);

    // Save asks too; the chosen name is written and becomes the document's.
    vaztest::OnNextFileDialog([&](CFileDialog& d) { vaztest::ChooseFile(d, Path("kettle").wstring()); });
    EXPECT_TRUE(doc.DoFileSave());
    EXPECT_EQ(ReadBytes(Path("New Capture.DEZ")), earlier);
    EXPECT_TRUE(fs::exists(Path("kettle.dez")));
    EXPECT_EQ(doc.GetPathName().str(), Path("kettle.dez").wstring());
    EXPECT_EQ(doc.m_NewCapture, 0);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_EQ(doc.GetWindowTitle().str(), Title(L"kettle.dez"));
}

// ----------------------------------------------------------------------------------------- open and save

TEST_F(DocumentTest, SaveRoundTripKeepsEnabledCursorsAsMarkers) {
    CZidoredDoc doc;
    Open(doc, "hotspot.dez");
    doc.ShowCursors(1);
    for (int i = 0; i < kMeasurementCursors; ++i) doc.GetCursor(i)->Enabled = 0;
    S_Cursor* c2 = doc.GetCursor(2);
    S_Cursor* c5 = doc.GetCursor(5);
    c2->Enabled = 1, c2->X = 12, c2->Y = 34;
    c5->Enabled = 1, c5->Shown = 0, c5->X = 150, c5->Y = 7;
    doc.SetModifiedFlag(TRUE);

    // Save As through the real dialog, to a new name in another folder.
    fs::create_directory(Path("out"));
    vaztest::OnNextFileDialog([&](CFileDialog& d) { vaztest::ChooseFile(d, Path("out/copy").wstring()); });
    doc.OnFileSaveAs();
    const fs::path saved = Path("out/copy.dez");
    ASSERT_TRUE(fs::exists(saved));
    EXPECT_EQ(doc.GetPathName().str(), saved.wstring());
    EXPECT_FALSE(doc.IsModified());

    cDEZ back;
    ASSERT_TRUE(back.LoadFile(saved.string()));
    ASSERT_TRUE(back.m_bLoaded);
    ASSERT_EQ(back.m_nMarkerCount, 2);
    EXPECT_EQ(back.m_MarkerX[0], 159 - 12);
    EXPECT_EQ(back.m_MarkerY[0], 119 - 34);
    EXPECT_EQ(back.m_MarkerX[1], 159 - 150);
    EXPECT_EQ(back.m_MarkerY[1], 119 - 7);

    CZidoredDoc again;
    ASSERT_TRUE(again.OnOpenDocument(saved.wstring().c_str()));
    EXPECT_EQ(again.GetCursor(0)->X, 12);
    EXPECT_EQ(again.GetCursor(0)->Y, 34);
    EXPECT_EQ(again.GetCursor(1)->X, 150);
    EXPECT_EQ(again.GetCursor(1)->Y, 7);
    EXPECT_EQ(again.GetCursor(2)->Enabled, 0);
    // The recent-file list gets what was opened and saved.
    AfxLoadRecentFileList(0);
}

TEST_F(DocumentTest, RefusedOpenLeavesTheDocumentAsItWas) {
    std::ofstream(Path("text.dez")) << "this is no snapshot";
    std::ofstream(Path("empty.dez"));
    CZidoredDoc doc;
    Open(doc, "hotspot.dez");
    doc.GetCursor(3)->Enabled = 1;
    doc.GetCursor(3)->X = 77;
    doc.SetSpan(5, 6);
    const std::wstring title = doc.GetWindowTitle().str();
    cDEZ* snapshot = doc.GetSnapshot();
    const int pixel = snapshot->GetSmoothed()[500];

    struct S_Case {
        std::string name;
        UINT errorId; // 0: the framework's own report (a text)
    };
    for (const S_Case& c : {S_Case{"text.dez", IDS_ERROR_OPENING_FILE},
                            {"empty.dez", IDS_ERROR_OPENING_FILE},
                            {"missing.dez", 0},
                            {"out", 0}}) {
        if (c.name == "out") fs::create_directory(Path("out"));
        messages.clear();
        EXPECT_FALSE(doc.OnOpenDocument(Path(c.name).wstring().c_str())) << c.name;
        ASSERT_EQ(messages.size(), 1u) << c.name;
        EXPECT_EQ(messages[0].id, c.errorId) << c.name;
        if (c.errorId) {
            EXPECT_EQ(messages[0].type, UINT(MB_ICONSTOP | MB_OK));
        }
        EXPECT_TRUE(snapshot->m_bLoaded) << c.name;
        EXPECT_EQ(snapshot->GetSmoothed()[500], pixel);
        EXPECT_EQ(doc.GetCursor(3)->X, 77);
        EXPECT_EQ(doc.GetPathName().str(), Path("hotspot.dez").wstring());
        EXPECT_EQ(doc.GetWindowTitle().str(), title);
        EXPECT_TRUE(doc.IsModified());
        // The displays still show the kept snapshot.
        EXPECT_EQ(doc.GetArrayDisplay()->GetImage(), snapshot);
        EXPECT_EQ(doc.GetSpanSelector()->GetImage(), snapshot);
    }
    // A fresh document refuses the text file with one message and shows nothing.
    CZidoredDoc fresh;
    messages.clear();
    EXPECT_FALSE(fresh.OnOpenDocument(Path("text.dez").wstring().c_str()));
    EXPECT_EQ(Count(IDS_ERROR_OPENING_FILE), 1);
    EXPECT_FALSE(fresh.GetSnapshot()->m_bLoaded);
}

// The fuzzing seeds through the document's open path: each is taken whole or changes nothing.
TEST_F(DocumentTest, FuzzSeedsOpenWholeOrChangeNothing) {
    CZidoredDoc doc;
    Open(doc, "hotspot.dez");
    const fs::path seeds = fs::path(VAZ_SOURCE_DIR) / "fuzz/corpus/fuzz_snapshot_read";
    int opened = 0, refused = 0;
    for (const auto& e : fs::directory_iterator(seeds)) {
        const cDEZ* s = doc.GetSnapshot();
        const int pixel = s->GetSmoothed()[1234];
        const std::wstring path = doc.GetPathName().str();
        if (doc.OnOpenDocument(e.path().wstring().c_str())) {
            ++opened;
            EXPECT_TRUE(s->m_bLoaded && s->GetSmoothed()) << e.path();
            EXPECT_EQ(doc.GetPathName().str(), fs::absolute(e.path()).lexically_normal().wstring());
        } else {
            ++refused;
            EXPECT_EQ(s->GetSmoothed()[1234], pixel) << e.path();
            EXPECT_EQ(doc.GetPathName().str(), path) << e.path();
        }
    }
    EXPECT_GT(opened, 0);
    EXPECT_GT(refused, 0);
}

// What a document shows of its snapshot, to tell one version of a file from another.
struct S_Shown {
    bool loaded = false;
    int palette = -1;
    std::int32_t cameraOffset = -1;
    std::string pixels;
    std::wstring path;
    bool attached = false;
    bool operator==(const S_Shown&) const = default;
};

S_Shown Shown(CZidoredDoc& doc) {
    cDEZ* s = doc.GetSnapshot();
    S_Shown shown{s->m_bLoaded,
                  s->m_nPaletteId,
                  s->m_CameraBlock.offset,
                  {},
                  doc.GetPathName().str(),
                  doc.GetArrayDisplay()->GetImage() == s && doc.GetSpanSelector()->GetImage() == s};
    if (s->GetSmoothed())
        shown.pixels.assign(reinterpret_cast<const char*>(s->GetSmoothed()),
                            kDezWidth * kDezHeight * sizeof(int));
    return shown;
}

// A file rewritten while the document opens it, again and again (in place, and truncated first as a copy
// over it does): each open, revert included, takes one version whole, or is refused and changes nothing.
TEST_F(DocumentTest, OpenRacingARewriteTakesOneVersionWholeOrChangesNothing) {
    // Three versions: the sample; the same length with another palette and its pixels in reverse order; and
    // that again with its camera block after the pixels, as older writers kept it. A reader racing a writer
    // in place may see pages of two versions, which differ in header and pixels: any such mix is neither.
    const std::string plain = ReadBytes(Path("hotspot.dez"));
    std::string flipped = plain;
    flipped[98] = 3; // palette
    constexpr std::size_t kPixelsAt = 1280, kPixelBytes = kDezPixels * 2;
    for (std::size_t i = 0; i < kPixelBytes; i += 2)
        flipped.replace(kPixelsAt + i, 2, plain, kPixelsAt + kPixelBytes - 2 - i, 2);
    std::string legacy = flipped;
    const char camera[8] = {0, 0, char(0x9B), 0, 0, 0, 1, 0}; // at 1280 + 38400, 256 bytes
    legacy.replace(74, 8, camera, 8);
    legacy += plain.substr(1024, 256);
    const std::string* versions[3] = {&plain, &flipped, &legacy};
    const fs::path file = Path("racing.dez");
    S_Shown whole[3];
    for (int i = 0; i < 3; ++i) {
        std::ofstream(file, std::ios::binary) << *versions[i];
        CZidoredDoc probe;
        Open(probe, "racing.dez");
        whole[i] = Shown(probe);
    }
    ASSERT_NE(whole[0].palette, whole[1].palette);
    ASSERT_NE(whole[0].pixels, whole[1].pixels);
    ASSERT_NE(whole[1].cameraOffset, whole[2].cameraOffset);
    // The document holds a snapshot before the writer starts, so that every revert has a file to go back to.
    CZidoredDoc doc;
    Open(doc, "racing.dez");
    ASSERT_FALSE(HasFatalFailure());

    std::atomic<int> rewrites{0};
    std::jthread writer([&](const std::stop_token& stop) {
        std::minstd_rand random(7);
        for (int n = 0; !stop.stop_requested(); ++n) {
            // A burst of rewrites in place that keep the length (plain and flipped in turn), one in place
            // that makes the file longer (legacy) and one truncated first, as a copy over it does (plain).
            const int step = n % 10;
            const std::string& next = *versions[step < 8 ? step % 2 : step == 8 ? 2 : 0];
            const bool truncating = step == 9;
            const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC | (truncating ? O_TRUNC : 0));
            if (fd < 0) continue;
            const bool written = ::pwrite(fd, next.data(), next.size(), 0) == ssize_t(next.size());
            if (written && !truncating) static_cast<void>(::ftruncate(fd, off_t(next.size())));
            ::close(fd);
            rewrites += written;
            // Rests of 0 to 0.5 ms after a burst and after a change of length, so that opens meet the file at
            // every stage of a rewrite; and after every tenth rewrite (the same length or a truncation, in
            // turn) one long enough for the file to be quiet, so that opens also meet it at rest.
            if (step == 7 || step == 9)
                std::this_thread::sleep_for(std::chrono::microseconds(random() % 500));
            if (step == (n / 10 % 2 ? 7 : 9))
                std::this_thread::sleep_for(std::chrono::milliseconds(70 + random() % 30));
        }
    });

    // So many opens, and so many rewrites among them (a loaded machine may hold the writer back), or as many
    // as a sanitized build on a loaded machine manages in 20 s: enough of a race either way.
    constexpr int kOpens = 4000, kRewrites = 200;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    int taken = 0, refused = 0, broken = 0;
    for (int i = 0; i < kOpens || rewrites < kRewrites; ++i) {
        if (i >= 100 && std::chrono::steady_clock::now() > limit) break;
        messages.clear();
        const bool revert = i % 2;
        if (revert) doc.SetModifiedFlag(TRUE);
        const S_Shown before = Shown(doc);
        bool opened;
        if (revert) {
            answers = {IDYES};
            doc.OnRevert();
            opened = !doc.IsModified();
        } else {
            opened = doc.OnOpenDocument(file.wstring().c_str());
        }
        const S_Shown after = Shown(doc);
        if (opened && (after == whole[0] || after == whole[1] || after == whole[2])) {
            ++taken;
        } else if (!opened && after == before) {
            ++refused;
        } else {
            // Each one counts; the first few are told.
            if (++broken <= 5)
                ADD_FAILURE() << "open " << i
                              << (opened ? " left a snapshot neither version holds"
                                         : " was refused and changed the document")
                              << " (loaded " << after.loaded << ", attached " << after.attached << ")";
        }
    }
    writer.request_stop();
    writer.join();
    std::printf("[ figures ] %d opens and reverts while the file was rewritten %d times: %d took one version "
                "whole, %d were refused with the document kept, %d broke it\n",
                taken + refused + broken, rewrites.load(), taken, refused, broken);
    EXPECT_GT(rewrites.load(), 0);
    EXPECT_EQ(broken, 0);
    // At rest the file opens whole.
    EXPECT_TRUE(doc.OnOpenDocument(file.wstring().c_str()));
    EXPECT_TRUE(std::find(std::begin(whole), std::end(whole), Shown(doc)) != std::end(whole));
}

TEST_F(DocumentTest, FailedSavesKeepTheOldFileAndTheModifiedState) {
    CZidoredDoc doc;
    Open(doc, "hotspot.dez");
    doc.SetSpan(33, 44);
    const std::string old = ReadBytes(Path("gradient.dez"));
    auto unchanged = [&] {
        return ReadBytes(Path("gradient.dez")) == old && doc.IsModified() &&
               doc.GetWindowTitle().str() == StarTitle(L"hotspot.dez");
    };

    // A folder in the way.
    fs::create_directory(Path("folder.dez"));
    messages.clear();
    EXPECT_FALSE(doc.OnSaveDocument(Path("folder.dez").wstring().c_str()));
    EXPECT_TRUE(fs::is_directory(Path("folder.dez")));
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(messages.size(), 1u);

    // A new name in a read-only folder (the save runs unprivileged in a child process).
    fs::create_directory(Path("ro"));
    fs::permissions(Path("ro"), fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(m_Dir, fs::perms::others_exec | fs::perms::others_read, fs::perm_options::add);
    const std::string target = Path("ro/new.dez").string();
    EXPECT_EQ(InChild(
                  [&] {
                      const bool saved = doc.OnSaveDocument(CString::FromUtf8(target));
                      return saved ? 1 : !doc.IsModified() ? 2 : doc.GetWindowTitle().Find(L"*") < 0 ? 3 : 0;
                  },
                  true),
              0);
    EXPECT_TRUE(fs::is_empty(Path("ro")));

    // A full disk: the file system refuses to let the file grow past a few bytes.
    EXPECT_EQ(InChild(
                  [&] {
                      const bool saved = doc.OnSaveDocument(Path("gradient.dez").wstring().c_str());
                      return saved ? 1 : !doc.IsModified() ? 2 : 0;
                  },
                  false, 4096),
              0);
    EXPECT_TRUE(unchanged());
    // No temporary file is left behind.
    for (const auto& e : fs::directory_iterator(m_Dir))
        EXPECT_NE(e.path().filename().string().front(), '.') << e.path();

    // A snapshot whose blocks would lie beyond what the reader takes is refused before anything is written.
    doc.GetSnapshot()->m_SpareBlock.length = 200000;
    messages.clear();
    EXPECT_FALSE(doc.OnSaveDocument(Path("gradient.dez").wstring().c_str()));
    EXPECT_TRUE(unchanged());
    EXPECT_EQ(messages.size(), 1u);
}

// Under a file-size limit (prlimit --fsize) a write past it raises a signal that kills a program by default.
// The program's start-up ignores it: Save fails with its message, the old file stays and no temporary file
// is left. (The child runs the real start-up, which saves from InitInstance.)
TEST_F(DocumentTest, AFileSizeLimitFailsASaveInsteadOfKillingTheProgram) {
    CZidoredDoc doc;
    Open(doc, "hotspot.dez");
    doc.SetSpan(33, 44);
    const std::string old = ReadBytes(Path("gradient.dez"));
    class cSavingApp : public CWinApp {
    public:
        explicit cSavingApp(std::function<int()> save) : m_Save(std::move(save)) {}
        BOOL InitInstance() override {
            m_nResult = m_Save();
            return FALSE;
        }
        int ExitInstance() override { return m_nResult; }

    private:
        std::function<int()> m_Save;
        int m_nResult = 0;
    };
    const int result = InChild(
        [&] {
            std::signal(SIGXFSZ, SIG_DFL);
            const rlimit limit{20000, 20000};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 91;
            cSavingApp app([&] {
                messages.clear();
                const bool saved = doc.OnSaveDocument(Path("gradient.dez").wstring().c_str());
                return saved ? 1 : !doc.IsModified() ? 2 : messages.size() != 1 ? 3 : 0;
            });
            char name[] = "shell_tests";
            char* argv[] = {name, nullptr};
            return AfxWinMain(1, argv);
        },
        false);
    EXPECT_EQ(result, 0) << "99: the child was killed";
    EXPECT_EQ(ReadBytes(Path("gradient.dez")), old);
    for (const auto& e : fs::directory_iterator(m_Dir))
        EXPECT_NE(e.path().filename().string().front(), '.') << e.path();
}

// ------------------------------------------------------------------------------------------------- CSV

std::string ExpectedCsv(const cDEZ& s) {
    std::string out;
    char field[64];
    for (int y = 0; y < kDezHeight; ++y) {
        for (int x = 0; x < kDezWidth; ++x) {
            std::snprintf(field, sizeof field, "%0.03f, ", s.GetTemperatureAt(x, y, 1.0));
            out += field;
        }
        out += '\n';
    }
    return out;
}

TEST_F(DocumentTest, CsvLayoutIndependentOfDisplaySettingsAndLocale) {
    CZidoredDoc doc;
    Open(doc, "hotspot.dez");
    cDEZ& s = *doc.GetSnapshot();
    s.m_nEmissivity = 50; // not applied
    ASSERT_TRUE(doc.WriteCsv(Path("a.csv").string()));
    const std::string csv = ReadBytes(Path("a.csv"));
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 120);
    EXPECT_EQ(csv.find('\r'), std::string::npos);
    std::size_t fields = 0;
    for (std::size_t at = csv.find(", "); at != std::string::npos; at = csv.find(", ", at + 2)) ++fields;
    EXPECT_EQ(fields, 19200u);
    EXPECT_EQ(csv.find(",\n"), std::string::npos);
    EXPECT_EQ(csv.substr(csv.size() - 3), ", \n");
    EXPECT_EQ(csv, ExpectedCsv(s));

    // The same bytes whatever the span, palette, zoom and orientation.
    doc.SetSpan(1, 2);
    doc.SetPalette(s.m_PaletteIds[0]);
    doc.SetZoom(3);
    doc.SetOrientation(2);
    ASSERT_TRUE(doc.WriteCsv(Path("b.csv").string()));
    EXPECT_EQ(ReadBytes(Path("b.csv")), csv);

    // Each unit converts; negative values keep their sign.
    for (int unit = 0; unit < 3; ++unit) {
        doc.SetUnits(unit, s.m_UnitIds[unit]);
        ASSERT_TRUE(doc.WriteCsv(Path("u.csv").string()));
        EXPECT_EQ(ReadBytes(Path("u.csv")), ExpectedCsv(s)) << unit;
    }
    const std::string celsius = ExpectedCsv(s);
    EXPECT_EQ(FormatText("%0.03f, ", -3.5), "-3.500, ");

    // Under a decimal-comma locale the file is the same.
    vaztest::cDecimalCommaLocale comma;
    if (comma.Active()) {
        ASSERT_TRUE(doc.WriteCsv(Path("c.csv").string()));
        EXPECT_EQ(ReadBytes(Path("c.csv")), celsius);
        EXPECT_EQ(ReadBytes(Path("c.csv")).find("0,"), ReadBytes(Path("c.csv")).find("0, "));
    }
}

TEST_F(DocumentTest, ExcelOutputWritesTheChosenFullPathAndReportsFailures) {
    CZidoredDoc doc;
    Open(doc, "hotspot.dez");
    fs::create_directory(Path("sheets"));
    // Written to the chosen folder, never to the current one.
    vaztest::OnNextFileDialog(
        [&](CFileDialog& d) { vaztest::ChooseFile(d, Path("sheets/temps").wstring()); });
    messages.clear();
    doc.OnExcelOutput();
    EXPECT_TRUE(fs::exists(Path("sheets/temps.csv")));
    EXPECT_FALSE(fs::exists(Path("temps.csv")));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, UINT(IDS_EXCEL_COMPLETE));
    EXPECT_EQ(messages[0].type, UINT(MB_ICONINFORMATION | MB_OK));

    // Cancelled: no file, no message.
    vaztest::OnNextFileDialog([](CFileDialog& d) { vaztest::CancelFileDialog(d); });
    messages.clear();
    doc.OnExcelOutput();
    EXPECT_TRUE(messages.empty());

    // A target that cannot be written: false, and through the command an error without "Complete".
    fs::create_directory(Path("dir.csv"));
    EXPECT_FALSE(doc.WriteCsv("/dev/full"));
    EXPECT_FALSE(doc.WriteCsv(Path("dir.csv").string()));
    EXPECT_TRUE(fs::is_directory(Path("dir.csv")));
    std::ofstream(Path("locked.csv")) << "kept";
    fs::permissions(Path("locked.csv"), fs::perms::owner_read);
    vaztest::OnNextFileDialog([&](CFileDialog& d) {
        vaztest::AnswerQuestion(true); // replace it?
        vaztest::ChooseFile(d, Path("locked.csv").wstring());
    });
    messages.clear();
    doc.OnExcelOutput();
    EXPECT_EQ(Count(IDS_EXCEL_COMPLETE), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].id, 0u);
    EXPECT_EQ(messages[0].text, L"Cannot save the file \"" + Path("locked.csv").wstring() + L"\": " +
                                    WideFromUtf8(std::strerror(EACCES)) + L".")
        << "the file is no document; the system's reason";
    EXPECT_EQ(messages[0].type, UINT(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(ReadBytes(Path("locked.csv")), "kept");
}

// ------------------------------------------------------------------------------------------------ reasons

// Every reason the program gives for a file it could not read or write, through every message that
// embeds one: one sentence, the reason inside it, one full stop at the end.
TEST_F(DocumentTest, EveryReasonReadsAsOneSentenceInEveryMessage) {
    class cReportingDoc : public CZidoredDoc {
    public:
        using CZidoredDoc::ReportSaveLoadException;
    };
    cReportingDoc doc;
    fs::create_symlink(Path("nowhere"), Path("dangling.dez"));
    cDiskFileStore store;
    ASSERT_FALSE(store.WriteAtomic(Path("dangling.dez").string(), nullptr, 0));
    const std::vector<std::string> reasons = {FileErrorText(kFileKeptChanging), FileErrorText(EACCES),
                                              FileErrorText(EISDIR), store.LastError()};
    const std::wstring path = Path("a.dez").wstring();
    for (const std::string& r : reasons) {
        const std::wstring reason = WideFromUtf8(r);
        ASSERT_FALSE(reason.empty());
        EXPECT_NE(reason.back(), L'.') << r;
        EXPECT_EQ(SaveFailedText(CString(path), CString(reason)).str(),
                  L"Cannot save the file \"" + path + L"\": " + reason + L".");
        for (BOOL saving : {FALSE, TRUE}) {
            messages.clear();
            const CFileException e{CString(path), CString(reason)};
            doc.ReportSaveLoadException(path.c_str(), &e, saving);
            ASSERT_EQ(messages.size(), 1u);
            EXPECT_EQ(messages[0].text,
                      (saving ? L"Failed to save document \"" : L"Failed to open document \"") + path +
                          L"\": " + reason + L".");
        }
    }
    // The document's own reasons, as the user meets them: nothing to save, a folder to open.
    messages.clear();
    EXPECT_FALSE(doc.OnSaveDocument(path.c_str()));
    fs::create_directory(Path("folder.dez"));
    EXPECT_FALSE(doc.OnOpenDocument(Path("folder.dez").wstring().c_str()));
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, L"Failed to save document \"" + path + L"\": There is no snapshot to save.");
    EXPECT_EQ(messages[1].text, L"Failed to open document \"" + Path("folder.dez").wstring() + L"\": " +
                                    WideFromUtf8(std::strerror(EISDIR)) + L".");
}

// A FIFO or a device named as a document is refused with the words the save uses for such a name, not the
// system's "Invalid argument"; the document stays as it was.
TEST_F(DocumentTest, OpeningAFifoOrADeviceSaysItIsNoFile) {
    CZidoredDoc doc;
    Open(doc, "hotspot.dez");
    ASSERT_EQ(::mkfifo(Path("pipe.dez").c_str(), 0600), 0);
    for (const std::wstring& name : {Path("pipe.dez").wstring(), std::wstring(L"/dev/null")}) {
        SCOPED_TRACE(Utf8FromWide(name));
        messages.clear();
        EXPECT_FALSE(doc.OnOpenDocument(name.c_str()));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, L"Failed to open document \"" + name +
                                        L"\": The name is a device, pipe or socket, not a file.");
        EXPECT_EQ(doc.GetPathName().str(), Path("hotspot.dez").wstring());
    }
}

} // namespace
