/*
 * Runs the imager's serial line over one descriptor, whose value also says whether the port is
 * open. Open finds the device, configures it and only then stores the descriptor; Close swaps it
 * for -1 before closing. Open, Close, Purge and the single transfers in Read and Write take one
 * lock, so none of them can use a descriptor while another closes it.
 */
#include "CommsPort.h"

#include "sys/portlist.h"

#include <chrono>
#include <thread>

namespace {

void FailedOpenPause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

} // namespace

cCommsPort::cCommsPort() {
    m_Dcb.DCBlength = sizeof(DCB);
    m_Dcb.BaudRate = 115200;
    m_Dcb.fBinary = 1;
    m_Dcb.fDtrControl = DTR_CONTROL_DISABLE;
    m_Dcb.fRtsControl = RTS_CONTROL_DISABLE;
    m_Dcb.ByteSize = 8;
    m_Dcb.Parity = NOPARITY;
    m_Dcb.StopBits = ONESTOPBIT;
    m_Timeouts.ReadIntervalTimeout = MAXDWORD;
    m_Timeouts.ReadTotalTimeoutMultiplier = 0;
    m_Timeouts.ReadTotalTimeoutConstant = 0;
    m_Timeouts.WriteTotalTimeoutMultiplier = 1;
    m_Timeouts.WriteTotalTimeoutConstant = 30;
    (void)m_InQueueSize;
    (void)m_OutQueueSize;
}

cCommsPort::~cCommsPort() {
    // Close raises when it finds the port already closed, and an exception must not leave a
    // destructor.
    if (IsOpen()) {
        try {
            Close();
        } catch (const CUserException&) {
        }
    }
}

bool cCommsPort::Open(CString path) {
    std::lock_guard lock(m_Lock);
    m_Path = std::move(path);
    if (IsOpen()) return false;
    const std::string device = ResolveSerialDevicePath(m_Path.str());
    const int fd = device.empty() ? -1 : SerialOpenDevice(device.c_str());
    if (fd < 0) {
        FailedOpenPause();
        return false;
    }
    if (!SerialConfigure(fd, m_Dcb, m_Timeouts)) {
        SerialClose(fd);
        FailedOpenPause();
        return false;
    }
    // Stored only after the settings are accepted, so IsOpen is never true for a half-configured
    // device.
    m_hPort.store(fd);
    return true;
}

int cCommsPort::Read(void* buffer, int max) {
    if (!IsOpen()) return 0;
    int n;
    {
        std::lock_guard lock(m_Lock);
        n = SerialRead(m_hPort.load(), buffer, max);
    }
    if (n < 0) AfxThrowUserException();
    return n;
}

int cCommsPort::Write(const void* bytes, int n) {
    if (!IsOpen()) AfxThrowUserException();
    // In milliseconds, for each attempt: 10 bytes get 10 * 1 + 30 = 40.
    const int timeoutMs =
        static_cast<int>(static_cast<long long>(n > 0 ? n : 0) * m_Timeouts.WriteTotalTimeoutMultiplier +
                         m_Timeouts.WriteTotalTimeoutConstant);
    for (int attempt = 0; attempt < 2; ++attempt) {
        int taken;
        {
            std::lock_guard lock(m_Lock);
            taken = SerialWrite(m_hPort.load(), bytes, n, timeoutMs);
        }
        if (taken < 0) AfxThrowUserException();
        if (taken == 0) continue; // nothing went out: once more at once, then give up
        if (taken == n) return n;
        AfxThrowUserException(); // part went out; the rest is not sent
    }
    AfxThrowUserException();
}

void cCommsPort::Purge() {
    if (!IsOpen()) AfxThrowUserException();
    std::lock_guard lock(m_Lock);
    // Tested again because another thread may have closed the port before the lock was taken.
    if (IsOpen()) SerialPurge(m_hPort.load());
}

void cCommsPort::Close() {
    int fd;
    {
        std::lock_guard lock(m_Lock);
        // Of two closers only one gets the descriptor; the other gets -1 and raises below, outside
        // the lock.
        fd = m_hPort.exchange(-1);
        if (fd >= 0) SerialClose(fd);
    }
    if (fd < 0) AfxThrowUserException();
}
