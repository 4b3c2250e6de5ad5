// Runs a program as a child for the whole-process benchmarks (start-up, idle): its first paint on the screen
// as it reports it ("first-paint NS" on standard output with VAZ_FIRST_PAINT set), its peak memory, and what
// /proc tells of its CPU time and wakeups.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace benchrun {

inline long long NowNs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

// A started child: its pid, the start time and the pipe of its standard output.
struct S_Child {
    pid_t pid = -1;
    long long startNs = 0;
    int out = -1;
};

// Starts `argv` with VAZ_FIRST_PAINT=probe ("exit" makes it quit after the report).
inline S_Child Start(const std::vector<std::string>& args, const char* probe) {
    int out[2];
    if (pipe(out) != 0) return {};
    S_Child c;
    c.startNs = NowNs();
    c.pid = fork();
    if (c.pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        setenv("VAZ_FIRST_PAINT", probe, 1);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    c.out = out[0];
    return c;
}

// Milliseconds from the start to the reported first paint; -1 when the child ended without one.
inline double WaitFirstPaint(const S_Child& c) {
    std::string text;
    char buffer[256];
    for (ssize_t n; text.find('\n', text.find("first-paint ")) == std::string::npos &&
                    (n = read(c.out, buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    const std::size_t at = text.find("first-paint ");
    return at == std::string::npos ? -1 : (std::atoll(text.c_str() + at + 12) - c.startNs) / 1e6;
}

// Waits for the child's end: its exit status (-1 for a signal), peak resident memory in MB and, when asked,
// what the system counted of its whole run.
inline int Reap(S_Child& c, double* peakMb = nullptr, rusage* whole = nullptr) {
    int status = 0;
    rusage usage{};
    wait4(c.pid, &status, 0, &usage);
    if (c.out >= 0) close(c.out);
    c.out = -1;
    if (peakMb) *peakMb = usage.ru_maxrss / 1024.0;
    if (whole) *whole = usage;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// CPU time of all threads in seconds (the scheduler's run time, in nanoseconds: the clock ticks of
// /proc/PID/stat are too coarse for an idle program) and wakeups (voluntary context switches).
struct S_Usage {
    double cpuSeconds = 0;
    long long wakeups = 0;
};

inline S_Usage ReadUsage(pid_t pid) {
    S_Usage u;
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/task", static_cast<int>(pid));
    if (DIR* dir = opendir(path)) {
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.') continue;
            const std::string task = std::string(path) + "/" + e->d_name;
            if (FILE* f = std::fopen((task + "/schedstat").c_str(), "r")) {
                unsigned long long ns = 0;
                if (std::fscanf(f, "%llu", &ns) == 1) u.cpuSeconds += static_cast<double>(ns) / 1e9;
                std::fclose(f);
            }
            if (FILE* f = std::fopen((task + "/status").c_str(), "r")) {
                char line[256];
                long long v = 0;
                while (std::fgets(line, sizeof line, f))
                    if (std::sscanf(line, "voluntary_ctxt_switches: %lld", &v) == 1) u.wakeups += v;
                std::fclose(f);
            }
        }
        closedir(dir);
    }
    return u;
}

// Writes a 24-bit .bmp of width x height with a smooth gradient: the peer's picture.
inline bool WriteGradientBmp(const std::string& path, int width, int height) {
    const int stride = (width * 3 + 3) & ~3;
    const unsigned size = 54u + static_cast<unsigned>(stride) * static_cast<unsigned>(height);
    std::vector<unsigned char> bytes(size, 0);
    auto put32 = [&](int at, unsigned v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    bytes[0] = 'B', bytes[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<unsigned>(width));
    put32(22, static_cast<unsigned>(height));
    bytes[26] = 1, bytes[28] = 24;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = &bytes[54 + static_cast<std::size_t>(y) * stride + 3 * x];
            p[0] = static_cast<unsigned char>(255 * y / height);
            p[1] = static_cast<unsigned char>(255 * x / width);
            p[2] = static_cast<unsigned char>(255 - 255 * x / width);
        }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace benchrun
