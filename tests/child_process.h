// Runs a piece of a test in a forked child process: unprivileged where the tests run as root (CI does), and
// with a file-size limit (SIGXFSZ ignored, so a write past it fails with EFBIG) where one is given.
// Header only.
#pragma once

#include <cerrno>
#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vaztest {

// The user and group "nobody" that a child drops to.
constexpr uid_t kNobody = 65534;

// The child's exit code, 0 meaning every check inside passed; 90/91 when the child could not be set up,
// 99 when it did not exit normally.
inline int InChild(const std::function<int()>& body, bool dropRoot, rlim_t fileSizeLimit = RLIM_INFINITY) {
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
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 99;
}

} // namespace vaztest
