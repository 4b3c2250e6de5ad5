// Thumbnails of a folder of 1000 snapshots, as the Open dialog makes them on entering the folder: listing,
// loading, rendering and writing each missing ".bmp". Reported per snapshot.
#include "IRFileDialog.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kSnapshots = 1000;

struct S_Folder {
    S_Folder() {
        char pattern[] = "/tmp/vaz_bench_thumbs_XXXXXX";
        path = mkdtemp(pattern);
        const fs::path sample = fs::path(__FILE__).parent_path() / ".." / "samples" / "hotspot.dez";
        for (int i = 0; i < kSnapshots; ++i) fs::copy_file(sample, path / ("s" + std::to_string(i) + ".dez"));
    }
    ~S_Folder() { fs::remove_all(path); }
    void RemoveThumbnails() const {
        for (const auto& e : fs::directory_iterator(path))
            if (e.path().extension() == ".bmp") fs::remove(e.path());
    }
    fs::path path;
};

void BM_ThumbnailsOfAFolder(benchmark::State& state) {
    S_Folder folder;
    const std::wstring where = folder.path.wstring();
    int made = 0;
    for (auto _ : state) {
        made = cIRFileDialog::MakeThumbnails(where);
        state.PauseTiming();
        folder.RemoveThumbnails();
        state.ResumeTiming();
    }
    if (made != kSnapshots) state.SkipWithError("not every thumbnail was made");
    state.SetItemsProcessed(state.iterations() * kSnapshots);
}
BENCHMARK(BM_ThumbnailsOfAFolder)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// A second visit: every thumbnail is there, only the listing and the checks run.
void BM_ThumbnailsOfAFolderAlreadyDone(benchmark::State& state) {
    S_Folder folder;
    const std::wstring where = folder.path.wstring();
    cIRFileDialog::MakeThumbnails(where);
    for (auto _ : state) benchmark::DoNotOptimize(cIRFileDialog::MakeThumbnails(where));
    state.SetItemsProcessed(state.iterations() * kSnapshots);
}
BENCHMARK(BM_ThumbnailsOfAFolderAlreadyDone)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
