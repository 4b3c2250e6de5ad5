// A preloaded library for the benchmarks that emulates a slow disk: every fsync, fdatasync and syncfs of
// the process first waits VAZ_FSYNC_DELAY_MS milliseconds (0 or unset: no wait), then does the real one.
// At exit it says on standard error how many flushes it delayed, so a run shows that it was in effect.
//   LD_PRELOAD=build/bench/libfsync_delay.so VAZ_FSYNC_DELAY_MS=5 build/bin/bench_thumbnails
#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

std::atomic<long> g_delayed{0};

long DelayMs() {
    static const long ms = [] {
        const char* text = std::getenv("VAZ_FSYNC_DELAY_MS");
        return text ? std::strtol(text, nullptr, 10) : 0L;
    }();
    return ms;
}

void Delay() {
    const long ms = DelayMs();
    if (ms <= 0) return;
    ++g_delayed;
    const int saved = errno;
    timespec left{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
    errno = saved;
}

template <typename F> F Real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

struct S_Report {
    ~S_Report() {
        if (DelayMs() > 0)
            std::fprintf(stderr, "fsync_delay: %ld flushes delayed by %ld ms\n", g_delayed.load(), DelayMs());
    }
} g_report;

} // namespace

extern "C" {

int fsync(int fd) {
    static const auto real = Real<int (*)(int)>("fsync");
    Delay();
    return real(fd);
}

int fdatasync(int fd) {
    static const auto real = Real<int (*)(int)>("fdatasync");
    Delay();
    return real(fd);
}

int syncfs(int fd) {
    static const auto real = Real<int (*)(int)>("syncfs");
    Delay();
    return real(fd);
}

} // extern "C"
