// Serial ports on POSIX: a port is a terminal device opened by its path. Only the subset of line settings
// that the program uses is supported: raw 8-bit data, no flow control of any kind, reads that return at
// once with what has arrived. Ports are opened exclusively (flock on the open file and TIOCEXCL), so two
// port objects never share one device.
#pragma once

#include "win/windef.h"

#include <cstddef>

constexpr DWORD MAXDWORD = 0xFFFFFFFFu;

// Line settings as the program fills them. Only these values are accepted by SerialConfigure:
// fBinary 1, no parity checking, no output or input flow control, DTR and RTS held off, no error or
// null handling; ByteSize 5 to 8, Parity NOPARITY/ODDPARITY/EVENPARITY, StopBits ONESTOPBIT/TWOSTOPBITS.
constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE TWOSTOPBITS = 2;
constexpr DWORD DTR_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_DISABLE = 0;

struct DCB {
    DWORD DCBlength = sizeof(DCB);
    DWORD BaudRate = 0;
    DWORD fBinary = 0;
    DWORD fParity = 0;
    DWORD fOutxCtsFlow = 0;
    DWORD fOutxDsrFlow = 0;
    DWORD fDtrControl = DTR_CONTROL_DISABLE;
    DWORD fDsrSensitivity = 0;
    DWORD fTXContinueOnXoff = 0;
    DWORD fOutX = 0;
    DWORD fInX = 0;
    DWORD fErrorChar = 0;
    DWORD fNull = 0;
    DWORD fRtsControl = RTS_CONTROL_DISABLE;
    DWORD fAbortOnError = 0;
    WORD XonLim = 0;
    WORD XoffLim = 0;
    BYTE ByteSize = 0;
    BYTE Parity = NOPARITY;
    BYTE StopBits = ONESTOPBIT;
    char XonChar = 0;
    char XoffChar = 0;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
};

// Read time-outs: only "return at once with what has arrived" (MAXDWORD, 0, 0) is supported. A write of
// n bytes may take up to n * WriteTotalTimeoutMultiplier + WriteTotalTimeoutConstant milliseconds.
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout = 0;
    DWORD ReadTotalTimeoutMultiplier = 0;
    DWORD ReadTotalTimeoutConstant = 0;
    DWORD WriteTotalTimeoutMultiplier = 0;
    DWORD WriteTotalTimeoutConstant = 0;
};

// Opens a terminal device for reading and writing, without making it the controlling terminal and
// without waiting. Fails (-1) when the path is missing, is not a terminal, or is held by another port
// object of any process. Returns the descriptor.
int SerialOpenDevice(const char* devicePath);
// Applies the line settings and time-outs; DTR and RTS are dropped where the device has them. The
// settings are read back and must have taken. FALSE when a value is outside the supported subset or
// the device refuses it.
BOOL SerialConfigure(int fd, const DCB& dcb, const COMMTIMEOUTS& timeouts);
// One read of what has arrived, up to max bytes: the count (0 when nothing is there), -1 on failure.
int SerialRead(int fd, void* buffer, int max);
// Offers n bytes for at most timeoutMs milliseconds: the count taken (possibly 0), -1 on failure.
int SerialWrite(int fd, const void* bytes, int n, int timeoutMs);
// Drops pending output, then pending input. Failures are ignored.
void SerialPurge(int fd);
// Drops pending output (so closing never waits for it), releases the exclusive hold and closes.
void SerialClose(int fd);

// The line settings as the device reports them.
struct S_SerialState {
    DWORD BaudRate = 0; // input and output speed when equal, else 0
    BYTE ByteSize = 0;
    BYTE Parity = NOPARITY;
    BYTE StopBits = ONESTOPBIT;
    bool Raw = false;         // no input, output or local processing at all
    bool FlowControl = false; // any of CTS/RTS, XON/XOFF
    bool ReceiverOn = false;  // CREAD
    bool LocalLine = false;   // CLOCAL (modem status lines ignored)
    int MinBytes = -1;        // VMIN
    int Deciseconds = -1;     // VTIME
    bool Exclusive = false;   // TIOCEXCL set (where the system reports it)
};
BOOL SerialGetState(int fd, S_SerialState& state);
