// The imager simulator as a child process on its own pseudo-terminal; the terminal's path is the first
// line it prints. Stopped when the object goes.
#pragma once

#include <csignal>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class cSimProcess {
public:
    explicit cSimProcess(const std::vector<std::string>& args = {}) {
        int fds[2];
        if (::pipe(fds) != 0) return;
        m_Pid = ::fork();
        if (m_Pid == 0) {
            ::dup2(fds[1], 1);
            ::close(fds[0]);
            ::close(fds[1]);
            std::vector<char*> argv{const_cast<char*>(VAZ_IMAGER_SIM)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            ::execv(VAZ_IMAGER_SIM, argv.data());
            ::_exit(127);
        }
        ::close(fds[1]);
        m_Out = fds[0];
        char c;
        while (::read(m_Out, &c, 1) == 1 && c != '\n') path += c;
    }
    ~cSimProcess() {
        if (m_Pid > 0) {
            ::kill(m_Pid, SIGTERM);
            ::waitpid(m_Pid, nullptr, 0);
        }
        if (m_Out >= 0) ::close(m_Out);
    }
    // The simulator has ended (it does after a hang-up, or after --checksum).
    bool Exited() {
        if (m_Pid > 0 && ::waitpid(m_Pid, nullptr, WNOHANG) == m_Pid) m_Pid = -1;
        return m_Pid <= 0;
    }
    // Waits up to timeoutMs for the simulator to end.
    bool WaitExited(int timeoutMs = 30000) {
        for (int waited = 0; !Exited() && waited < timeoutMs; waited += 10) ::usleep(10000);
        return Exited();
    }
    // The next line the simulator printed after its path (with --report: "sent N" once a reply is written),
    // waiting up to timeoutMs; empty when none came.
    std::string NextLine(int timeoutMs) {
        for (;;) {
            const auto end = m_Pending.find('\n');
            if (end != std::string::npos) {
                std::string line = m_Pending.substr(0, end);
                m_Pending.erase(0, end + 1);
                return line;
            }
            pollfd pfd{m_Out, POLLIN, 0};
            if (m_Out < 0 || ::poll(&pfd, 1, timeoutMs) <= 0) return {};
            char buf[256];
            const ssize_t n = ::read(m_Out, buf, sizeof buf);
            if (n <= 0) return {};
            m_Pending.append(buf, static_cast<std::size_t>(n));
        }
    }
    cSimProcess(const cSimProcess&) = delete;
    cSimProcess& operator=(const cSimProcess&) = delete;

    std::string path; // empty when the simulator did not start

private:
    pid_t m_Pid = -1;
    int m_Out = -1;
    std::string m_Pending; // printed, not yet taken as a line
};
