// A capture from the imager simulator through the real serial port and the capture dialog: from the
// request to the snapshot in the record, against the reply's wire time at 115200 baud (10 bits a byte).
// The dialog polls every 200 ms and judges on the first quiet poll, so the aim is wire time + 0.4 s.
#include "CaptureDlg.h"
#include "app_bench_main.h"
#include "dez.h"
#include "sim_process.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr double kReplyBytes = 1024 + 256 + 38400 + 4;
constexpr double kWireSeconds = kReplyBytes * 10 / 115200;

void BM_CaptureAt115200(benchmark::State& state) {
    cSimProcess sim;
    cCommsPort port;
    if (sim.path.empty() || !port.Open(CString::FromUtf8(sim.path))) {
        state.SkipWithError("no simulator");
        return;
    }
    double worst = 0;
    for (auto _ : state) {
        cDEZ record;
        cCaptureDlg dlg;
        dlg.SetPort(&port);
        dlg.m_Snapshot = &record;
        const auto start = std::chrono::steady_clock::now();
        const INT_PTR result = dlg.DoModal();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (result != IDOK || !record.m_bLoaded) state.SkipWithError("capture failed");
        state.SetIterationTime(seconds);
        worst = std::max(worst, seconds);
    }
    state.counters["wire_s"] = kWireSeconds;
    state.counters["worst_over_wire_s"] = worst - kWireSeconds;
}
BENCHMARK(BM_CaptureAt115200)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return RunBenchmarksInApplication(argc, argv);
}
