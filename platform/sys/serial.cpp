/*
 * Drives a terminal device through termios, with the descriptor as the only state passed between
 * calls. SerialOpenDevice yields a non-blocking, exclusively held descriptor, SerialConfigure sets
 * the line, and reads and writes follow until SerialClose. SerialConfigure refuses unsupported
 * settings before it touches the device, then reads the result back through SerialGetState and
 * compares. Reads return at once, while SerialWrite polls until its bytes are taken or its time is
 * up.
 */
#include "sys/serial.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

// 0 marks an unlisted rate, which Supported refuses. It is also the value of B0, the hang-up
// speed, so it must never reach cfsetospeed.
speed_t SpeedOf(DWORD baud) {
    switch (baud) {
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    case 230400:
        return B230400;
    default:
        return 0;
    }
}

// Inverse of SpeedOf; extend both together. A rate known only to SpeedOf would read back as 0 here
// and make SerialConfigure fail.
DWORD BaudOf(speed_t speed) {
    switch (speed) {
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    case B230400:
        return 230400;
    default:
        return 0;
    }
}

tcflag_t SizeFlag(BYTE size) {
    switch (size) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    case 8:
        return CS8;
    default:
        return 0;
    }
}

// Fields not tested here, such as fTXContinueOnXoff, XonLim and the write time-outs, are ignored:
// SerialWrite gets its limit as an argument.
bool Supported(const DCB& d, const COMMTIMEOUTS& t) {
    return d.DCBlength == sizeof(DCB) && SpeedOf(d.BaudRate) != 0 && SizeFlag(d.ByteSize) != 0 &&
           d.fBinary == 1 && d.fParity == 0 && d.fOutxCtsFlow == 0 && d.fOutxDsrFlow == 0 &&
           d.fDtrControl == DTR_CONTROL_DISABLE && d.fDsrSensitivity == 0 && d.fOutX == 0 && d.fInX == 0 &&
           d.fErrorChar == 0 && d.fNull == 0 && d.fRtsControl == RTS_CONTROL_DISABLE &&
           d.fAbortOnError == 0 &&
           (d.Parity == NOPARITY || d.Parity == ODDPARITY || d.Parity == EVENPARITY) &&
           (d.StopBits == ONESTOPBIT || d.StopBits == TWOSTOPBITS) && t.ReadIntervalTimeout == MAXDWORD &&
           t.ReadTotalTimeoutMultiplier == 0 && t.ReadTotalTimeoutConstant == 0;
}

} // namespace

int SerialOpenDevice(const char* devicePath) {
    if (devicePath == nullptr || *devicePath == '\0') return -1;
    // O_NONBLOCK keeps open from waiting for a carrier and lets SerialWrite come back from a full
    // output queue to watch its deadline.
    int fd = ::open(devicePath, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    // flock belongs to this open file, so it also refuses a second port object in this process and
    // holds for root, whom TIOCEXCL does not stop.
    if (!::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

BOOL SerialConfigure(int fd, const DCB& dcb, const COMMTIMEOUTS& timeouts) {
    if (fd < 0 || !Supported(dcb, timeouts)) return FALSE;
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return FALSE;
    tio.c_iflag = 0;
    tio.c_oflag = 0;
    tio.c_lflag = 0;
    // Assigned whole, so flags left by an earlier user, CRTSCTS among them, are cleared. On Linux
    // the speed bits live in this field too, hence the speeds are set after it.
    tio.c_cflag = SizeFlag(dcb.ByteSize) | CREAD | CLOCAL;
    // For example, 7 data bits, even parity and two stop bits give CS7 | CREAD | CLOCAL | PARENB |
    // CSTOPB; odd parity would add PARODD.
    if (dcb.Parity != NOPARITY) tio.c_cflag |= PARENB | (dcb.Parity == ODDPARITY ? PARODD : 0);
    if (dcb.StopBits == TWOSTOPBITS) tio.c_cflag |= CSTOPB;
    // With both at 0 a read never waits for a first byte or for a gap between bytes.
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    const speed_t speed = SpeedOf(dcb.BaudRate);
    if (::cfsetispeed(&tio, speed) != 0 || ::cfsetospeed(&tio, speed) != 0) return FALSE;
    if (::tcsetattr(fd, TCSANOW, &tio) != 0) return FALSE;

    // tcsetattr succeeds when any one change took: confirm the whole set.
    S_SerialState got;
    if (!SerialGetState(fd, got)) return FALSE;
    // Differing input and output speeds are reported as 0, which no accepted rate equals, so they
    // fail here too.
    if (got.BaudRate != dcb.BaudRate || got.ByteSize != dcb.ByteSize || got.Parity != dcb.Parity ||
        got.StopBits != dcb.StopBits || !got.Raw || got.FlowControl || got.MinBytes != 0 ||
        got.Deciseconds != 0)
        return FALSE;

    // Modem lines off. Pseudo-terminals have none and answer ENOTTY or EINVAL.
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (::ioctl(fd, TIOCMBIC, &lines) != 0 && errno != ENOTTY && errno != EINVAL) return FALSE;
    return TRUE;
}

int SerialRead(int fd, void* buffer, int max) {
    if (fd < 0 || buffer == nullptr || max < 0) return -1;
    if (max == 0) return 0;
    const ssize_t n = ::read(fd, buffer, static_cast<size_t>(max));
    if (n >= 0) return static_cast<int>(n);
    // Nothing arrived or a signal came first: both count as an empty read, and the caller simply
    // reads again later.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    return -1;
}

int SerialWrite(int fd, const void* bytes, int n, int timeoutMs) {
    if (fd < 0 || n < 0 || (bytes == nullptr && n > 0)) return -1;
    using Clock = std::chrono::steady_clock;
    // One deadline covers the whole call, so partial writes don't extend it. The first write comes
    // before any time check, so a timeoutMs of 0 still makes one attempt.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const auto* p = static_cast<const unsigned char*>(bytes);
    int taken = 0;
    while (taken < n) {
        // Resumes after the bytes already taken: with n = 10 and 6 taken, the next call offers the
        // last 4.
        const ssize_t w = ::write(fd, p + taken, static_cast<size_t>(n - taken));
        if (w > 0) {
            taken += static_cast<int>(w);
            continue;
        }
        // A hard error returns -1 even if earlier rounds had some bytes taken; that count is not
        // reported.
        if (w < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd pfd{fd, POLLOUT, 0};
        // The result is not inspected further: on readiness, time-out or signal the loop writes
        // again and checks the deadline.
        if (::poll(&pfd, 1, static_cast<int>(left)) < 0 && errno != EINTR) return -1;
    }
    return taken;
}

void SerialPurge(int fd) {
    if (fd < 0) return;
    ::tcflush(fd, TCOFLUSH);
    ::tcflush(fd, TCIFLUSH);
}

void SerialClose(int fd) {
    if (fd < 0) return;
    ::tcflush(fd, TCOFLUSH);
    // The exclusive flag lives on the device, not on this descriptor: clear it, or a peer that keeps
    // the device open would keep it set and refuse the next opener.
    ::ioctl(fd, TIOCNXCL);
    ::close(fd);
}

BOOL SerialGetState(int fd, S_SerialState& state) {
    termios tio{};
    if (fd < 0 || ::tcgetattr(fd, &tio) != 0) return FALSE;
    // Reached only once the settings are read, so a failed call leaves the caller's state
    // untouched.
    state = S_SerialState{};
    const speed_t in = ::cfgetispeed(&tio), out = ::cfgetospeed(&tio);
    state.BaudRate = in == out ? BaudOf(out) : 0;
    // The size is a multi-bit field, so it is masked and compared whole; on Linux CS8 contains the
    // bits of both CS6 and CS7.
    switch (tio.c_cflag & CSIZE) {
    case CS5:
        state.ByteSize = 5;
        break;
    case CS6:
        state.ByteSize = 6;
        break;
    case CS7:
        state.ByteSize = 7;
        break;
    default:
        state.ByteSize = 8;
        break;
    }
    state.Parity = (tio.c_cflag & PARENB) ? ((tio.c_cflag & PARODD) ? ODDPARITY : EVENPARITY) : NOPARITY;
    state.StopBits = (tio.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    state.Raw = tio.c_iflag == 0 && tio.c_oflag == 0 && tio.c_lflag == 0;
    state.FlowControl = (tio.c_cflag & CRTSCTS) || (tio.c_iflag & (IXON | IXOFF | IXANY));
    state.ReceiverOn = (tio.c_cflag & CREAD) != 0;
    state.LocalLine = (tio.c_cflag & CLOCAL) != 0;
    state.MinBytes = tio.c_cc[VMIN];
    state.Deciseconds = tio.c_cc[VTIME];
    // Where the ioctl is not supported, Exclusive stays false, so false does not prove that the
    // device is free.
    int excl = 0;
    state.Exclusive = ::ioctl(fd, TIOCGEXCL, &excl) == 0 && excl != 0;
    return TRUE;
}
