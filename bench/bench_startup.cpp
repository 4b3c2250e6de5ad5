// Start-up of the real program on a sample: time from process start to the end of the image viewer's
// first paint, and the peak resident memory, over several runs (median and worst). The program reports
// its first paint on standard output when VAZ_FIRST_PAINT is set ("exit": and then quits).
//     bench_startup [PROGRAM [SAMPLE [RUNS]]]   (QT_QPA_PLATFORM=offscreen without a display)
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

long long NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

struct S_Run {
    double firstPaintMs = -1;
    double peakMb = 0;
    int status = -1;
};

S_Run RunOnce(const std::string& program, const std::string& sample) {
    int out[2];
    if (pipe(out) != 0) return {};
    const long long start = NowNs();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        setenv("VAZ_FIRST_PAINT", "exit", 1);
        execl(program.c_str(), program.c_str(), sample.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    S_Run r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.peakMb = usage.ru_maxrss / 1024.0;
    const std::size_t at = text.find("first-paint ");
    if (at != std::string::npos) r.firstPaintMs = (std::atoll(text.c_str() + at + 12) - start) / 1e6;
    return r;
}

} // namespace

int main(int argc, char** argv) {
    const std::string program = argc > 1 ? argv[1] : VAZ_PROGRAM;
    const std::string sample = argc > 2 ? argv[2] : VAZ_SAMPLE;
    const int runs = argc > 3 ? std::max(1, std::atoi(argv[3])) : 10;
    if (!std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::vector<double> times, peaks;
    RunOnce(program, sample); // warm the file cache
    for (int i = 0; i < runs; ++i) {
        const S_Run r = RunOnce(program, sample);
        if (r.status != 0 || r.firstPaintMs < 0) {
            std::fprintf(stderr, "run %d failed (status %d)\n", i, r.status);
            return 1;
        }
        times.push_back(r.firstPaintMs);
        peaks.push_back(r.peakMb);
    }
    std::sort(times.begin(), times.end());
    std::sort(peaks.begin(), peaks.end());
    std::printf("start to first image paint: median %.1f ms, worst %.1f ms (%d runs)\n",
                times[times.size() / 2], times.back(), runs);
    std::printf("peak resident memory: median %.1f MB, worst %.1f MB\n", peaks[peaks.size() / 2],
                peaks.back());
    return 0;
}
