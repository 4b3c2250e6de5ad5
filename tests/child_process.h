// Runs a piece of a test in a forked child process: unprivileged where the tests run as root (CI does), and
// with a file-size limit (SIGXFSZ ignored, so a write past it fails with EFBIG) where one is given.
// The child runs the piece as the test wrote it (it allocates, takes locks, may start a program), which is
// safe only when no other thread could hold a lock at the fork: the process forks only when it has one
// thread, and waits for the threads of earlier work to end first. Header only.
#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vaztest {

// The user and group "nobody" that a child drops to.
constexpr uid_t kNobody = 65534;

// The names of this process's threads but the calling one (/proc/self/task).
inline std::string OtherThreads() {
    std::string names;
    const std::string self = std::to_string(::gettid());
    DIR* dir = ::opendir("/proc/self/task");
    if (!dir) return "(/proc/self/task unreadable)";
    while (const dirent* e = ::readdir(dir)) {
        const std::string tid = e->d_name;
        if (tid == "." || tid == ".." || tid == self) continue;
        char comm[64] = {};
        const int fd = ::open(("/proc/self/task/" + tid + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
        const ssize_t n = fd >= 0 ? ::read(fd, comm, sizeof comm - 1) : -1;
        if (fd >= 0) ::close(fd);
        std::string name = n > 0 ? std::string(comm, static_cast<std::size_t>(n)) : "?";
        if (!name.empty() && name.back() == '\n') name.pop_back();
        names += (names.empty() ? "" : ", ") + tid + " " + name;
    }
    ::closedir(dir);
    return names;
}

// The child's exit code, 0 meaning every check inside passed; 90/91 when the child could not be set up,
// 92 when the process kept other threads (it names them on standard error) and did not fork, 99 when the
// child did not exit normally.
inline int InChild(const std::function<int()>& body, bool dropRoot, rlim_t fileSizeLimit = RLIM_INFINITY) {
    // Threads that earlier work left to end on their own (an idle pool's workers) get time to do so; the
    // limit only bounds a failing wait.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string others = OtherThreads();
    while (!others.empty() && std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        others = OtherThreads();
    }
    if (!others.empty()) {
        std::fprintf(stderr, "InChild: not forked, the process has other threads: %s\n", others.c_str());
        return 92;
    }
    // With one thread nothing can start another before the fork.
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (dropRoot && ::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(90);
        if (fileSizeLimit != RLIM_INFINITY) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileSizeLimit, fileSizeLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(91);
        }
        ::_exit(body());
    }
    if (pid < 0) return 99;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

} // namespace vaztest
