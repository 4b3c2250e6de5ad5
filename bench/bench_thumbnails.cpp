// Thumbnails of a folder of 1000 snapshots as the Open dialog makes them: the dialog runs in the application,
// starts in the folder, and the time is that of its folder change (listing, loading, rendering and writing
// each missing ".bmp"), in the heap the dialog and the application have built, as in the program. Reported
// per snapshot. A second visit finds every thumbnail there: only the listing and the checks run. Beside it,
// stretch_ms: the GUI thread's longest stretch without its event loop while the dialog ran (the longest gap
// between turns of the loop), the time the dialog could not repaint. Folders of 200 snapshots that nobody
// writes but that look as if someone might (dated ahead of the clock, held open for writing or locked by
// another process) beside a folder of 200 ordinary ones. The folder is made under $TMPDIR (or /tmp);
// bench/README.md tells how to time it as on a slow disk.
#include "../tests/held_files.h"
#include "IRFileDialog.h"
#include "app_bench_main.h"

#include <QFileDialog>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kSnapshots = 1000;

struct S_Folder {
    explicit S_Folder(int snapshots = kSnapshots) : count(snapshots) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vaz_bench_thumbs_XXXXXX";
        path = mkdtemp(pattern.data());
        const fs::path sample = fs::path(VAZ_SOURCE_DIR) / "samples" / "hotspot.dez";
        for (int i = 0; i < count; ++i) fs::copy_file(sample, path / Snapshot(i));
    }
    ~S_Folder() { fs::remove_all(path); }
    void RemoveThumbnails() const {
        for (const auto& e : fs::directory_iterator(path))
            if (e.path().extension() == ".bmp") fs::remove(e.path());
    }
    int Thumbnails() const {
        int n = 0;
        for (const auto& e : fs::directory_iterator(path)) n += e.path().extension() == ".bmp";
        return n;
    }
    static std::string Snapshot(int i) { return "s" + std::to_string(i) + ".dez"; }
    int count;
    fs::path path;
};

// The Open dialog, timing its folder change.
class cTimedOpenDialog : public cIRFileDialog {
public:
    cTimedOpenDialog() : cIRFileDialog(TRUE, FCIDM_SHVIEW_THUMBNAIL) { m_bMakeThumbnails = true; }
    double m_Seconds = -1;
    double m_LongestStretch = 0; // seconds between two turns of the event loop, at most

protected:
    BOOL OnInitDialog() override {
        // A timer of no interval fires at every turn of the event loop; the first stretch runs from here, as
        // the dialog's first folder change may come before the timer's first turn.
        m_LastTurn = std::chrono::steady_clock::now();
        auto* turns = new QTimer(GetFileDialog());
        QObject::connect(turns, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            m_LongestStretch = std::max(m_LongestStretch, Seconds(m_LastTurn, now));
            m_LastTurn = now;
        });
        turns->start(0);
        return cIRFileDialog::OnInitDialog();
    }
    void OnFolderChange() override {
        const auto start = std::chrono::steady_clock::now();
        cIRFileDialog::OnFolderChange();
        m_Seconds = Seconds(start, std::chrono::steady_clock::now());
        // Closed after a few more turns of the loop, so the stretch that holds the folder change ends.
        if (QFileDialog* d = GetFileDialog()) QTimer::singleShot(20, d, &QFileDialog::reject);
    }

private:
    static double Seconds(std::chrono::steady_clock::time_point from,
                          std::chrono::steady_clock::time_point to) {
        return std::chrono::duration<double>(to - from).count();
    }
    std::chrono::steady_clock::time_point m_LastTurn;
};

struct S_Visit {
    double seconds;        // the folder change's (negative: it never came)
    double longestStretch; // without the event loop
};

// Runs the Open dialog in the folder once.
S_Visit VisitFolder(const S_Folder& folder) {
    const std::wstring start = folder.path.wstring();
    cTimedOpenDialog dlg;
    dlg.m_ofn.lpstrInitialDir = start.c_str();
    CString path;
    dlg.Ask(CString(L"Open"), L"bmp", L"Vazira-HX Series(*.bmp)\0*.bmp\0\0", path);
    return {dlg.m_Seconds, dlg.m_LongestStretch};
}

// Times first visits of the folder, each after its thumbnails were removed and `prepare` ran.
void TimeFirstVisits(benchmark::State& state, const S_Folder& folder, const std::function<void()>& prepare) {
    double stretches = 0, missing = 0;
    for (auto _ : state) {
        folder.RemoveThumbnails();
        prepare();
        const S_Visit visit = VisitFolder(folder);
        if (visit.seconds < 0) {
            state.SkipWithError("the dialog never showed the folder");
            return;
        }
        state.SetIterationTime(visit.seconds);
        stretches += visit.longestStretch;
        missing += folder.count - folder.Thumbnails();
    }
    state.SetItemsProcessed(state.iterations() * folder.count);
    state.counters["stretch_ms"] = 1000 * stretches / static_cast<double>(state.iterations());
    // Thumbnails not made, per visit: a visit that skips snapshots is not timed like one that makes them all.
    state.counters["missing"] = missing / static_cast<double>(state.iterations());
}

void BM_ThumbnailsOfAFolder(benchmark::State& state) {
    S_Folder folder;
    TimeFirstVisits(state, folder, [] {});
}
BENCHMARK(BM_ThumbnailsOfAFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ThumbnailsOfAFolderAlreadyDone(benchmark::State& state) {
    S_Folder folder;
    cIRFileDialog::MakeThumbnails(folder.path.wstring());
    double stretches = 0;
    for (auto _ : state) {
        const S_Visit visit = VisitFolder(folder);
        if (visit.seconds < 0) {
            state.SkipWithError("the dialog never showed the folder");
            return;
        }
        state.SetIterationTime(visit.seconds);
        stretches += visit.longestStretch;
    }
    state.SetItemsProcessed(state.iterations() * kSnapshots);
    state.counters["stretch_ms"] = 1000 * stretches / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ThumbnailsOfAFolderAlreadyDone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The same, each visit right after every snapshot was written again (as a capture run or a copy leaves a
// folder): the reads wait until the newest files have been left alone for a moment.
void BM_ThumbnailsOfAFolderJustWritten(benchmark::State& state) {
    S_Folder folder;
    const fs::path sample = fs::path(VAZ_SOURCE_DIR) / "samples" / "hotspot.dez";
    TimeFirstVisits(state, folder, [&] {
        for (int i = 0; i < kSnapshots; ++i)
            fs::copy_file(sample, folder.path / ("s" + std::to_string(i) + ".dez"),
                          fs::copy_options::overwrite_existing);
    });
}
BENCHMARK(BM_ThumbnailsOfAFolderJustWritten)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// What another program does to every snapshot of a folder while the dialog visits it.
enum class E_Other {
    Nothing,
    DatedAhead,  // their times an hour ahead of the clock (a camera's clock ahead), set once
    HeldOpen,    // open for writing, never written (a sync client, an editor)
    FcntlLocked, // under a classic record lock for writing, never written
    Flocked,     // under an exclusive whole-file lock, never written
};

void BM_ThumbnailsOf200(benchmark::State& state, E_Other other) {
    S_Folder folder(200);
    std::vector<std::string> paths;
    for (int i = 0; i < folder.count; ++i) paths.push_back((folder.path / S_Folder::Snapshot(i)).string());
    if (other == E_Other::DatedAhead) {
        const timespec times[2] = {{std::time(nullptr) + 3600, 0}, {std::time(nullptr) + 3600, 0}};
        for (const std::string& p : paths) ::utimensat(AT_FDCWD, p.c_str(), times, 0);
    }
    using vaztest::E_Hold;
    const auto hold = other == E_Other::HeldOpen      ? E_Hold::OpenForWriting
                      : other == E_Other::FcntlLocked ? E_Hold::RecordLocked
                                                      : E_Hold::FileLocked;
    const bool holds = other != E_Other::Nothing && other != E_Other::DatedAhead;
    const vaztest::cHeldFiles program(holds ? paths : std::vector<std::string>{}, hold);
    if (!program.Holding()) {
        state.SkipWithError("the other process could not take the files");
        return;
    }
    TimeFirstVisits(state, folder, [] {});
}
const bool g_bThumbnailsOf200 = [] {
    const std::pair<const char*, E_Other> folders[] = {{"ordinary", E_Other::Nothing},
                                                       {"dated_ahead", E_Other::DatedAhead},
                                                       {"held_open", E_Other::HeldOpen},
                                                       {"fcntl_locked", E_Other::FcntlLocked},
                                                       {"flocked", E_Other::Flocked}};
    for (const auto& [name, other] : folders)
        benchmark::RegisterBenchmark((std::string("BM_ThumbnailsOf200/") + name).c_str(), BM_ThumbnailsOf200,
                                     other)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(5);
    return true;
}();

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarksInApplication(argc, argv);
}
