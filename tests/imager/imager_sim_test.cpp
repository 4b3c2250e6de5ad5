// The imager simulator through the real serial port: framing of its reply, pacing at the line's speed,
// reopening the port, and each fault mode.
#include "CommsPort.h"
#include "sim_process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kSnapshotBytes = 1024 + 256 + 38400; // the built-in sample
constexpr std::size_t kReplyBytes = kSnapshotBytes + 4;
constexpr std::uint16_t kSampleChecksum = 0x2036;
const unsigned char kRequest[] = {0x3E, 0x47, 0x52, 0x3C, 0x00};

struct Received {
    std::vector<std::uint8_t> bytes;
    Clock::duration elapsed{};    // from the request to the last byte
    Clock::duration longestGap{}; // longest stretch without data between the first and last byte
};

// Polls the port as the program does (3000 bytes a poll, here every 20 ms) until all the bytes the
// simulator reports as sent have come and the line has then stayed quiet for 200 ms (so that a byte too
// many shows). The report, not a silence, ends the wait: a loaded machine may stall either side for long.
Received Exchange(cCommsPort& port, cSimProcess& sim) {
    Received r;
    port.Purge();
    const auto start = Clock::now();
    port.Write(kRequest, 5);
    long long sent = -1; // unknown until the simulator reports
    auto last = start;   // the last byte
    auto event = start;  // the last byte or the report
    while (Clock::now() - start < 60s) {
        std::uint8_t buf[3000];
        const int n = port.Read(buf, sizeof buf);
        const auto now = Clock::now();
        if (n > 0) {
            if (!r.bytes.empty()) r.longestGap = std::max(r.longestGap, now - last);
            r.bytes.insert(r.bytes.end(), buf, buf + n);
            last = event = now;
            r.elapsed = now - start;
        }
        if (sent < 0) {
            const std::string line = sim.NextLine(0);
            if (line.rfind("sent ", 0) == 0)
                sent = std::stoll(line.substr(5));
            else if (!line.empty())
                sent = 0; // a failed write: take what came
            if (sent >= 0) event = now;
        }
        if (sent >= 0 && static_cast<long long>(r.bytes.size()) >= sent && now - event >= 200ms) break;
        std::this_thread::sleep_for(20ms);
    }
    return r;
}

std::uint16_t ChecksumField(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] << 8 | b[at + 1]);
}

std::uint32_t BE32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 |
           b[at + 3];
}

CString W(const std::string& s) {
    return CString::FromUtf8(s);
}

TEST(ImagerSimulator, ChecksumMatchesTheCheckValues) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"abc", "1EE4"}, {"123456789", "BEEF"}, {"A", "0041"}, {"DEZ", "4D1A"}, {"", "0000"}};
    for (const auto& [text, want] : cases) EXPECT_EQ(cSimProcess({"--checksum", text}).path, want) << text;
}

TEST(ImagerSimulator, AnswersARequestAtTheLineSpeedAndAgainAfterTheHostReopens) {
    cSimProcess sim({"--report"});
    ASSERT_FALSE(sim.path.empty());
    cCommsPort port;
    ASSERT_TRUE(port.Open(W(sim.path)));
    const Received r = Exchange(port, sim);
    ASSERT_EQ(r.bytes.size(), kReplyBytes);
    EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.begin() + 3), "DEZ");
    EXPECT_EQ(1024 + BE32(r.bytes, 70) + BE32(r.bytes, 78) + BE32(r.bytes, 86), kSnapshotBytes);
    EXPECT_EQ(ChecksumField(r.bytes, kSnapshotBytes), kSampleChecksum);
    // 10 bits a byte at 115200 baud: about 3.4 s for the whole reply.
    const double seconds = std::chrono::duration<double>(r.elapsed).count();
    EXPECT_GT(seconds, 0.9 * kReplyBytes * 10 / 115200.0);

    port.Close();
    ASSERT_TRUE(port.Open(W(sim.path)));
    EXPECT_EQ(Exchange(port, sim).bytes, r.bytes);
}

TEST(ImagerSimulator, EachFaultModeSpoilsTheReplyAsItSays) {
    struct Case {
        std::string fault;
        std::size_t length;
        std::size_t checksumAt; // where the checksum field is, or 0 when it is not sent
        bool checksumGood;
        bool magicFirst;
    };
    const std::vector<Case> cases = {
        {"checksum", kReplyBytes, kSnapshotBytes, false, true},
        {"truncate=1000", 1000, 0, false, true},
        {"truncate", kReplyBytes / 2, 0, false, true},
        {"extra", kReplyBytes + 1, kSnapshotBytes, true, true},
        {"garbage", kReplyBytes + 16, kSnapshotBytes + 16, true, false},
        {"silent", 0, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        cSimProcess sim({"--report", "--baud", "0", "--fault", c.fault});
        cCommsPort port;
        ASSERT_TRUE(port.Open(W(sim.path)));
        const Received r = Exchange(port, sim);
        ASSERT_EQ(r.bytes.size(), c.length);
        if (c.length > 3) {
            EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.begin() + 3) == "DEZ", c.magicFirst);
        }
        if (c.checksumAt) {
            EXPECT_EQ(ChecksumField(r.bytes, c.checksumAt) == kSampleChecksum, c.checksumGood);
        }
    }
}

TEST(ImagerSimulator, StallPausesInTheMiddleOfTheReply) {
    cSimProcess sim({"--report", "--baud", "0", "--fault", "stall=2000"});
    cCommsPort port;
    ASSERT_TRUE(port.Open(W(sim.path)));
    const Received r = Exchange(port, sim);
    EXPECT_EQ(r.bytes.size(), kReplyBytes);
    EXPECT_EQ(ChecksumField(r.bytes, kSnapshotBytes), kSampleChecksum);
    // The gap starts when the host has drained what the terminal held before the pause, which a loaded
    // machine may delay: half the pause is left as margin.
    EXPECT_GE(r.longestGap, 1000ms);
}

TEST(ImagerSimulator, HangupEndsTheLineHalfwayThroughTheReply) {
    cSimProcess sim({"--report", "--baud", "0", "--fault", "hangup"});
    cCommsPort port;
    ASSERT_TRUE(port.Open(W(sim.path)));
    const Received r = Exchange(port, sim);
    EXPECT_EQ(r.bytes.size(), kReplyBytes / 2);
    EXPECT_TRUE(sim.WaitExited());
    std::uint8_t buf[16];
    EXPECT_EQ(port.Read(buf, sizeof buf), 0);
    EXPECT_THROW(port.Write(kRequest, 5), CUserException);
}

} // namespace
