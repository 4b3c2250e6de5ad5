// The document: a sample snapshot opened to the applied state (read, checked, parsed, cursors and every
// display object fed), the comma-separated export of one snapshot, and the settings file read cold and
// then from what was kept.
#include "ZidoredDoc.h"
#include "app/profile.h"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path kSample = fs::path(VAZ_SOURCE_DIR) / "samples/hotspot.dez";

void Quiet() {
    SetZidoredMessageHandler([](UINT, UINT) { return IDOK; });
    SetZidoredTextMessageHandler([](const std::wstring&, UINT) { return IDOK; });
}

void BM_OpenToApplied(benchmark::State& state) {
    Quiet();
    CZidoredDoc doc;
    const std::wstring path = kSample.wstring();
    for (auto _ : state) {
        if (!doc.OnOpenDocument(path.c_str())) state.SkipWithError("open failed");
        benchmark::DoNotOptimize(doc.GetCursor(kHotCursor)->Temperature);
    }
}
BENCHMARK(BM_OpenToApplied)->Unit(benchmark::kMillisecond);

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The image viewer's first image of a snapshot just adopted (the open itself not timed), against
// a rebuild of the same snapshot's image, as a change of span or palette makes it.
void FirstImage(benchmark::State& state, bool reopen) {
    Quiet();
    CZidoredDoc doc;
    const std::wstring path = kSample.wstring();
    cArrayDisplay* view = doc.GetArrayDisplay();
    const RECT area{0, 0, 480, 360};
    view->SetArea(&area);
    if (!doc.OnOpenDocument(path.c_str())) state.SkipWithError("open failed");
    view->Draw(nullptr);
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (reopen) {
            if (!doc.OnOpenDocument(path.c_str())) state.SkipWithError("open failed");
        } else {
            view->InvalidateImage(0);
        }
        const long before = MinorFaults();
        state.ResumeTiming();
        view->Draw(nullptr);
        state.PauseTiming();
        faults += MinorFaults() - before;
        state.ResumeTiming();
    }
    state.counters["faults"] = benchmark::Counter(double(faults), benchmark::Counter::kAvgIterations);
}
void BM_FirstImageAfterOpen(benchmark::State& state) {
    FirstImage(state, true);
}
BENCHMARK(BM_FirstImageAfterOpen)->Unit(benchmark::kMicrosecond);
void BM_ImageRebuilt(benchmark::State& state) {
    FirstImage(state, false);
}
BENCHMARK(BM_ImageRebuilt)->Unit(benchmark::kMicrosecond);

void BM_WriteCsv(benchmark::State& state) {
    Quiet();
    CZidoredDoc doc;
    if (!doc.OnOpenDocument(kSample.wstring().c_str())) state.SkipWithError("open failed");
    const std::string out =
        (fs::temp_directory_path() / ("bench_doc_" + std::to_string(::getpid()) + ".csv")).string();
    for (auto _ : state) {
        if (!doc.WriteCsv(out)) state.SkipWithError("write failed");
    }
    fs::remove(out);
}
BENCHMARK(BM_WriteCsv)->Unit(benchmark::kMillisecond);

// The text alone: what the export costs before the file system's flush.
void BM_CsvText(benchmark::State& state) {
    Quiet();
    CZidoredDoc doc;
    if (!doc.OnOpenDocument(kSample.wstring().c_str())) state.SkipWithError("open failed");
    for (auto _ : state) benchmark::DoNotOptimize(doc.CsvText());
}
BENCHMARK(BM_CsvText)->Unit(benchmark::kMillisecond);

// A settings file of 1 MiB: 40 sections of many values.
std::string MakeSettingsFile() {
    const std::string path =
        (fs::temp_directory_path() / ("bench_doc_" + std::to_string(::getpid()) + ".ini")).string();
    std::string text;
    for (int s = 0; text.size() < cProfileFile::kMaxSize - 4096; ++s) {
        text += "[Section " + std::to_string(s) + "]\n";
        for (int v = 0; v < 1000 && text.size() < cProfileFile::kMaxSize - 4096; ++v)
            text += "Value" + std::to_string(v) + "=" + std::to_string(v * 7) + "\n";
    }
    text += "[Vazira-HX Imager]\nLanguage=8\n";
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

void BM_SettingsFirstRead1MiB(benchmark::State& state) {
    const std::string path = MakeSettingsFile();
    for (auto _ : state) {
        // A new file each time (same contents, new inode): nothing kept can serve it.
        state.PauseTiming();
        fs::copy_file(path, path + ".new", fs::copy_options::overwrite_existing);
        fs::rename(path + ".new", path);
        state.ResumeTiming();
        benchmark::DoNotOptimize(cProfileFile(path).Read("Vazira-HX Imager", "Language"));
    }
    fs::remove(path);
}
BENCHMARK(BM_SettingsFirstRead1MiB)->Unit(benchmark::kMillisecond);

void BM_SettingsKeptRead1MiB(benchmark::State& state) {
    const std::string path = MakeSettingsFile();
    cProfileFile(path).Read("Vazira-HX Imager", "Language");
    for (auto _ : state) benchmark::DoNotOptimize(cProfileFile(path).Read("Vazira-HX Imager", "Language"));
    fs::remove(path);
}
BENCHMARK(BM_SettingsKeptRead1MiB)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
