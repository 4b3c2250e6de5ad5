// A pseudo-terminal for tests: the test keeps the master side, ports open the terminal side by path.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <string>
#include <unistd.h>
#include <vector>

struct TestPty {
    int master = -1;
    std::string path;

    TestPty() {
        master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) path = ::ptsname(master);
    }
    ~TestPty() { CloseMaster(); }
    TestPty(const TestPty&) = delete;
    TestPty& operator=(const TestPty&) = delete;

    void CloseMaster() {
        if (master >= 0) ::close(master);
        master = -1;
    }
    void Send(const std::string& bytes) const { (void)!::write(master, bytes.data(), bytes.size()); }
    // What the terminal side wrote, waiting up to timeoutMs for the first byte.
    std::string Receive(int timeoutMs = 1000) const {
        std::string out;
        pollfd pfd{master, POLLIN, 0};
        while (::poll(&pfd, 1, out.empty() ? timeoutMs : 50) > 0) {
            char buf[256];
            const ssize_t n = ::read(master, buf, sizeof buf);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
};
