// The program left alone on a sample beside a minimal Qt program showing an image (peer/qt_image_viewer.cpp),
// alone and with a 50 ms timer that does nothing (the view's repaint poll runs at that period: the floor of
// a program that must wake as often): the share of a core each uses and its wakeups a second (voluntary
// context switches of all its threads), from /proc over an idle spell that starts a settling pause after the
// first paint reached the screen. All run side by side over the same spell, so that they share the
// machine's load; further programs (an earlier build) run beside them on the same sample. Run it under
// `xvfb-run -a` for a real X server.
//     bench_idle [SECONDS [PROGRAM SAMPLE [PROGRAM...]]]
#include "child_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct S_Idle {
    double cpuPercent = -1;
    double wakeupsPerSecond = -1;
};

// Runs the programs side by side, so that they share the machine's load, over one idle spell.
std::vector<S_Idle> Measure(const std::vector<std::vector<std::string>>& runs, int seconds) {
    std::vector<benchrun::S_Child> children;
    bool painted = true;
    for (const auto& args : runs) {
        children.push_back(benchrun::Start(args, "1"));
        painted = benchrun::WaitFirstPaint(children.back()) >= 0 && painted;
    }
    std::vector<S_Idle> r(runs.size());
    if (painted) {
        sleep(2); // let the start-ups' last work settle
        std::vector<benchrun::S_Usage> before;
        for (const auto& c : children) before.push_back(benchrun::ReadUsage(c.pid));
        const long long t0 = benchrun::NowNs();
        sleep(static_cast<unsigned>(seconds));
        const double wall = (benchrun::NowNs() - t0) / 1e9;
        for (std::size_t i = 0; i < children.size(); ++i) {
            const benchrun::S_Usage after = benchrun::ReadUsage(children[i].pid);
            r[i].cpuPercent = 100.0 * (after.cpuSeconds - before[i].cpuSeconds) / wall;
            r[i].wakeupsPerSecond = static_cast<double>(after.wakeups - before[i].wakeups) / wall;
        }
    }
    for (auto& c : children) {
        kill(c.pid, SIGTERM);
        benchrun::Reap(c);
    }
    return r;
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const std::string program = argc > 3 ? argv[2] : VAZ_PROGRAM;
    const std::string sample = argc > 3 ? argv[3] : VAZ_SAMPLE;
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char folder[] = "/tmp/bench_idle_XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string picture = std::string(folder) + "/picture.bmp";
    setenv("XDG_CONFIG_HOME", folder, 1);
    if (!benchrun::WriteGradientBmp(picture, 640, 480)) return 1;
    // The peer's tick is set in its environment only.
    std::vector<std::vector<std::string>> runs = {
        {VAZ_PEER, picture}, {"/usr/bin/env", "VAZ_PEER_TICK_MS=50", VAZ_PEER, picture}, {program, sample}};
    for (int i = 4; i < argc; ++i) runs.push_back({argv[i], sample});
    const std::vector<S_Idle> r = Measure(runs, seconds);
    std::remove(picture.c_str());
    rmdir(folder);
    if (std::any_of(r.begin(), r.end(), [](const S_Idle& m) { return m.cpuPercent < 0; })) {
        std::fprintf(stderr, "a program did not report its first paint\n");
        return 1;
    }
    std::printf(
        "idle over %d s, side by side: minimal Qt viewer %.3f %% of a core, %.1f wakeups/s; with a 50 ms "
        "timer %.3f %%, %.1f wakeups/s\n",
        seconds, r[0].cpuPercent, r[0].wakeupsPerSecond, r[1].cpuPercent, r[1].wakeupsPerSecond);
    for (std::size_t i = 2; i < r.size(); ++i)
        std::printf("  %s: %.3f %% of a core (%.2f x the viewer with the timer), %.1f wakeups/s\n",
                    runs[i][0].c_str(), r[i].cpuPercent,
                    r[1].cpuPercent > 0 ? r[i].cpuPercent / r[1].cpuPercent : 0.0, r[i].wakeupsPerSecond);
    return 0;
}
