// The serial port to the imager: fixed line settings (115200 baud, 8 data bits, no parity, one stop
// bit, no flow control, DTR and RTS off), reads that return at once with what has arrived, exclusive
// use of the device. Failures other than a refused Open raise CUserException.
#pragma once

#include "app/cstring.h"
#include "app/exceptions.h"
#include "sys/serial.h"
#include "win/windef.h"

#include <atomic>
#include <mutex>

// The caller's choice of port. An empty PortName means no port is chosen.
struct S_PortInfo {
    CString PortName;     // as the port list gives it (ttyUSB0, or a virtual port's path)
    CString FriendlyName; // display name, or "<no details>"
};

// What the exchanges with the imager need of a port; tests hand in a fake one.
class iCommsPort {
public:
    virtual ~iCommsPort() = default;
    virtual bool Open(CString path) = 0;
    virtual bool IsOpen() const = 0;
    virtual int Read(void* buffer, int max) = 0;
    virtual int Write(const void* bytes, int n) = 0;
    virtual void Purge() = 0;
    virtual void Close() = 0;
};

class cCommsPort : public iCommsPort {
public:
    cCommsPort();
    ~cCommsPort() override;
    cCommsPort(const cCommsPort&) = delete;
    cCommsPort& operator=(const cCommsPort&) = delete;

    // Opens and configures the device. "\\.\NAME" opens the listed port NAME at its device path and
    // nothing else; other text is a device path. FALSE (after a 50 ms pause) when the device is missing,
    // busy or refuses the settings, and at once when this port is already open (it stays open).
    bool Open(CString path) override;
    bool IsOpen() const override { return m_hPort.load() >= 0; }
    // What has arrived, up to max bytes; 0 on a closed port. Raises when the read fails.
    int Read(void* buffer, int max) override;
    // Sends all n bytes and returns n. Raises on a closed port, a failure, or when not all go out.
    int Write(const void* bytes, int n) override;
    // Drops pending output, then pending input. Raises on a closed port.
    void Purge() override;
    // Raises when the port is already closed.
    void Close() override;

    const CString& GetPath() const { return m_Path; }

private:
    CString m_Path;
    std::atomic<int> m_hPort{-1}; // descriptor; -1 while closed
    DCB m_Dcb;
    COMMTIMEOUTS m_Timeouts;
    DWORD m_InQueueSize = 16384; // kept for the record: terminals size their own queues
    DWORD m_OutQueueSize = 16384;
    std::mutex m_Lock;
};
