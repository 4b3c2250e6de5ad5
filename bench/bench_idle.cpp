// The program left alone on a sample beside a minimal Qt program showing an image (peer/qt_image_viewer.cpp):
// the share of a core each uses and its wakeups a second (voluntary context switches of all its threads),
// from /proc over an idle spell that starts a settling pause after the first paint reached the screen. Run it
// under `xvfb-run -a` for a real X server.
//     bench_idle [SECONDS [PROGRAM SAMPLE]]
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

S_Idle Measure(const std::vector<std::string>& args, int seconds) {
    benchrun::S_Child child = benchrun::Start(args, "1");
    S_Idle r;
    if (benchrun::WaitFirstPaint(child) >= 0) {
        sleep(2); // let the start-up's last work settle
        const benchrun::S_Usage before = benchrun::ReadUsage(child.pid);
        const long long t0 = benchrun::NowNs();
        sleep(static_cast<unsigned>(seconds));
        const benchrun::S_Usage after = benchrun::ReadUsage(child.pid);
        const double wall = (benchrun::NowNs() - t0) / 1e9;
        r.cpuPercent = 100.0 * (after.cpuSeconds - before.cpuSeconds) / wall;
        r.wakeupsPerSecond = static_cast<double>(after.wakeups - before.wakeups) / wall;
    }
    kill(child.pid, SIGTERM);
    benchrun::Reap(child);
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
    const S_Idle ours = Measure({program, sample}, seconds);
    const S_Idle peer = Measure({VAZ_PEER, picture}, seconds);
    std::remove(picture.c_str());
    rmdir(folder);
    if (ours.cpuPercent < 0 || peer.cpuPercent < 0) {
        std::fprintf(stderr, "a program did not report its first paint\n");
        return 1;
    }
    std::printf("idle over %d s: program %.2f %% of a core, %.1f wakeups/s; minimal Qt viewer %.2f %%, %.1f "
                "wakeups/s\n",
                seconds, ours.cpuPercent, ours.wakeupsPerSecond, peer.cpuPercent, peer.wakeupsPerSecond);
    return 0;
}
