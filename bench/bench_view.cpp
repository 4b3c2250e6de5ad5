// The view's full repaint: all six viewers (image, colour bar, span selector, readings, both profiles)
// invalidated and painted at a 1280 x 960 client on a sample snapshot, as the 50 ms timer may ask, and shown:
// Qt paints the windows from their backing images and flushes the top-level window, as it does on screen.
#include "ZidoredDoc.h"
#include "ZidoredView.h"
#include "app/frame.h"
#include "app_bench_main.h"
#include "ui/testing.h"

#include <QWidget>
#include <benchmark/benchmark.h>

namespace {

void BM_FullRepaintOfSixViewers(benchmark::State& state) {
    CZidoredDoc doc;
    if (!doc.OnOpenDocument(VAZ_SAMPLE)) {
        state.SkipWithError("sample not readable");
        return;
    }
    CWnd host;
    host.CreateEx(0, nullptr, L"host", WS_POPUP | WS_VISIBLE, 0, 0, 1280, 960, nullptr, 0);
    auto* view = new CZidoredView;
    CCreateContext context;
    context.m_pCurrentDoc = &doc;
    view->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, CRect(0, 0, 1280, 960), &host, AFX_IDW_PANE_FIRST,
                 &context);
    view->OnInitialUpdate();
    view->OnCursorList();
    view->OnProfiles();
    vaztest::PumpMessages();
    cObjectViewer* viewers[] = {&view->ImageViewer(),       &view->ColourBarViewer(),
                                &view->SpanViewer(),        &view->ReadingsViewer(),
                                &view->HorzProfileViewer(), &view->VertProfileViewer()};
    for (auto _ : state) {
        for (cObjectViewer* v : viewers) v->InvalidateRect(nullptr, TRUE);
        for (cObjectViewer* v : viewers) v->UpdateWindow();
        vaztest::WidgetOf(host)->repaint();
    }
    view->DestroyWindow();
    host.DestroyWindow();
}
BENCHMARK(BM_FullRepaintOfSixViewers)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarksInApplication(argc, argv);
}
