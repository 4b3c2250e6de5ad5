// Files that another process holds while a test or benchmark reads or saves them, never writing them: open
// for writing (a sync client, an editor), under a classic record lock or a whole-file lock, or under a read
// lease it never gives up. The child makes only system calls, so it may be forked from a process of many
// threads (the application's). Header only.
#pragma once

#include <cerrno>
#include <csignal>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vaztest {

enum class E_Hold {
    OpenForWriting, // open for reading and writing
    RecordLocked,   // open for reading and writing, a write lock (fcntl F_SETLK) on the whole file
    FileLocked,     // open for reading, an exclusive flock
    Leased,         // open for reading, a read lease that it lets the system break only by force
};

class cHeldFiles {
public:
    explicit cHeldFiles(const std::vector<std::pair<std::string, E_Hold>>& files) {
        int ready[2] = {-1, -1};
        if (::pipe(ready) != 0) return;
        if (::pipe(m_Hold) != 0) {
            ::close(ready[0]);
            ::close(ready[1]);
            return;
        }
        m_Pid = ::fork();
        if (m_Pid == 0) {
            ::close(m_Hold[1]);
            ::signal(SIGIO, SIG_IGN); // told of a lease to break: ignored
            for (const auto& [path, hold] : files) {
                const bool writes = hold == E_Hold::OpenForWriting || hold == E_Hold::RecordLocked;
                const int fd = ::open(path.c_str(), writes ? O_RDWR : O_RDONLY);
                struct flock lock {};
                lock.l_type = F_WRLCK;
                lock.l_whence = SEEK_SET;
                if (fd < 0 || (hold == E_Hold::RecordLocked && ::fcntl(fd, F_SETLK, &lock) != 0) ||
                    (hold == E_Hold::FileLocked && ::flock(fd, LOCK_EX | LOCK_NB) != 0) ||
                    (hold == E_Hold::Leased && ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0))
                    ::_exit(1);
            }
            char byte = 0;
            if (::write(ready[1], "r", 1) != 1) ::_exit(1);
            while (::read(m_Hold[0], &byte, 1) < 0 && errno == EINTR) {
            } // until Release, or the holder's object goes
            ::_exit(0);
        }
        ::close(ready[1]);
        ::close(m_Hold[0]);
        m_Hold[0] = -1;
        char byte = 0;
        m_bHolding = m_Pid > 0 && ::read(ready[0], &byte, 1) == 1;
        ::close(ready[0]);
    }
    cHeldFiles(const std::vector<std::string>& paths, E_Hold hold)
        : cHeldFiles([&] {
              std::vector<std::pair<std::string, E_Hold>> files;
              for (const std::string& p : paths) files.emplace_back(p, hold);
              return files;
          }()) {}
    cHeldFiles(const cHeldFiles&) = delete;
    cHeldFiles& operator=(const cHeldFiles&) = delete;
    ~cHeldFiles() { Release(); }
    // Ends the child, and its holds with it. A byte, not only the end of the pipe: processes forked meanwhile
    // hold copies of its end.
    void Release() {
        if (m_Hold[1] >= 0 && ::write(m_Hold[1], "e", 1) < 0) {
        }
        if (m_Hold[1] >= 0) ::close(m_Hold[1]);
        m_Hold[1] = -1;
        if (m_Pid > 0)
            while (::waitpid(m_Pid, nullptr, 0) < 0 && errno == EINTR) {
            }
        m_Pid = -1;
        m_bHolding = false;
    }
    // Whether the child holds every file as asked.
    bool Holding() const { return m_bHolding; }

private:
    pid_t m_Pid = -1;
    int m_Hold[2] = {-1, -1};
    bool m_bHolding = false;
};

} // namespace vaztest
