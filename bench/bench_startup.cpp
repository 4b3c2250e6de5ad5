// Start-up of the real program on a sample beside a minimal Qt program showing a 640 x 480 image
// (peer/qt_image_viewer.cpp), run in turns: the time from process start until the first picture is on the
// screen (each program reports it after its first paint reached the display server), and the peak resident
// memory; and, steadier than the wall time on a busy machine, the CPU time and page faults of each whole run
// (to its exit). Beside them, the floor of a window like the program's: a plain Qt main window of its size
// with a menu bar, toolbar, status bar, a tabbed page and the image (peer/qt_main_window.cpp). Run it under
// `xvfb-run -a` for a real X server (offscreen otherwise, where "on the screen" is Qt's flush).
//     bench_startup [RUNS [PROGRAM SAMPLE]]
#include "child_run.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct S_Figures {
    std::vector<double> ms, mb, cpuMs, faults;
    double Median(std::vector<double>& v) const {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    }
};

bool RunOnce(const std::vector<std::string>& args, S_Figures& into) {
    benchrun::S_Child child = benchrun::Start(args, "exit");
    const double ms = benchrun::WaitFirstPaint(child);
    double mb = 0;
    rusage whole{};
    const int status = benchrun::Reap(child, &mb, &whole);
    if (status != 0 || ms < 0) {
        std::fprintf(stderr, "%s: failed (status %d)\n", args[0].c_str(), status);
        return false;
    }
    into.ms.push_back(ms);
    into.mb.push_back(mb);
    auto millis = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
    into.cpuMs.push_back(millis(whole.ru_utime) + millis(whole.ru_stime));
    into.faults.push_back(static_cast<double>(whole.ru_minflt + whole.ru_majflt));
    return true;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const std::string program = argc > 3 ? argv[2] : VAZ_PROGRAM;
    const std::string sample = argc > 3 ? argv[3] : VAZ_SAMPLE;
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    char folder[] = "/tmp/bench_startup_XXXXXX";
    if (!mkdtemp(folder)) return 1;
    const std::string picture = std::string(folder) + "/picture.bmp";
    setenv("XDG_CONFIG_HOME", folder, 1); // the program's settings start empty and stay out of the user's
    if (!benchrun::WriteGradientBmp(picture, 640, 480)) return 1;
    const std::vector<std::string> ours{program, sample}, peer{VAZ_PEER, picture}, floor{VAZ_FLOOR, picture};
    S_Figures a, b, c;
    if (!RunOnce(ours, a) || !RunOnce(peer, b) || !RunOnce(floor, c)) return 1; // warm the file cache
    a = {}, b = {}, c = {};
    for (int i = 0; i < runs; ++i)
        if (!RunOnce(ours, a) || !RunOnce(peer, b) || !RunOnce(floor, c)) return 1;
    const double aMs = a.Median(a.ms), bMs = b.Median(b.ms), aMb = a.Median(a.mb), bMb = b.Median(b.mb);
    std::printf(
        "start to picture on screen: program %.1f ms, minimal Qt viewer %.1f ms: %.2f x (medians of %d)\n",
        aMs, bMs, aMs / bMs, runs);
    std::printf("peak resident memory: program %.1f MB, minimal Qt viewer %.1f MB: %.2f x\n", aMb, bMb,
                aMb / bMb);
    const double aCpu = a.Median(a.cpuMs), bCpu = b.Median(b.cpuMs), aPf = a.Median(a.faults),
                 bPf = b.Median(b.faults);
    std::printf("whole run: CPU program %.0f ms, minimal Qt viewer %.0f ms: %.2f x; page faults %.0f, %.0f: "
                "%.2f x\n",
                aCpu, bCpu, aCpu / bCpu, aPf, bPf, aPf / bPf);
    const double cMs = c.Median(c.ms), cMb = c.Median(c.mb), cCpu = c.Median(c.cpuMs),
                 cPf = c.Median(c.faults);
    std::printf("floor, a Qt main window like the program's: %.1f ms, %.1f MB, CPU %.0f ms, page faults %.0f "
                "(%.2f x, %.2f x, %.2f x, %.2f x the minimal viewer)\n",
                cMs, cMb, cCpu, cPf, cMs / bMs, cMb / bMb, cCpu / bCpu, cPf / bPf);
    std::remove(picture.c_str());
    rmdir(folder);
    return 0;
}
