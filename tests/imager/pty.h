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
    // What the terminal side wrote: waits (up to 30 s, for a loaded machine) until `count` bytes came, then
    // takes what else follows within 50 ms, so that a byte too many shows.
    std::string Receive(std::size_t count) const {
        std::string out;
        for (int waited = 0; waited < 30000 && out.size() < count; waited += 50) ReadSome(out, 50);
        while (ReadSome(out, 50)) {
        }
        return out;
    }

private:
    // Appends what one poll of up to timeoutMs brings; false when nothing came.
    bool ReadSome(std::string& out, int timeoutMs) const {
        pollfd pfd{master, POLLIN, 0};
        if (::poll(&pfd, 1, timeoutMs) <= 0) return false;
        char buf[256];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) return false;
        out.append(buf, static_cast<size_t>(n));
        return true;
    }
};
