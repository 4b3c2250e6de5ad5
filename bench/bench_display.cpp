// One paint of the main image at 640 x 480: colour image built from the snapshot, stretched, overlays drawn.
#include "../tests/display/offscreen_paint.h"
#include "ZidoredDoc.h"
#include "app_bench_main.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace {

// A loaded snapshot with a smooth scene and a hot spot, five cursors, both profile lines and the area box.
struct S_Scene {
    CZidoredDoc doc;
    S_Scene() {
        cDEZ& s = *doc.GetSnapshot();
        s.m_bLoaded = true;
        s.m_pRaw = std::make_unique<int[]>(kDezPixels);
        for (int y = 0; y < kDezHeight; ++y)
            for (int x = 0; x < kDezWidth; ++x)
                s.m_pRaw[y * kDezWidth + x] =
                    2000 + 3 * x + 2 * y +
                    int(800 * std::exp(-((x - 100) * (x - 100) + (y - 50) * (y - 50)) / 200.0));
        s.m_nSpanLow = 2000;
        s.m_nSpanHigh = 3300;
        doc.SetPalette(s.m_PaletteIds[1]);
        cArrayDisplay& image = *doc.GetArrayDisplay();
        image.SetInterpolation(3);
        image.SetImage(&s);
        for (int i = 0; i < 5; ++i)
            *doc.GetCursor(i) = S_Cursor{1, 1, L"Cursor", 20 + 25 * i, 15 + 20 * i, 0, 100};
        doc.SetProfilesShown(1);
        doc.OnAreaSelect();
        RECT area{0, 0, 640, 480};
        image.SetArea(&area);
    }
    void Paint() { thermaltest::PaintOffscreen(*doc.GetArrayDisplay(), 640, 480); }
};

// The colour image is rebuilt at every paint (a span drag).
void BM_MainImageFullPaint(benchmark::State& state) {
    S_Scene scene;
    for (auto _ : state) {
        scene.doc.GetArrayDisplay()->SetSpan(2000, 3300);
        scene.Paint();
        benchmark::DoNotOptimize(scene.doc.GetArrayDisplay()->GetOutput().GetBits());
    }
}
BENCHMARK(BM_MainImageFullPaint)->Unit(benchmark::kMillisecond);

// Only the overlays move (pointer, cursor drag): the cached colour image is stretched again.
void BM_MainImageRepaint(benchmark::State& state) {
    S_Scene scene;
    scene.Paint();
    for (auto _ : state) {
        scene.Paint();
        benchmark::DoNotOptimize(scene.doc.GetArrayDisplay()->GetOutput().GetBits());
    }
}
BENCHMARK(BM_MainImageRepaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarksInApplication(argc, argv);
}
