// Thumbnails of a folder of 1000 snapshots as the Open dialog makes them: the dialog runs in the application,
// starts in the folder, and the time is that of its folder change (listing, loading, rendering and writing
// each missing ".bmp"), in the heap the dialog and the application have built, as in the program. Reported
// per snapshot. A second visit finds every thumbnail there: only the listing and the checks run.
#include "IRFileDialog.h"
#include "app_bench_main.h"

#include <QFileDialog>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kSnapshots = 1000;

struct S_Folder {
    S_Folder() {
        char pattern[] = "/tmp/vaz_bench_thumbs_XXXXXX";
        path = mkdtemp(pattern);
        const fs::path sample = fs::path(VAZ_SOURCE_DIR) / "samples" / "hotspot.dez";
        for (int i = 0; i < kSnapshots; ++i) fs::copy_file(sample, path / ("s" + std::to_string(i) + ".dez"));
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
    fs::path path;
};

// The Open dialog, timing its folder change.
class cTimedOpenDialog : public cIRFileDialog {
public:
    cTimedOpenDialog() : cIRFileDialog(TRUE, FCIDM_SHVIEW_THUMBNAIL) { m_bMakeThumbnails = true; }
    double m_Seconds = -1;

protected:
    void OnFolderChange() override {
        const auto start = std::chrono::steady_clock::now();
        cIRFileDialog::OnFolderChange();
        m_Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (QFileDialog* d = GetFileDialog()) QTimer::singleShot(0, d, &QFileDialog::reject);
    }
};

// Runs the Open dialog in the folder once; the seconds its folder change took (negative: it never came).
double VisitFolder(const S_Folder& folder) {
    const std::wstring start = folder.path.wstring();
    cTimedOpenDialog dlg;
    dlg.m_ofn.lpstrInitialDir = start.c_str();
    CString path;
    dlg.Ask(CString(L"Open"), L"bmp", L"Vazira-HX Series(*.bmp)\0*.bmp\0\0", path);
    return dlg.m_Seconds;
}

void BM_ThumbnailsOfAFolder(benchmark::State& state) {
    S_Folder folder;
    for (auto _ : state) {
        folder.RemoveThumbnails();
        const double seconds = VisitFolder(folder);
        if (seconds < 0 || folder.Thumbnails() != kSnapshots) {
            state.SkipWithError("not every thumbnail was made");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kSnapshots);
}
BENCHMARK(BM_ThumbnailsOfAFolder)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ThumbnailsOfAFolderAlreadyDone(benchmark::State& state) {
    S_Folder folder;
    cIRFileDialog::MakeThumbnails(folder.path.wstring());
    for (auto _ : state) {
        const double seconds = VisitFolder(folder);
        if (seconds < 0) {
            state.SkipWithError("the dialog never showed the folder");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kSnapshots);
}
BENCHMARK(BM_ThumbnailsOfAFolderAlreadyDone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The same, each visit right after every snapshot was written again (as a capture run or a copy leaves a
// folder): the reads wait until the newest files have been left alone for a moment.
void BM_ThumbnailsOfAFolderJustWritten(benchmark::State& state) {
    S_Folder folder;
    const fs::path sample = fs::path(VAZ_SOURCE_DIR) / "samples" / "hotspot.dez";
    for (auto _ : state) {
        folder.RemoveThumbnails();
        for (int i = 0; i < kSnapshots; ++i)
            fs::copy_file(sample, folder.path / ("s" + std::to_string(i) + ".dez"),
                          fs::copy_options::overwrite_existing);
        const double seconds = VisitFolder(folder);
        if (seconds < 0 || folder.Thumbnails() != kSnapshots) {
            state.SkipWithError("not every thumbnail was made");
            return;
        }
        state.SetIterationTime(seconds);
    }
    state.SetItemsProcessed(state.iterations() * kSnapshots);
}
BENCHMARK(BM_ThumbnailsOfAFolderJustWritten)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarksInApplication(argc, argv);
}
