// cCommsPort against pseudo-terminals: line settings, reads that never wait, writes, purging, exclusive
// use, and the failures that raise CUserException.
#include "CommsPort.h"
#include "pty.h"
#include "sys/portlist.h"

#include <gtest/gtest.h>

#include <sys/ioctl.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

CString W(const std::string& s) {
    return CString::FromUtf8(s);
}

class CommsPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(pty.path.empty());
        watcher = ::open(pty.path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(watcher, 0);
    }
    void TearDown() override { ::close(watcher); }
    // Waits (up to 30 s, for a loaded machine) until n bytes the master sent wait in the terminal side's
    // input queue.
    void Arrived(int n) const {
        const auto giveUp = std::chrono::steady_clock::now() + 30s;
        int queued = 0;
        while (::ioctl(watcher, TIOCINQ, &queued) == 0 && queued < n &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(5ms);
    }
    TestPty pty;
    int watcher = -1; // opened before any port, so it also shows the terminal's settings
};

TEST_F(CommsPortTest, ClosedPortReadsNothingAndRaisesForEverythingElse) {
    cCommsPort port;
    char buf[8];
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Read(buf, sizeof buf), 0);
    EXPECT_THROW(port.Write("x", 1), CUserException);
    EXPECT_THROW(port.Purge(), CUserException);
    EXPECT_THROW(port.Close(), CUserException);

    // The same after an open and a close.
    ASSERT_TRUE(port.Open(W(pty.path)));
    port.Close();
    EXPECT_EQ(port.Read(buf, sizeof buf), 0);
    EXPECT_THROW(port.Close(), CUserException);
    EXPECT_THROW(port.Write("x", 1), CUserException);
}

TEST_F(CommsPortTest, LineSettingsTakeAndTheDeviceIsHeldExclusively) {
    cCommsPort port;
    ASSERT_TRUE(port.Open(W(pty.path)));
    S_SerialState st;
    ASSERT_TRUE(SerialGetState(watcher, st));
    EXPECT_EQ(st.BaudRate, 115200u);
    EXPECT_EQ(st.ByteSize, 8);
    EXPECT_EQ(st.Parity, NOPARITY);
    EXPECT_EQ(st.StopBits, ONESTOPBIT);
    EXPECT_TRUE(st.Raw);
    EXPECT_FALSE(st.FlowControl);
    EXPECT_TRUE(st.ReceiverOn);
    EXPECT_TRUE(st.LocalLine);
    EXPECT_EQ(st.MinBytes, 0);
    EXPECT_EQ(st.Deciseconds, 0);
    EXPECT_TRUE(st.Exclusive);

    port.Close();
    ASSERT_TRUE(SerialGetState(watcher, st));
    EXPECT_FALSE(st.Exclusive) << "a peer holding the device would refuse the next opener";
}

TEST_F(CommsPortTest, ReadsWhatHasArrivedWithoutWaitingAndWritesAllBytes) {
    cCommsPort port;
    ASSERT_TRUE(port.Open(W(pty.path)));
    char buf[3000];

    // The fastest of three tries: a read that waits does so every time, a busy machine only now and then.
    auto fastest = std::chrono::steady_clock::duration::max();
    for (int i = 0; i < 3; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        EXPECT_EQ(port.Read(buf, sizeof buf), 0);
        fastest = std::min(fastest, std::chrono::steady_clock::now() - t0);
    }
    EXPECT_LT(fastest, 500ms) << "an empty read must not wait";

    // Every byte value passes unchanged in both directions (no CR/LF mapping, no XON/XOFF, no echo).
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    pty.Send(all);
    Arrived(256);
    EXPECT_EQ(port.Read(buf, 100), 100);
    EXPECT_EQ(std::string(buf, 100), all.substr(0, 100));
    EXPECT_EQ(port.Read(buf, sizeof buf), 156);
    EXPECT_EQ(std::string(buf, 156), all.substr(100));

    const unsigned char request[] = {0x3E, 0x47, 0x52, 0x3C, 0x00};
    EXPECT_EQ(port.Write(request, 5), 5);
    EXPECT_EQ(pty.Receive(5), std::string(reinterpret_cast<const char*>(request), 5));
    EXPECT_EQ(port.Write(all.data(), 256), 256);
    EXPECT_EQ(pty.Receive(all.size()), all);

    EXPECT_THROW(port.Write(request, 0), CUserException) << "nothing taken twice";
    EXPECT_TRUE(port.IsOpen());
}

TEST_F(CommsPortTest, PurgeDropsWhatHasArrived) {
    cCommsPort port;
    ASSERT_TRUE(port.Open(W(pty.path)));
    pty.Send("stale bytes");
    Arrived(11);
    port.Purge();
    char buf[64];
    EXPECT_EQ(port.Read(buf, sizeof buf), 0);
    pty.Send("fresh");
    Arrived(5);
    EXPECT_EQ(port.Read(buf, sizeof buf), 5);
}

TEST_F(CommsPortTest, OneDeviceOnePortObject) {
    cCommsPort first, second;
    ASSERT_TRUE(first.Open(W(pty.path)));

    // Opening an open port is refused, and it stays open on its device.
    TestPty other;
    EXPECT_FALSE(first.Open(W(other.path)));
    EXPECT_EQ(first.GetPath(), W(other.path)) << "the path of the last open is kept, even when refused";
    EXPECT_EQ(first.Write("a", 1), 1);
    EXPECT_EQ(pty.Receive(1), "a");

    // A second object in this process (and as root) is refused while the first holds the device.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(second.Open(W(pty.path)));
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 45ms) << "a failed open pauses";
    EXPECT_FALSE(second.IsOpen());

    first.Close();
    EXPECT_TRUE(second.Open(W(pty.path)));
    { // The destructor closes an open port and releases the device.
        cCommsPort third;
        second.Close();
        ASSERT_TRUE(third.Open(W(pty.path)));
    }
    EXPECT_TRUE(first.Open(W(pty.path)));
}

TEST_F(CommsPortTest, DevicesThatAreMissingOrNotTerminalsAreRefused) {
    const std::string file = (std::filesystem::temp_directory_path() / "vaz_commsport_plain_file").string();
    std::FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    for (const std::string& path : {std::string("/dev/vaz-no-such-port"), file, std::string("/dev/null"),
                                    std::string(""), std::string("\\\\.\\vaz-unlisted")}) {
        cCommsPort port;
        EXPECT_FALSE(port.Open(W(path))) << path;
        EXPECT_FALSE(port.IsOpen()) << path;
    }
    std::filesystem::remove(file);
}

TEST_F(CommsPortTest, SettingsOutsideTheSupportedSetAreRefusedUnchanged) {
    const int fd = SerialOpenDevice(pty.path.c_str());
    ASSERT_GE(fd, 0);
    auto good = [] {
        DCB d;
        d.BaudRate = 115200, d.ByteSize = 8, d.fBinary = 1;
        return d;
    };
    COMMTIMEOUTS t;
    t.ReadIntervalTimeout = MAXDWORD;
    ASSERT_TRUE(SerialConfigure(fd, good(), t));
    std::vector<DCB> bad(6, good());
    bad[0].BaudRate = 12345;
    bad[1].ByteSize = 9;
    bad[2].fOutxCtsFlow = 1;
    bad[3].fOutX = 1;
    bad[4].fDtrControl = 1;
    bad[5].Parity = 5;
    for (const DCB& d : bad) EXPECT_FALSE(SerialConfigure(fd, d, t));
    COMMTIMEOUTS waiting = t;
    waiting.ReadTotalTimeoutConstant = 100; // reads that wait are not supported
    EXPECT_FALSE(SerialConfigure(fd, good(), waiting));
    S_SerialState st;
    ASSERT_TRUE(SerialGetState(fd, st));
    EXPECT_EQ(st.BaudRate, 115200u);
    EXPECT_FALSE(st.FlowControl);
    SerialClose(fd);
}

TEST_F(CommsPortTest, FailuresOfAnOpenPortRaiseAndLeaveItOpen) {
    cCommsPort port;
    ASSERT_TRUE(port.Open(W(pty.path)));
    pty.CloseMaster(); // the far end hangs up
    char buf[16];
    EXPECT_EQ(port.Read(buf, sizeof buf), 0) << "a hung-up line reads as silence";
    EXPECT_THROW(port.Write("x", 1), CUserException);
    EXPECT_TRUE(port.IsOpen());
    port.Purge();
    port.Close();
}

} // namespace
