// The scene every benchmark works on, and the image-building benchmarks that the core
// benchmark and the side-by-side one both run.
#pragma once

#include "dez.h"
#include "dez_image_kernels.h"
#include "numeric.h"
#include "pixel_encode.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace bench_scene {

// A room near 22 °C with a warm object, a hot spot and a little noise (100 raw units a degree).
inline std::vector<int> Scene() {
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
inline std::vector<std::uint8_t> SnapshotBytes() {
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
inline void LoadScene(cDEZ& dez, int& low, int& high) {
    const auto bytes = SnapshotBytes();
    if (!dez.ParseHeader(bytes.data(), bytes.size()) || !dez.UnpackPixels(kDezWidth, kDezHeight))
        std::abort();
    dez.SetPalette(cIronbowLookup());
    dez.SetDefaultIsotherms(true);
    dez.RobustRange(low, high);
}

// Min alongside the mean, median and deviation of repeated runs.
inline benchmark::internal::Benchmark* WithMin(benchmark::internal::Benchmark* b) {
    return b->ComputeStatistics(
        "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

// Arguments f (factor), turn (orientation code) and, optionally, avx2 (0: the plain kernels).
// The plain kernels for the life of the object when asked for.
class PlainKernelsIf {
public:
    explicit PlainKernelsIf(bool plain) : m_eBefore(ActiveImageKernels()) {
        if (plain) UseImageKernels(eImageKernels::Plain);
    }
    ~PlainKernelsIf() { UseImageKernels(m_eBefore); }

private:
    eImageKernels m_eBefore;
};

// Builds the scene's image: with resample, each build follows a change of factor and resamples
// first; without, the resampled array exists for the factor, as on a redraw.
inline void BuildImages(benchmark::State& state, bool resample) {
    const int f = int(state.range(0));
    cDEZ dez;
    int low = 0, high = 0;
    LoadScene(dez, low, high);
    dez.m_nOrientation = std::uint8_t(state.range(1));
    const PlainKernelsIf plain(state.range(2) == 0);
    dez.Resample(kDezWidth, kDezHeight, f);
    for (auto _ : state) {
        if (resample) dez.Resample(kDezWidth, kDezHeight, f);
        benchmark::DoNotOptimize(dez.BuildImage(kDezWidth, kDezHeight, f, low, high, 3));
    }
    state.SetItemsProcessed(state.iterations() * kDezPixels * f * f);
}

inline void BM_BuildImage(benchmark::State& state) {
    BuildImages(state, false);
}

inline void BM_ResampleAndBuild(benchmark::State& state) {
    BuildImages(state, true);
}

// The floor of a build: the three buffers it leaves written at memory speed (the resampled
// array copied into the rotated one, the levels and the colour bytes filled).
inline void BM_WriteBuffersFloor(benchmark::State& state) {
    const int f = int(state.range(0));
    cDEZ dez;
    int low = 0, high = 0;
    LoadScene(dez, low, high);
    const std::size_t n = std::size_t(kDezPixels) * f * f;
    const int* values = dez.Resample(kDezWidth, kDezHeight, f);
    std::vector<int> rotated(n);
    std::vector<std::uint8_t> levels(n), colour(3 * n);
    std::uint8_t fill = 0;
    for (auto _ : state) {
        std::memcpy(rotated.data(), values, n * sizeof(int));
        std::memset(levels.data(), ++fill, n);
        std::memset(colour.data(), fill, 3 * n);
        benchmark::DoNotOptimize(rotated.data());
        benchmark::DoNotOptimize(levels.data());
        benchmark::DoNotOptimize(colour.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(n));
}

} // namespace bench_scene
