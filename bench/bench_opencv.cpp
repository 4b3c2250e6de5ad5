// The image pipeline side by side with OpenCV on the same scene in the same process: our build
// (cached and with its resample) against a cubic or linear resize, span to 8 bits and colour
// map, on one thread and on OpenCV's default threads. Built only where OpenCV is installed.
#include "bench_scene.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace {

using namespace bench_scene;

enum { kCached = 0, kLinear = 1, kCubic = 2 };

// OpenCV's form of a build: interp picks the resize (none: the zoomed array exists), threads 0
// means one thread and 1 OpenCV's default.
void BM_OpenCV(benchmark::State& state) {
    const int f = int(state.range(0)), interp = int(state.range(1));
    const bool turn = state.range(2) != 0, threaded = state.range(3) != 0;
    cDEZ dez;
    int low = 0, high = 0;
    LoadScene(dez, low, high);
    std::vector<std::int16_t> raw(dez.m_pRaw.get(), dez.m_pRaw.get() + kDezPixels);
    const cv::Mat src(kDezHeight, kDezWidth, CV_16S, raw.data());
    cv::Mat lut(256, 1, CV_8UC3);
    for (int i = 0; i < 256; ++i) {
        const auto L = std::uint8_t(i);
        lut.at<cv::Vec3b>(i) = {dez.m_Palette.GetBlue(L), dez.m_Palette.GetGreen(L), dez.m_Palette.GetRed(L)};
    }
    const double alpha = 255.0 / (high - low), beta = -low * alpha;
    const cv::Size size(kDezWidth * f, kDezHeight * f);
    cv::Mat zoomed, turned, levels, colour;
    cv::resize(src, zoomed, size, 0, 0, cv::INTER_CUBIC);
    cv::setNumThreads(threaded ? -1 : 0);
    for (auto _ : state) {
        if (interp != kCached)
            cv::resize(src, zoomed, size, 0, 0, interp == kCubic ? cv::INTER_CUBIC : cv::INTER_LINEAR);
        const cv::Mat* values = &zoomed;
        if (turn) {
            cv::rotate(zoomed, turned, cv::ROTATE_90_COUNTERCLOCKWISE);
            values = &turned;
        }
        values->convertTo(levels, CV_8U, alpha, beta);
        cv::applyColorMap(levels, colour, lut);
        benchmark::DoNotOptimize(colour.data);
    }
    cv::setNumThreads(-1);
    state.SetItemsProcessed(state.iterations() * kDezPixels * f * f);
}

void Ours(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{1, 2, 3, 4}, {0}, {1}})
        ->Args({4, 1, 1})
        ->Args({3, 0, 0})
        ->Args({4, 0, 0})
        ->ArgNames({"f", "turn", "avx2"});
}

void Theirs(benchmark::internal::Benchmark* b) {
    b->ArgNames({"f", "interp", "turn", "threads"});
    for (int threads : {0, 1}) {
        for (int f : {1, 2, 3, 4}) b->Args({f, kCubic, 0, threads});
        b->Args({4, kLinear, 0, threads})->Args({4, kCached, 0, threads})->Args({4, kCubic, 1, threads});
    }
}

BENCHMARK(BM_WriteBuffersFloor)->Arg(4)->ArgName("f")->Apply([](auto* b) { WithMin(b); });
BENCHMARK(BM_BuildImage)->Apply(Ours)->Apply([](auto* b) { WithMin(b); });
BENCHMARK(BM_ResampleAndBuild)->Apply(Ours)->Apply([](auto* b) { WithMin(b); });
BENCHMARK(BM_OpenCV)->Apply(Theirs)->Apply([](auto* b) { WithMin(b); });

} // namespace

BENCHMARK_MAIN();
