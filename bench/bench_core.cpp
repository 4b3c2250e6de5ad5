// Snapshot core: loading, image building at every factor, temperatures, and a baseline that
// only maps an image's worth of values through span and palette.
#include "dez.h"
#include "numeric.h"
#include "pixel_encode.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

// A room near 22 °C with a warm object, a hot spot and a little noise (100 raw units a degree).
std::vector<int> Scene() {
    std::vector<int> raw(kDezPixels);
    std::uint32_t seed = 12345;
    for (int y = 0; y < kDezHeight; ++y) {
        for (int x = 0; x < kDezWidth; ++x) {
            seed = seed * 1664525u + 1013904223u;
            double t = 22.0 + 0.02 * x - 0.01 * y + double(seed >> 24) / 256.0 * 0.3;
            const double dx = x - 60, dy = y - 70, r2 = dx * dx + dy * dy;
            if (r2 < 900) t += 12.0 * (1.0 - r2 / 900.0);
            if (std::abs(x - 120) < 6 && std::abs(y - 30) < 5) t = 85.0;
            raw[y * kDezWidth + x] = TruncToInt(t * 100.0);
        }
    }
    return raw;
}

// The snapshot's bytes, as a file or the imager holds them.
std::vector<std::uint8_t> SnapshotBytes() {
    cDEZ rec;
    rec.m_nFormat = 1;
    rec.m_nCameraType = 1;
    rec.m_fRawPerDegree = 100.0f;
    rec.m_CameraBlock = {kDezHeaderSize, 256};
    rec.m_PixelBlock = {kDezHeaderSize + 256, kDezPixels * 2};
    rec.m_pPixelBlock = std::make_unique<std::uint8_t[]>(kDezPixels * 2);
    const auto raw = Scene();
    EncodePixels(raw.data(), rec.m_pPixelBlock.get());
    rec.m_bLoaded = true;
    std::size_t size = 0;
    const auto bytes = rec.BuildHeader(size);
    return std::vector<std::uint8_t>(bytes.get(), bytes.get() + size);
}

// A loaded record with the scene, Ironbow, default isotherm bands and its robust span.
void LoadScene(cDEZ& dez, int& low, int& high) {
    const auto bytes = SnapshotBytes();
    if (!dez.ParseHeader(bytes.data(), bytes.size()) || !dez.UnpackPixels(kDezWidth, kDezHeight))
        std::abort();
    dez.SetPalette(cIronbowLookup());
    dez.SetDefaultIsotherms(true);
    dez.RobustRange(low, high);
}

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

// Redrawing: the resampled array exists for the factor, as between changes of factor.
void BM_BuildImage(benchmark::State& state) {
    const int f = int(state.range(0));
    cDEZ dez;
    int low = 0, high = 0;
    LoadScene(dez, low, high);
    dez.m_nOrientation = std::uint8_t(state.range(1));
    dez.Resample(kDezWidth, kDezHeight, f);
    for (auto _ : state) benchmark::DoNotOptimize(dez.BuildImage(kDezWidth, kDezHeight, f, low, high, 3));
    state.SetItemsProcessed(state.iterations() * kDezPixels * f * f);
}
BENCHMARK(BM_BuildImage)->ArgsProduct({{1, 2, 3, 4}, {0}})->Args({4, 1})->ArgNames({"f", "turn"});

// A change of factor: interpolation and image together.
void BM_ResampleAndBuild(benchmark::State& state) {
    const int f = int(state.range(0));
    cDEZ dez;
    int low = 0, high = 0;
    LoadScene(dez, low, high);
    for (auto _ : state) {
        dez.Resample(kDezWidth, kDezHeight, f);
        benchmark::DoNotOptimize(dez.BuildImage(kDezWidth, kDezHeight, f, low, high, 3));
    }
    state.SetItemsProcessed(state.iterations() * kDezPixels * f * f);
}
BENCHMARK(BM_ResampleAndBuild)->Arg(3)->Arg(4)->ArgName("f");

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
