// The run of a benchmark program that needs the window layer: the application (headless unless a display
// is asked for) lives around every benchmark.
#pragma once

#include "ui/testing.h"

#include <benchmark/benchmark.h>

inline int RunBenchmarksInApplication(int argc, char** argv) {
    vaztest::S_TestApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
