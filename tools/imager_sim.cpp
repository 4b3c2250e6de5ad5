// Imager simulator: plays the imager's side of the snapshot exchange on a pseudo-terminal.
//
//   imager_sim [--file SNAPSHOT.dez] [--baud N] [--fault MODE[=ARG]] [--verbose] [--report]
//   imager_sim --checksum TEXT         prints the reply checksum of TEXT as four hex digits
//
// It prints the terminal's path on the first line of standard output and then answers each snapshot
// request ">GR<\0" with the snapshot, its checksum (big-endian) and two trailing bytes. It keeps its own
// handle on the terminal side, so the host may close and reopen the port at will. Replies are paced at
// N baud (10 bits a byte; 115200 by default, 0 for no pacing); --verbose logs each request on standard
// error. --report prints "sent N" on standard output once the N bytes of a reply are written (0 in silent
// mode; "failed" when the terminal refused them), so that a test knows when a reply is out without timing
// the line. One fault mode at a time:
//   checksum        a checksum with one bit flipped
//   truncate[=K]    only the first K bytes of the reply (default: half of it)
//   extra           one byte more after the reply
//   garbage         16 bytes before the reply
//   silent          no reply at all
//   stall[=MS]      a pause of MS milliseconds (default 2000) in the middle of the reply
//   hangup          half the reply, then the terminal is hung up and the simulator ends
#include "io.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
const Bytes kRequest = {0x3E, 0x47, 0x52, 0x3C, 0x00};

// Polynomial 0x1021, most significant bit first; each message bit enters at the bottom of the register,
// no zero bits appended and no final inversion.
std::uint16_t ReplyChecksum(const std::uint8_t* data, std::size_t count) {
    std::uint32_t reg = 0;
    for (std::size_t n = 0; n < count; ++n) {
        for (int bit = 7; bit >= 0; --bit) {
            const bool carry = (reg & 0x8000u) != 0;
            reg = ((reg << 1) | ((data[n] >> bit) & 1u)) & 0xFFFFu;
            if (carry) reg ^= 0x1021u;
        }
    }
    return static_cast<std::uint16_t>(reg);
}

void PutBE(Bytes& b, std::size_t at, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * (width - 1 - i)));
}

// A packed snapshot: 1024-byte header, 256-byte camera block, then 160 x 120 16-bit pixels.
Bytes BuiltInSnapshot() {
    const std::uint32_t camLen = 256, pixLen = 160 * 120 * 2;
    Bytes s(1024 + camLen + pixLen, 0);
    s[0] = 'D', s[1] = 'E', s[2] = 'Z', s[3] = 1, s[4] = 4;
    s[5] = 14, s[6] = 7, s[7] = 9, s[8] = 5, s[9] = 3; // 14:07:09 on 5 March
    PutBE(s, 10, 2009, 2);
    s[64] = 2; // 100 raw counts a degree
    PutBE(s, 66, 1024 + camLen, 4);
    PutBE(s, 70, pixLen, 4);
    PutBE(s, 74, 1024, 4);
    PutBE(s, 78, camLen, 4);
    s[104] = 100; // emissivity in percent
    PutBE(s, 1024, 2000, 2);
    PutBE(s, 1026, 4000, 2); // camera range
    for (std::uint32_t i = 0; i < pixLen / 2; ++i) PutBE(s, 1024 + camLen + 2 * i, 2000 + (i % 160) * 10, 2);
    return s;
}

Bytes Frame(const Bytes& snapshot) {
    Bytes r = snapshot;
    const std::uint16_t sum = ReplyChecksum(snapshot.data(), snapshot.size() % 65536);
    r.push_back(static_cast<std::uint8_t>(sum >> 8));
    r.push_back(static_cast<std::uint8_t>(sum & 0xFF));
    r.push_back(0);
    r.push_back(0);
    return r;
}

struct Options {
    std::string file;
    long baud = 115200;
    std::string fault;
    long arg = -1;
    bool verbose = false;
    bool report = false;
};

bool WriteAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w > 0) {
            p += w;
            n -= static_cast<std::size_t>(w);
        } else if (w < 0 && errno != EAGAIN && errno != EINTR) {
            return false;
        } else {
            pollfd pfd{fd, POLLOUT, 0};
            ::poll(&pfd, 1, 100);
        }
    }
    return true;
}

// Sends bytes at the line's pace; pauseAt (a byte index) holds the line for pauseMs once.
bool Send(int fd, const Bytes& b, std::size_t count, long baud, std::size_t pauseAt, long pauseMs) {
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now();
    std::size_t sent = 0;
    const std::size_t chunk = 64;
    while (sent < count) {
        if (sent == pauseAt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
            start += std::chrono::milliseconds(pauseMs);
        }
        std::size_t n = std::min(chunk, count - sent);
        if (pauseAt > sent && pauseAt < sent + n) n = pauseAt - sent;
        if (!WriteAll(fd, b.data() + sent, n)) return false;
        sent += n;
        if (baud > 0) {
            const auto due =
                start + std::chrono::microseconds(static_cast<long long>(sent) * 10'000'000 / baud);
            std::this_thread::sleep_until(due);
        }
    }
    return true;
}

// Reads a snapshot file: a regular file only (a directory, a FIFO or a device is refused before it can
// block or grow without end), and no larger than any reply worth sending.
bool ReadSnapshotFile(const std::string& path, Bytes& out, std::string& error) {
    constexpr std::size_t kMaxBytes = 16 << 20;
    std::uint64_t length = 0;
    const int err = ReadFileStart(path, kMaxBytes + 1, out, length);
    if (err == EISDIR || err == kNotARegularFile)
        error = "not a regular file (give a snapshot file)";
    else if (err != 0)
        error = FileErrorText(err);
    else if (length > kMaxBytes)
        error = "larger than 16 MB, not a snapshot";
    if (err == 0 && length <= kMaxBytes) return true;
    out.clear();
    return false;
}

int Usage() {
    std::fprintf(stderr,
                 "usage: imager_sim [--file F.dez] [--baud N] [--fault MODE[=ARG]] [--verbose] [--report]\n"
                 "       imager_sim --checksum TEXT\n");
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool hasValue = i + 1 < argc;
        if (a == "--checksum" && hasValue) {
            const std::string text = argv[++i];
            std::printf("%04X\n",
                        ReplyChecksum(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
            return 0;
        } else if (a == "--verbose") {
            opt.verbose = true;
        } else if (a == "--report") {
            opt.report = true;
        } else if (a == "--file" && hasValue) {
            opt.file = argv[++i];
        } else if (a == "--baud" && hasValue) {
            opt.baud = std::strtol(argv[++i], nullptr, 10);
            if (opt.baud < 0) return Usage();
        } else if (a == "--fault" && hasValue) {
            opt.fault = argv[++i];
            const auto eq = opt.fault.find('=');
            if (eq != std::string::npos) {
                opt.arg = std::strtol(opt.fault.c_str() + eq + 1, nullptr, 10);
                opt.fault.resize(eq);
            }
            static const char* known[] = {"checksum", "truncate", "extra", "garbage",
                                          "silent",   "stall",    "hangup"};
            bool ok = false;
            for (const char* k : known) ok = ok || opt.fault == k;
            if (!ok) return Usage();
        } else {
            return Usage();
        }
    }

    Bytes snapshot = BuiltInSnapshot();
    if (!opt.file.empty()) {
        std::string error;
        if (!ReadSnapshotFile(opt.file, snapshot, error)) {
            std::fprintf(stderr, "imager_sim: %s: %s\n", opt.file.c_str(), error.c_str());
            return 1;
        }
    }
    Bytes reply = Frame(snapshot);
    if (opt.fault == "checksum") reply[snapshot.size()] ^= 0x01;
    if (opt.fault == "extra") reply.push_back(0x0A);
    if (opt.fault == "garbage") reply.insert(reply.begin(), 16, 0x55);
    std::size_t count = reply.size();
    if (opt.fault == "truncate")
        count = opt.arg >= 0 ? std::min<std::size_t>(static_cast<std::size_t>(opt.arg), count) : count / 2;
    if (opt.fault == "hangup") count /= 2;
    const std::size_t pauseAt = opt.fault == "stall" ? count / 2 : count + 1;
    const long pauseMs = opt.arg >= 0 ? opt.arg : 2000;

    ::signal(SIGPIPE, SIG_IGN);
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        std::perror("imager_sim: pseudo-terminal");
        return 1;
    }
    const std::string path = ::ptsname(master);
    // Our own handle on the terminal side: without one, the master fails reads while the host has the
    // port closed, and the line settings would not survive the host's reopening.
    const int slave = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios tio{};
    if (slave < 0 || ::tcgetattr(slave, &tio) != 0) {
        std::perror("imager_sim: terminal side");
        return 1;
    }
    ::cfmakeraw(&tio);
    ::tcsetattr(slave, TCSANOW, &tio);
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);

    Bytes rx;
    for (;;) {
        pollfd pfd{master, POLLIN, 0};
        if (::poll(&pfd, 1, 1000) < 0 && errno != EINTR) return 1;
        if (!(pfd.revents & POLLIN)) continue;
        std::uint8_t buf[512];
        const ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) continue;
        rx.insert(rx.end(), buf, buf + n);
        for (;;) {
            auto it = std::search(rx.begin(), rx.end(), kRequest.begin(), kRequest.end());
            if (it == rx.end()) {
                if (rx.size() > kRequest.size()) rx.erase(rx.begin(), rx.end() - (kRequest.size() - 1));
                break;
            }
            rx.erase(rx.begin(), it + static_cast<long>(kRequest.size()));
            if (opt.verbose) std::fprintf(stderr, "imager_sim: request\n");
            const bool silent = opt.fault == "silent";
            const bool sent = silent || Send(master, reply, count, opt.baud, pauseAt, pauseMs);
            if (!sent) std::fprintf(stderr, "imager_sim: write failed\n");
            if (opt.report) {
                if (sent)
                    std::printf("sent %zu\n", silent ? std::size_t{0} : count);
                else
                    std::printf("failed\n");
                std::fflush(stdout);
            }
            if (silent) continue;
            if (opt.fault == "hangup") {
                // Hang up only once the host has taken what was sent: a hang-up discards queued bytes.
                // The input queue shows only what the line discipline holds; the rest waits in the
                // terminal's buffers and moves in as the host reads, so the queue must stay empty a while.
                using Clock = std::chrono::steady_clock;
                const auto giveUp = Clock::now() + std::chrono::seconds(30);
                auto emptySince = Clock::now();
                for (;;) {
                    int queued = 0;
                    if (::ioctl(slave, TIOCINQ, &queued) != 0) break;
                    const auto now = Clock::now();
                    if (queued > 0) emptySince = now;
                    if (now - emptySince >= std::chrono::milliseconds(500) || now >= giveUp) break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                ::close(slave);
                ::close(master);
                if (opt.verbose) std::fprintf(stderr, "imager_sim: hung up\n");
                return 0;
            }
        }
    }
}
