// Snapshot core: loading, image building at every factor, temperatures, the floor of writing an
// image's buffers, and a baseline that only maps an image's worth of values through span and palette.
#include "bench_scene.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace bench_scene;

void BM_LoadSnapshot(benchmark::State& state) {
    const auto bytes = SnapshotBytes();
    cDEZ dez;
    for (auto _ : state) {
        dez.Reset();
        bool ok = dez.ParseHeader(bytes.data(), bytes.size()) && dez.UnpackPixels(kDezWidth, kDezHeight);
        dez.SetDefaultIsotherms(false);
        int low = 0, high = 0;
        dez.RobustRange(low, high);
        benchmark::DoNotOptimize(ok);
        benchmark::DoNotOptimize(low + high);
    }
}
BENCHMARK(BM_LoadSnapshot);

// One frame of a live capture or a recorded sequence: the record takes a new snapshot, as the reply
// receiver gives it, and its image is built at the view's factor.
void BM_NewSnapshotImage(benchmark::State& state) {
    const int f = int(state.range(0));
    const auto bytes = SnapshotBytes();
    cDEZ dez;
    dez.SetPalette(cIronbowLookup());
    for (auto _ : state) {
        dez.Reset();
        if (!dez.ParseHeader(bytes.data(), bytes.size()) || !dez.UnpackPixels(kDezWidth, kDezHeight))
            state.SkipWithError("unreadable snapshot");
        dez.m_bLoaded = true;
        dez.SetDefaultIsotherms(false);
        int low = 0, high = 0;
        dez.RobustRange(low, high);
        dez.Resample(kDezWidth, kDezHeight, f);
        benchmark::DoNotOptimize(dez.BuildImage(kDezWidth, kDezHeight, f, low, high, 0));
    }
}
BENCHMARK(BM_NewSnapshotImage)->Arg(3)->ArgName("f")->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_BuildImage)
    ->ArgsProduct({{1, 2, 3, 4}, {0}, {1}})
    ->Args({4, 1, 1})
    ->ArgNames({"f", "turn", "avx2"});

BENCHMARK(BM_ResampleAndBuild)->ArgsProduct({{3, 4}, {0}, {1}})->ArgNames({"f", "turn", "avx2"});
BENCHMARK(BM_WriteBuffersFloor)->Arg(4)->ArgName("f");

void BM_RawToTemperature(benchmark::State& state) {
    cDEZ dez;
    int low = 0, high = 0;
    LoadScene(dez, low, high);
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < kDezPixels; ++i) sum += dez.RawToTemperature(dez.m_pRaw[i], 0.95);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kDezPixels);
}
BENCHMARK(BM_RawToTemperature);

// Baseline: an image-sized array of values (the factor-4 resampled scene) mapped through the
// span and the palette, nothing else.
void BM_BaselineSpanPalette(benchmark::State& state) {
    const int f = int(state.range(0));
    cDEZ dez;
    int low = 0, high = 0;
    LoadScene(dez, low, high);
    const int n = kDezPixels * f * f;
    const int* values = dez.Resample(kDezWidth, kDezHeight, f);
    const cColourPalette& pal = dez.m_Palette;
    std::vector<std::uint8_t> out(3 * std::size_t(n));
    for (auto _ : state) {
        const double k = 255.0 / (high - low);
        std::uint8_t* o = out.data();
        for (int i = 0; i < n; ++i) {
            const int t = TruncToInt((values[i] - low) * k);
            const auto level = std::uint8_t(t >= 255 ? 255 : (t <= 0 ? 0 : t));
            o[3 * i] = pal.GetBlue(level);
            o[3 * i + 1] = pal.GetGreen(level);
            o[3 * i + 2] = pal.GetRed(level);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_BaselineSpanPalette)->Arg(1)->Arg(4)->ArgName("f");

} // namespace

BENCHMARK_MAIN();
