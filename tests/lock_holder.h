// Another program, in a child process, that holds a file's or folder's lock (flock, exclusive) until
// Release or its own end. A process of its own: a descriptor that the test held would pass, with its
// lock, to the processes it forks. Header only.
#pragma once

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vaztest {

class cLockHolder {
public:
    explicit cLockHolder(const std::filesystem::path& path) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
        m_Pid = ::fork();
        if (m_Pid == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
            char c = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'L' : 'E';
            if (::write(ready[1], &c, 1) != 1) ::_exit(1);
            // Until the test says so (or ends).
            while (::read(release[0], &c, 1) < 0 && errno == EINTR) {
            }
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(release[0]);
        m_Release = release[1];
        char c = 0;
        m_bHolding = m_Pid > 0 && ::read(ready[0], &c, 1) == 1 && c == 'L';
        ::close(ready[0]);
    }
    ~cLockHolder() { Release(); }
    cLockHolder(const cLockHolder&) = delete;
    cLockHolder& operator=(const cLockHolder&) = delete;
    bool Holding() const { return m_bHolding; }
    // Ends the child, and its lock with it.
    void Release() {
        // A byte, not only the end of the pipe: processes forked meanwhile hold copies of its end.
        const char c = 'r';
        if (m_Release >= 0 && ::write(m_Release, &c, 1) < 0) {
        }
        if (m_Release >= 0) ::close(m_Release);
        m_Release = -1;
        int status = 0;
        if (m_Pid > 0)
            while (::waitpid(m_Pid, &status, 0) < 0 && errno == EINTR) {
            }
        m_Pid = -1;
        m_bHolding = false;
    }

private:
    pid_t m_Pid = -1;
    int m_Release = -1;
    bool m_bHolding = false;
};

} // namespace vaztest
